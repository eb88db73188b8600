// The whole stream in the real client's root view, against the reference
// service, in a real web view with Chromium's fake camera and the fake SDK:
// playground → stream → START → heartbeats bill the account → an ffmpeg
// reader decodes frames from /stream → the balance runs out → the page stops
// and the refusal of a new token is shown → Back returns to the playground,
// with the relay's server closed.
#include "e2e/stream_e2e_support.h"
#include "screens/playground/realtime_tab.h"
#include "stream/relay_server.h"

#include "usage_log.h"

#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

using namespace velmora;
using velmora::test::click;
using velmora::test::findInTree;
using velmora::test::shown;
using velmora::test::SignedInClient;
using velmora::test::waitUntil;
namespace testkit = velmora::service::testkit;

// Runs one long scenario in which each step builds on the state left by the step before, so the
// blocks can't be reordered or run alone. The test acts from three sides: C++ calls and clicks on
// the client, script run in the stream page, and direct access to the in-process service for its
// clock, balance and usage log. Results that arrive asynchronously are polled with waitUntil or
// waitJs; direct comparisons follow once such a wait has shown that the state has settled. Real
// time drives the heartbeats, while the amounts billed depend on the service clock, which the test
// moves by hand.
class StreamFlowE2ETest : public QObject
{
    Q_OBJECT

    SignedInClient client;
    // References to the client's own pointers, bound while those are still null; they see the
    // objects once start() has filled them. The client must stay declared above them.
    std::unique_ptr<testkit::ServiceHarness> &harness = client.harness;
    std::unique_ptr<AuthProvider> &auth = client.auth;
    std::unique_ptr<Router> &router = client.router;
    QQuickWindow *window = nullptr;
    QTemporaryDir dir;

    // Without a view or an answer this returns a marker string such as "<no answer>", so a failed
    // QCOMPARE shows the cause.
    QVariant js(QObject *view, const QString &script) { return client.page->run(view, script); }
    bool waitJs(QObject *view, const QString &expression, const QVariant &expected, int timeoutMs = 20000)
    {
        return client.page->waitFor(view, expression, expected, timeoutMs);
    }
    QString screenshot(const QString &name) { return velmora::test::saveScreenshot(window, name); }

    double serviceCredits() { return client.serviceCredits(); }

private Q_SLOTS:
    // Qt Test runs this once before wholeStream and skips that test if a check here fails. The 45
    // credits cover two full beats of 20 and leave 5, so the third beat empties the account.
    void initTestCase()
    {
        QString error;
        QVERIFY2(client.start(QStringLiteral("streamer@example.com"), QStringLiteral("streamer"), 45, &error),
            qPrintable(error));
        window = client.window;
        // The balance was set on the service before signing in, so the session already carries it.
        QCOMPARE(auth->user()->credits(), 45.0);
    }

