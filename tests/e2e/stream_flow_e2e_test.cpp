// The whole stream in the real client's root view, against the reference
// service, in a real web view with Chromium's fake camera and the fake SDK:
// playground → stream → START → heartbeats bill the account → an ffmpeg
// reader decodes frames from /stream → the balance runs out → the page stops
// and the refusal of a new token is shown → Back returns to the playground,
// with the relay's server closed.
#include "fixtures/test_support.h"
#include "main/router.h"
#include "screens/playground/realtime_tab.h"
#include "screens/stream/realtime_stream_screen.h"
#include "services/api_service.h"
#include "services/auth_provider.h"
#include "services/token_store.h"
#include "stream/relay_server.h"
#include "theme/fonts.h"

#include "accounts.h"
#include "testkit/service_client.h"
#include "testkit/service_harness.h"
#include "usage_log.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QJSEngine>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <QCoro/QCoroTask>

using namespace velmora;
using velmora::test::click;
using velmora::test::waitUntil;
namespace testkit = velmora::service::testkit;

namespace {

// Receives what a script run in the page returned.
class ScriptSink : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE void take(const QVariant &value)
    {
        result = value;
        ++answers;
    }
    QVariant result;
    int answers = 0;
};

// Screens live in loaders: walk the visual tree, and each item's own objects.
template <typename T> T *findInTree(QQuickItem *item, const QString &objectName = {})
{
    if (auto *found = qobject_cast<T *>(item); found && (objectName.isEmpty() || item->objectName() == objectName)) {
        if (!qobject_cast<QQuickItem *>(found) || item->isVisible())
            return found;
    }
    if (objectName.isEmpty()) {
        if (T *child = item->findChild<T *>(QString(), Qt::FindDirectChildrenOnly))
            return child;
    }
    for (QQuickItem *child : item->childItems()) {
        if (T *found = findInTree<T>(child, objectName))
            return found;
    }
    return nullptr;
}

QQuickItem *shown(QQuickWindow *window, const QString &objectName)
{
    return findInTree<QQuickItem>(window->contentItem(), objectName);
}

} // namespace

class StreamFlowE2ETest : public QObject
{
    Q_OBJECT

    std::unique_ptr<testkit::ServiceHarness> harness;
    std::unique_ptr<MemoryTokenStore> store;
    std::unique_ptr<AuthProvider> auth;
    std::unique_ptr<Router> router;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *window = nullptr;
    ScriptSink sink;
    QTemporaryDir dir;
    qint64 userId = 0;

    QVariant js(QObject *view, const QString &script)
    {
        const int before = sink.answers;
        QJSValue callback
            = engine->evaluate(QStringLiteral("(function (sink) { return function (r) { sink.take(r); }; })"))
                  .call({ engine->newQObject(&sink) });
        QJSEngine::setObjectOwnership(&sink, QJSEngine::CppOwnership);
        QMetaObject::invokeMethod(view, "runJavaScript", Q_ARG(QString, script), Q_ARG(QJSValue, callback));
        if (!waitUntil([&] { return sink.answers > before; }, 10000))
            return QStringLiteral("<no answer>");
        return sink.result;
    }

    bool waitJs(QObject *view, const QString &expression, const QVariant &expected, int timeoutMs = 20000)
    {
        QVariant last;
        const bool ok = waitUntil(
            [&] {
                last = js(view, expression);
                return last == expected;
            },
            timeoutMs);
        if (!ok)
            qWarning().noquote() << expression << "stayed" << last << "instead of" << expected;
        return ok;
    }

    QString screenshot(const QString &name)
    {
        QTest::qWait(300);
        const QString folder = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR", QStringLiteral("screenshots"));
        QDir().mkpath(folder);
        const QString path = QDir(folder).absoluteFilePath(name + QStringLiteral(".png"));
        window->grabWindow().save(path);
        return path;
    }

    double serviceCredits() { return double(harness->service().accounts().byId(userId)->creditsMilli) / 1000; }

private Q_SLOTS:
    void initTestCase()
    {
        registerApplicationFonts();
        // The relay takes any free port (8700 is left to whoever needs it).
        RealtimeStreamScreenState::setDefaultPreferredPort(0);

        harness = std::make_unique<testkit::ServiceHarness>();
        QString error;
        QVERIFY2(harness->start(&error), qPrintable(error));
        // Billing is by the service's clock: the test moves it.
        harness->service().clock().freeze();
        testkit::ServiceClient client(harness->origin());
        const auto account = client.signUp(QStringLiteral("streamer@example.com"), QStringLiteral("streamer"));
        userId = account.id;
        harness->service().accounts().addCredits(userId, 45 * 1000);

        store = std::make_unique<MemoryTokenStore>();
        ApiService::instance().configure(QUrl(harness->origin().toString() + QStringLiteral("/api/v1")), store.get());
        auth = std::make_unique<AuthProvider>(ApiService::instance());
        router = std::make_unique<Router>(auth.get());
        AuthProvider::setQmlInstance(auth.get());
        Router::setQmlInstance(router.get());
        QVERIFY(QCoro::waitFor(auth->login(account.email, account.password)));
        QVERIFY(auth->isLoggedIn());
        QCOMPARE(auth->user()->credits(), 45.0);

        engine = std::make_unique<QQmlApplicationEngine>();
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Velmora/main/VelmoraApp.qml")));
        QVERIFY(!engine->rootObjects().isEmpty());
        window = qobject_cast<QQuickWindow *>(engine->rootObjects().constFirst());
        QVERIFY(window);
    }

