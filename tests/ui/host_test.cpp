// The host program as far as it can be seen without a window manager: the
// identity the application gives itself, a start-up that leaves the browser
// engine alone, and that closing the main window quits the application.
#include "host_test_support.h"
#include "main/run_app.h"
#include "services/auth_provider.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>

using velmora::AuthProvider;
using velmora::test::mainWindow;
using velmora::test::showsType;
using velmora::test::webEngineModuleLoaded;

namespace {

// What the watcher saw while runApp ran.
struct StartUp {
    QString name;
    QString organization;
    QString domain;
    QString version;
    QString desktopFileName;
    bool reachedSignIn = false;
    bool webEngineModuleLoaded = false;
    bool timedOut = false;
};

StartUp seen;

// Runs in the application object's constructor: waits for the sign-in screen
// (no stored tokens), notes what it sees, opens a second window and closes
// the main one.
void watchStartUp()
{
    auto *poll = new QTimer(qApp);
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, qApp, [poll] {
        QQuickWindow *window = mainWindow();
        AuthProvider *auth = AuthProvider::qmlInstance();
        if (!window || !auth || auth->isInitializing() || !showsType(window->contentItem(), "LoginScreen"))
            return;
        poll->stop();
        seen.reachedSignIn = true;
        seen.name = QGuiApplication::applicationName();
        seen.organization = QGuiApplication::organizationName();
        seen.domain = QGuiApplication::organizationDomain();
        seen.version = QGuiApplication::applicationVersion();
        seen.desktopFileName = QGuiApplication::desktopFileName();
        seen.webEngineModuleLoaded = webEngineModuleLoaded();

        // Another top-level window (say, a file dialog) must not keep the
        // application alive once the main window is gone.
        auto *other = new QWindow;
        other->resize(320, 200);
        other->show();
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, other, [other] { delete other; });
        window->close();
    });
    poll->start();
    // Far beyond any start-up, however busy the machine.
    QTimer::singleShot(90000, qApp, [] {
        seen.timedOut = true;
        QCoreApplication::exit(3);
    });
}

} // namespace

class HostTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startsAndQuitsWithTheMainWindow();
};

void HostTest::startsAndQuitsWithTheMainWindow()
{
    // No keychain and no service: no stored tokens, so the sign-in screen.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velmora-host-test-bus");
    qputenv("VELMORA_API_ORIGIN", "http://127.0.0.1:9");
    qAddPreRoutine(watchStartUp);

    char name[] = "velmora";
    char *argv[] = { name, nullptr };
    int argc = 1;
    const int exitCode = velmora::runApp(argc, argv);

    QVERIFY2(!seen.timedOut, "the sign-in screen never showed, or closing the main window did not quit");
    QVERIFY(seen.reachedSignIn);
    QCOMPARE(exitCode, 0);
    QCOMPARE(seen.name, QStringLiteral("Velmora"));
    QCOMPARE(seen.organization, QStringLiteral("Velmora"));
    QCOMPARE(seen.domain, QStringLiteral("velmora.app"));
    QCOMPARE(seen.version, QStringLiteral("1.0.5"));
    QCOMPARE(seen.desktopFileName, QStringLiteral("velmora"));
    QVERIFY2(!seen.webEngineModuleLoaded,
        "start-up imported QtWebEngine: screens with a WebEngineView must be loaded on demand "
        "(Loader.source), never named in a QML file that start-up creates");
}

QTEST_APPLESS_MAIN(HostTest)

#include "host_test.moc"