    void wholeStream()
    {
        // Created before the first navigation, so the check at the end covers the log of the whole
        // run.
        velmora::test::LogCapture log;
        // ---- the playground ----
        router->replace(QStringLiteral("/playground"));
        RealtimeTabState *tab = nullptr;
        // The predicate assigns as it polls: when it succeeds, tab points to the state object
        // found.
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
        // Short beats keep the test quick without changing the bill, since the service's frozen
        // clock decides how much is due.
        stream->setHeartbeatInterval(250);
        QVERIFY(waitUntil([&] { return stream->phase() == RealtimeStreamScreenState::Ready; }, 20000));
        // The QPointer turns null when the server is destroyed, which the end of the test waits
        // for; the port is copied because it is needed after that.
        QPointer<RelayServer> server = stream->server();
        const quint16 port = server->port();
        QObject *view = nullptr;
        QVERIFY(waitUntil([&] { return (view = shown(window, QStringLiteral("streamWebView"))) != nullptr; }));
        // The && guard gives null instead of throwing while the element doesn't exist yet, so
        // polling can go on.
        QVERIFY(waitJs(view,
            QStringLiteral(
                "document.getElementById('statusText') && document.getElementById('statusText').textContent"),
            QStringLiteral("Ready — press START to begin")));
        // Gives "function" only if the host object exists too; otherwise the expression is false.
        QVERIFY(waitJs(view, QStringLiteral("typeof window.velmoraHost === 'object' && typeof window.startStream"),
            QStringLiteral("function")));
        // The balance and the time left it buys, as the sidebar shows them.
        QVERIFY(
            waitJs(view, QStringLiteral("document.getElementById('hudCredits').textContent"), QStringLiteral("45 cr")));
        // Ten seconds cost 20 credits, so 2 credits a second: 45 / 2 = 22.5, shown as 22.
        QCOMPARE(js(view, QStringLiteral("document.getElementById('hudRemain').textContent")), QVariant("22s left"));
        // The page loaded the module named by VELMORA_REALTIME_SDK.
        QCOMPARE(js(view, QStringLiteral("window.__fakeSdk !== undefined")), QVariant(true));
        screenshot(QStringLiteral("flow_2_ready"));

        // ---- START: live, heartbeats run ----
        js(view, QStringLiteral("document.getElementById('startBtn').click()"));
        QVERIFY(waitJs(view, QStringLiteral("document.getElementById('statusText').textContent"),
            QStringLiteral("Streaming live")));
        QVERIFY(waitUntil([&] { return stream->heartbeatRunning(); }));
        // The SDK client in the page must have been given the very token the screen holds.
        QCOMPARE(js(view, QStringLiteral("window.__fakeSdk.clients[0].apiKey")), QVariant(*stream->token()));
        QCOMPARE(js(view, QStringLiteral("window.__fakeSdk.connects[0].hasInitialState")), QVariant(true));
        QVERIFY(waitJs(view,
            QStringLiteral("/^Output: \\d+\\.\\d fps/.test(document.getElementById('hudFps').textContent)"), true));

        // ---- the OBS relay: ffmpeg decodes frames from /stream ----
        js(view, QStringLiteral("document.getElementById('obsBtn').click()"));
        // Wait for a first frame in the relay before starting a reader on it.
        QVERIFY(waitUntil([&] { return !server->latestFrame().isEmpty(); }, 15000));
        QProcess ffmpeg;
        const QString framePattern = dir.filePath(QStringLiteral("frame%02d.png"));
        ffmpeg.start(QStringLiteral("ffmpeg"),
            { QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("mpjpeg"), QStringLiteral("-i"),
                QStringLiteral("http://127.0.0.1:%1/stream").arg(port), QStringLiteral("-frames:v"),
                QStringLiteral("5"), framePattern });
        // The relay serves ffmpeg from this same process, so the wait must keep events running; a
        // blocking waitForFinished() would starve the stream. ffmpeg exits by itself after five
        // frames.
        QVERIFY(waitUntil([&] { return ffmpeg.state() == QProcess::NotRunning; }, 30000));
        QVERIFY2(ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0,
            ffmpeg.readAllStandardError().constData());
        for (int i = 1; i <= 5; ++i) {
            // ffmpeg numbers its files from 1 and pads to two digits, so i = 1 reads frame01.png.
            // A missing file gives a null image.
            const QImage frame(dir.filePath(QStringLiteral("frame%1.png").arg(i, 2, 10, QLatin1Char('0'))));
            QVERIFY2(!frame.isNull() && frame.width() > 100, qPrintable(QString::number(i)));
        }
        screenshot(QStringLiteral("flow_3_live"));

        // ---- STOP: a new token, the page again; another resolution; START again ----
        const QString firstToken = *stream->token();
        js(view, QStringLiteral("document.getElementById('stopBtn').click()"));
        // Holds as soon as the first token is no longer the current one; the status text below
        // tells when the page is ready again.
        QVERIFY(waitUntil([&] { return stream->token() != firstToken; }, 20000));
        QVERIFY(!stream->heartbeatRunning());
        QVERIFY(waitJs(view,
            QStringLiteral(
                "document.getElementById('statusText') && document.getElementById('statusText').textContent"),
            QStringLiteral("Ready — press START to begin")));
        QVERIFY(waitJs(view, QStringLiteral("typeof window.startStream"), QStringLiteral("function")));
        // The page stays on the relay's origin and opens no window.
        QCOMPARE(js(view, QStringLiteral("window.open('http://127.0.0.1:9/elsewhere') === null")), QVariant(true));
        js(view, QStringLiteral("location.href = 'http://example.invalid/'; 1"));
        // Gives the navigation time to happen if it were let through; checked at once, the old
        // origin would pass regardless.
        QTest::qWait(500);
        QVERIFY(waitJs(view, QStringLiteral("location.origin"), stream->relayOrigin()));
        // Setting value from script fires no change event, so it is dispatched by hand to reach
        // the page's handler.
        js(view,
            QStringLiteral("const r = document.getElementById('resolutionSelect'); r.value = '640x360';"
                           "r.dispatchEvent(new Event('change')); 1"));
        QVERIFY(waitUntil([&] { return stream->cameraPreferences().resolution == u"640x360"; }));
        js(view, QStringLiteral("document.getElementById('startBtn').click()"));
        QVERIFY(waitJs(view, QStringLiteral("document.getElementById('statusText').textContent"),
            QStringLiteral("Streaming live")));
        // Index 0 again: the page was loaded anew, so the fake SDK's list started over and holds
        // the second token first.
        QCOMPARE(js(view, QStringLiteral("window.__fakeSdk.clients[0].apiKey")), QVariant(*stream->token()));
        // Reads the width from the running camera track, which shows that the choice reached the
        // capture and not just the preferences.
        QCOMPARE(js(view,
                     QStringLiteral(
                         "document.getElementById('localVideo').srcObject.getVideoTracks()[0].getSettings().width")),
            QVariant(640));
        QVERIFY(waitUntil([&] { return stream->heartbeatRunning(); }));

        // ---- billing: ten service seconds per beat, 20 credits each ----
        // The clock stood still until now: the beats so far billed nothing.
        QCOMPARE(serviceCredits(), 45.0);
        // Advance only while heartbeats run, as a beat does the billing: 10 s at 2 credits takes
        // 45 to 25. Once the page shows 25, that beat has been answered and the service can be
        // compared directly.
        harness->service().clock().advance(10000);
        QVERIFY(
            waitJs(view, QStringLiteral("document.getElementById('hudCredits').textContent"), QStringLiteral("25 cr")));
        QCOMPARE(js(view, QStringLiteral("document.getElementById('hudRemain').textContent")), QVariant("12s left"));
        QCOMPARE(serviceCredits(), 25.0);
        // The session (the sidebar's balance) follows.
        QCOMPARE(auth->user()->credits(), 25.0);
        // The earlier step was seen as billed before the clock moves again, so each advance is
        // checked on its own: 25 - 20 = 5.
        harness->service().clock().advance(10000);
        QVERIFY(
            waitJs(view, QStringLiteral("document.getElementById('hudCredits').textContent"), QStringLiteral("5 cr")));
        QCOMPARE(auth->user()->credits(), 5.0);

        // ---- the balance runs out: the page stops, no new token ----
        harness->service().clock().advance(10000);
        // This beat would cost 20 with 5 left; the balance stops at 0 rather than going to -15.
        QVERIFY(waitUntil([&] { return stream->phase() == RealtimeStreamScreenState::Error; }, 30000));
        QCOMPARE(serviceCredits(), 0.0);
        QCOMPARE(auth->user()->credits(), 0.0);
        QVERIFY(!stream->heartbeatRunning());
        QCOMPARE(stream->errorText(),
            QStringLiteral("Not enough credits. You need at least 20 credits to start streaming."));
        QVERIFY(shown(window, QStringLiteral("errorOverlay")));
        QVERIFY(shown(window, QStringLiteral("backToPlaygroundButton")));
        // The billed beats add up in a single usage entry: 20 + 20 + 5 = 45 credits, stored as
        // 45000 thousandths.
        const auto usage = harness->service().usage().all(client.userId);
        QCOMPARE(usage.size(), 1);
        QCOMPARE(usage.first().creditsMilli, 45000);
        screenshot(QStringLiteral("flow_4_spent"));

        // ---- Back: the playground, the server closed ----
        click(window, shown(window, QStringLiteral("backToPlaygroundButton")));
        QVERIFY(waitUntil([&] { return router->location() == u"/playground"; }));
        // First the server object must be gone, then a plain connection to its old port must fail,
        // so nothing still listens there.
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
    // Qt requires this before the application object is constructed, hence a hand-written main.
    QtWebEngineQuick::initialize();
    QGuiApplication app(argc, argv);
    // Declared after app so that it is destroyed first: the client's engine and window must go
    // while the application still exists.
    StreamFlowE2ETest test;
    return QTest::qExec(&test, argc, argv);
}

#include "stream_flow_e2e_test.moc"