    void cleanupTestCase()
    {
        engine.reset();
        router.reset();
        auth.reset();
        ApiService::instance().configure(QUrl(), nullptr);
        harness.reset();
    }

    void wholeStream()
    {
        velmora::test::LogCapture log;
        // ---- the playground ----
        router->replace(QStringLiteral("/playground"));
        RealtimeTabState *tab = nullptr;
        QVERIFY(waitUntil([&] { return (tab = findInTree<RealtimeTabState>(window->contentItem())) != nullptr; }));
        QImage face(640, 480, QImage::Format_RGB32);
        face.fill(QColor(200, 150, 120));
        const QString facePath = dir.filePath(QStringLiteral("face.jpg"));
        QVERIFY(face.save(facePath, "JPEG", 85));
        tab->pickFaceImage(QUrl::fromLocalFile(facePath));
        QVERIFY(tab->hasFaceImage());
        screenshot(QStringLiteral("flow_1_playground"));
        click(window, shown(window, QStringLiteral("launchButton")));
        QCOMPARE(router->location(), QStringLiteral("/stream"));

        // ---- the stream screen boots ----
        RealtimeStreamScreenState *stream = nullptr;
        QVERIFY(waitUntil(
            [&] { return (stream = findInTree<RealtimeStreamScreenState>(window->contentItem())) != nullptr; }));
        stream->setHeartbeatInterval(250);
        QVERIFY(waitUntil([&] { return stream->phase() == RealtimeStreamScreenState::Ready; }, 20000));
        QPointer<RelayServer> server = stream->server();
        const quint16 port = server->port();
        QObject *view = nullptr;
        QVERIFY(waitUntil([&] { return (view = shown(window, QStringLiteral("streamWebView"))) != nullptr; }));
        QVERIFY(waitJs(view,
            QStringLiteral(
                "document.getElementById('statusText') && document.getElementById('statusText').textContent"),
            QStringLiteral("Ready — press START to begin")));
        QVERIFY(waitJs(view, QStringLiteral("typeof window.velmoraHost === 'object' && typeof window.startStream"),
            QStringLiteral("function")));
        QCOMPARE(
            js(view, QStringLiteral("document.getElementById('hudCredits').textContent")), QVariant("45.0 credits"));
        // The page loaded the module named by VELMORA_REALTIME_SDK.
        QCOMPARE(js(view, QStringLiteral("window.__fakeSdk !== undefined")), QVariant(true));
        screenshot(QStringLiteral("flow_2_ready"));

        // ---- START: live, heartbeats run ----
        js(view, QStringLiteral("document.getElementById('startBtn').click()"));
        QVERIFY(waitJs(view, QStringLiteral("document.getElementById('statusText').textContent"),
            QStringLiteral("Streaming live")));
        QVERIFY(waitUntil([&] { return stream->heartbeatRunning(); }));
        QCOMPARE(js(view, QStringLiteral("window.__fakeSdk.clients[0].apiKey")), QVariant(*stream->token()));
        QCOMPARE(js(view, QStringLiteral("window.__fakeSdk.connects[0].hasInitialState")), QVariant(true));
        QVERIFY(waitJs(view,
            QStringLiteral("/^Output: \\d+\\.\\d fps/.test(document.getElementById('hudFps').textContent)"), true));

        // ---- the OBS relay: ffmpeg decodes frames from /stream ----
        js(view, QStringLiteral("document.getElementById('obsBtn').click()"));
        QVERIFY(waitUntil([&] { return !server->latestFrame().isEmpty(); }, 15000));
        QProcess ffmpeg;
        const QString framePattern = dir.filePath(QStringLiteral("frame%02d.png"));
        ffmpeg.start(QStringLiteral("ffmpeg"),
            { QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("mpjpeg"), QStringLiteral("-i"),
                QStringLiteral("http://127.0.0.1:%1/stream").arg(port), QStringLiteral("-frames:v"),
                QStringLiteral("5"), framePattern });
        QVERIFY(waitUntil([&] { return ffmpeg.state() == QProcess::NotRunning; }, 30000));
        QVERIFY2(ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0,
            ffmpeg.readAllStandardError().constData());
        for (int i = 1; i <= 5; ++i) {
            const QImage frame(dir.filePath(QStringLiteral("frame%1.png").arg(i, 2, 10, QLatin1Char('0'))));
            QVERIFY2(!frame.isNull() && frame.width() > 100, qPrintable(QString::number(i)));
        }
        screenshot(QStringLiteral("flow_3_live"));

        // ---- STOP: a new token, the page again; another resolution; START again ----
        const QString firstToken = *stream->token();
        js(view, QStringLiteral("document.getElementById('stopBtn').click()"));
        QVERIFY(waitUntil([&] { return stream->token() != firstToken; }, 20000));
        QVERIFY(!stream->heartbeatRunning());
        QVERIFY(waitJs(view,
            QStringLiteral("document.getElementById('statusText') && document.getElementById('statusText').textContent"),
            QStringLiteral("Ready — press START to begin")));
        QVERIFY(waitJs(view, QStringLiteral("typeof window.startStream"), QStringLiteral("function")));
        // The page stays on the relay's origin and opens no window.
        QCOMPARE(js(view, QStringLiteral("window.open('http://127.0.0.1:9/elsewhere') === null")), QVariant(true));
        js(view, QStringLiteral("location.href = 'http://example.invalid/'; 1"));
        QTest::qWait(500);
        QVERIFY(waitJs(view, QStringLiteral("location.origin"), stream->relayOrigin()));
        js(view,
            QStringLiteral("const r = document.getElementById('resolutionSelect'); r.value = '640x360';"
                           "r.dispatchEvent(new Event('change')); 1"));
        QVERIFY(waitUntil([&] { return stream->cameraPreferences().resolution == u"640x360"; }));
        js(view, QStringLiteral("document.getElementById('startBtn').click()"));
        QVERIFY(waitJs(view, QStringLiteral("document.getElementById('statusText').textContent"),
            QStringLiteral("Streaming live")));
        QCOMPARE(js(view, QStringLiteral("window.__fakeSdk.clients[0].apiKey")), QVariant(*stream->token()));
        QCOMPARE(js(view,
                     QStringLiteral(
                         "document.getElementById('localVideo').srcObject.getVideoTracks()[0].getSettings().width")),
            QVariant(640));
        QVERIFY(waitUntil([&] { return stream->heartbeatRunning(); }));

        // ---- billing: ten service seconds per beat, 20 credits each ----
        // The clock stood still until now: the beats so far billed nothing.
        QCOMPARE(serviceCredits(), 45.0);
        harness->service().clock().advance(10000);
        QVERIFY(
            waitJs(view, QStringLiteral("document.getElementById('hudCredits').textContent"), QStringLiteral("25 cr")));
        QCOMPARE(
            js(view, QStringLiteral("document.getElementById('hudRemain').textContent")), QVariant("⏳ 00:12 left"));
        QCOMPARE(serviceCredits(), 25.0);
        // The session (the sidebar's balance) follows.
        QCOMPARE(auth->user()->credits(), 25.0);
        harness->service().clock().advance(10000);
        QVERIFY(
            waitJs(view, QStringLiteral("document.getElementById('hudCredits').textContent"), QStringLiteral("5 cr")));
        QCOMPARE(auth->user()->credits(), 5.0);

        // ---- the balance runs out: the page stops, no new token ----
        harness->service().clock().advance(10000);
        QVERIFY(waitUntil([&] { return stream->phase() == RealtimeStreamScreenState::Error; }, 30000));
        QCOMPARE(serviceCredits(), 0.0);
        QCOMPARE(auth->user()->credits(), 0.0);
        QVERIFY(!stream->heartbeatRunning());
        QCOMPARE(stream->errorText(),
            QStringLiteral("Not enough credits. You need at least 20 credits to start streaming."));
        QVERIFY(shown(window, QStringLiteral("errorOverlay")));
        QVERIFY(shown(window, QStringLiteral("backToPlaygroundButton")));
        const auto usage = harness->service().usage().all(userId);
        QCOMPARE(usage.size(), 1);
        QCOMPARE(usage.first().creditsMilli, 45000);
        screenshot(QStringLiteral("flow_4_spent"));

        // ---- Back: the playground, the server closed ----
        click(window, shown(window, QStringLiteral("backToPlaygroundButton")));
        QVERIFY(waitUntil([&] { return router->location() == u"/playground"; }));
        QVERIFY(waitUntil([&] { return server.isNull(); }));
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(!probe.waitForConnected(1000));
        QVERIFY(waitUntil([&] { return shown(window, QStringLiteral("launchButton")) != nullptr; }));
        screenshot(QStringLiteral("flow_5_back"));

        // None of the client's own QML said anything.
        const QStringList ownWarnings = log.linesStartingWith(QStringLiteral("qrc:/qt/qml/Velmora/"));
        QVERIFY2(ownWarnings.isEmpty(), qPrintable(ownWarnings.join(u'\n')));
    }
};

int main(int argc, char *argv[])
{
    QtWebEngineQuick::initialize();
    QGuiApplication app(argc, argv);
    StreamFlowE2ETest test;
    return QTest::qExec(&test, argc, argv);
}

#include "stream_flow_e2e_test.moc"
