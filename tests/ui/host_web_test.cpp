// The client starts without the browser engine; the engine must still start
// correctly when the first web view appears. Runs the real entry point under a
// display, opens a web view from the client's own QML engine once the sign-in
// screen shows, and checks that the page runs.
#include "host_test_support.h"
#include "main/run_app.h"
#include "services/auth_provider.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>

using velmora::AuthProvider;
using velmora::test::mainWindow;
using velmora::test::showsType;
using velmora::test::webEngineModuleLoaded;

namespace {

struct Run {
    bool engineLoadedAtSignIn = true;
    bool engineLoadedWithView = false;
    QString pageTitle;
    QStringList warnings;
    bool timedOut = false;
    QObject *webWindow = nullptr;
};

Run run;

const char *const webWindowQml = R"(
import QtQuick
import QtQuick.Window
import QtWebEngine

Window {
    property alias title: view.title
    width: 480
    height: 320
    visible: true

    WebEngineView {
        id: view
        anchors.fill: parent
        url: "data:text/html,<script>document.title = 'ran:' + (1 + 1)</script>"
    }
}
)";

void collectWarnings(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        run.warnings.append(message);
    fprintf(stderr, "%s\n", qPrintable(message));
}

// Runs in the application object's constructor.
void watchStartUp()
{
    qInstallMessageHandler(collectWarnings);
    auto *poll = new QTimer(qApp);
    poll->setInterval(50);
    QObject::connect(poll, &QTimer::timeout, qApp, [poll] {
        QQuickWindow *window = mainWindow();
        AuthProvider *auth = AuthProvider::qmlInstance();
        if (!run.webWindow) {
            if (!window || !auth || auth->isInitializing() || !showsType(window->contentItem(), "LoginScreen"))
                return;
            // The engine's type loader may finish the component in a later
            // turn (it can be busy with the client's own files): poll for it.
            static QQmlComponent *component = nullptr;
            if (!component) {
                run.engineLoadedAtSignIn = webEngineModuleLoaded();
                component = new QQmlComponent(qmlEngine(window), qApp);
                component->setData(webWindowQml, QUrl(QStringLiteral("memory:/WebWindow.qml")));
            }
            if (component->isLoading())
                return;
            run.webWindow = component->create();
            if (!run.webWindow) {
                run.warnings.append(component->errorString());
                window->close();
            }
            return;
        }
        run.pageTitle = run.webWindow->property("title").toString();
        if (!run.pageTitle.startsWith(QLatin1String("ran:")))
            return;
        poll->stop();
        run.engineLoadedWithView = webEngineModuleLoaded();
        delete run.webWindow;
        window->close();
    });
    poll->start();
    QTimer::singleShot(180000, qApp, [] {
        run.timedOut = true;
        QCoreApplication::exit(3);
    });
}

} // namespace

class HostWebTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startsTheBrowserEngineLater();
};

void HostWebTest::startsTheBrowserEngineLater()
{
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velmora-host-test-bus");
    qputenv("VELMORA_API_ORIGIN", "http://127.0.0.1:9");
    qAddPreRoutine(watchStartUp);

    char name[] = "velmora";
    char *argv[] = { name, nullptr };
    int argc = 1;
    const int exitCode = velmora::runApp(argc, argv);
    qInstallMessageHandler(nullptr);

    QVERIFY2(!run.timedOut, qPrintable(QStringLiteral("the page never ran; title: ") + run.pageTitle));
    QCOMPARE(exitCode, 0);
    QVERIFY(!run.engineLoadedAtSignIn);
    QVERIFY2(run.engineLoadedWithView, qPrintable(run.warnings.join(QLatin1Char('\n'))));
    QCOMPARE(run.pageTitle, QStringLiteral("ran:2"));
    // Qt WebEngine warns when it starts from a plugin without a shared OpenGL context.
    for (const QString &warning : std::as_const(run.warnings))
        QVERIFY2(!warning.contains(QLatin1String("initialized from a plugin")), qPrintable(warning));
}

QTEST_APPLESS_MAIN(HostWebTest)

#include "host_web_test.moc"
