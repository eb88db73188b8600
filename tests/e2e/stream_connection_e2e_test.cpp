// The live stream follows its connection, in the real client against the
// reference service, with Chromium's fake camera and the fake SDK's hooks
// playing the realtime service: a reconnection that succeeds keeps the stream
// and its billing; a dropped connection, and a reconnection that never ends,
// end the stream as an error and no heartbeat reaches the service after it; a
// place in the queue shows until the stream is live; a frozen output reads
// "Output stalled" until its frames come back; the AI service's end of the
// generation stops the stream and says why. Around it: the low-balance
// warning, Back while live, and the toolbar at the smallest window.
#include "e2e/stream_e2e_support.h"
#include "stream/relay_server.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

using namespace velmora;
using velmora::test::findInTree;
using velmora::test::LogCapture;
using velmora::test::shown;
using velmora::test::SignedInClient;
using velmora::test::waitUntil;

namespace {

const QString statusText = QStringLiteral("document.getElementById('statusText').textContent");
const QString errorShown = QStringLiteral("document.getElementById('errOverlay').classList.contains('show')");

// Every control and badge of the toolbar and the status bar that is shown but
// does not fit its own box, or reaches past the window's edge.
const QString overflowingBars = QStringLiteral(R"JS((() => {
  const width = document.documentElement.clientWidth;
  const bad = [];
  document.querySelectorAll('.topbar > *, .statusbar > *, .cam-settings > *, #lowBalance > *').forEach((el) => {
    if (getComputedStyle(el).display === 'none' || el.classList.contains('spacer')) return;
    const box = el.getBoundingClientRect();
    if (el.scrollWidth > el.clientWidth + 1 || el.scrollHeight > el.clientHeight + 1
        || box.right > width + 0.5 || box.left < -0.5) {
      bad.push((el.id || el.className) + ' "' + el.textContent.trim() + '"');
    }
  });
  return bad.join('; ');
})())JS");

} // namespace

class StreamConnectionE2ETest : public QObject
{
    Q_OBJECT

    SignedInClient client;
    QQuickWindow *window = nullptr;
    QString faceBase64;
    QPointer<RealtimeStreamScreenState> stream;
    QPointer<QObject> view; // gone with the stream screen

    QVariant js(const QString &script) { return client.page->run(view, script); }
    bool waitJs(const QString &expression, const QVariant &expected, int timeoutMs = 20000)
    {
        return client.page->waitFor(view, expression, expected, timeoutMs);
    }
    QString screenshot(const QString &name) { return velmora::test::saveScreenshot(window, name); }
    double serviceCredits() { return client.serviceCredits(); }
    double sessionCredits() { return client.sessionCredits(); }

    // How many heartbeats the screen had sent when its billing stopped.
    int sentWhenStopped = -1;

    // The heartbeats the service has answered, by its own log.
    static int beatsIn(const LogCapture &log)
    {
        return int(log.linesStartingWith(QStringLiteral("[Service] POST /api/v1/stream/heartbeat/")).size());
    }

    // The service saw every beat sent before billing stopped (its log caught
    // them all, from before START), and no beat after.
    void noBeatsAfterTheStop(const LogCapture &log)
    {
        QVERIFY(sentWhenStopped > 0);
        QVERIFY(waitUntil([&] { return beatsIn(log) >= sentWhenStopped; }));
        QTest::qWait(1000); // four intervals: none may beat
        QCOMPARE(beatsIn(log), sentWhenStopped);
    }

    // A fresh stream screen, its limits shortened, with its page ready.
    bool openStream(int reconnectLimit = 20000, int stallLimit = 5000)
    {
        // The last screen goes first, with its billing. (A screen is deleted
        // later, which a test's own waiting loop never gets to: it is asked.)
        client.router->replace(QStringLiteral("/playground"));
        if (!waitUntil([&] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return stream.isNull() && findInTree<RealtimeStreamScreenState>(window->contentItem()) == nullptr;
            }))
            return false;
        client.router->replace(QStringLiteral("/stream"),
            { { QStringLiteral("model"), QStringLiteral("lucy-latest") }, { QStringLiteral("prompt"), QVariant() },
                { QStringLiteral("faceImageBase64"), faceBase64 } });
        if (!waitUntil(
                [&] { return !(stream = findInTree<RealtimeStreamScreenState>(window->contentItem())).isNull(); }))
            return false;
        stream->setHeartbeatInterval(250);
        sentWhenStopped = -1;
        connect(stream, &RealtimeStreamScreenState::heartbeatRunningChanged, this, [this] {
            if (stream && !stream->heartbeatRunning())
                sentWhenStopped = stream->heartbeatsSent();
        });
        stream->setReconnectLimit(reconnectLimit);
        stream->setStallLimit(stallLimit);
        if (!waitUntil([&] { return stream->phase() == RealtimeStreamScreenState::Ready; }, 20000))
            return false;
        if (!waitUntil([&] { return !(view = shown(window, QStringLiteral("streamWebView"))).isNull(); }))
            return false;
        // The page is wired, and the fake SDK (imported after the page's own
        // script) is there to be played.
        return waitJs(QStringLiteral("typeof window.velmoraHost === 'object' && typeof window.startStream"),
                   QStringLiteral("function"))
            && waitJs(QStringLiteral("typeof window.__fakeSdk"), QStringLiteral("object"))
            && waitJs(statusText, QStringLiteral("Ready — press START to begin"));
    }

    bool startLive()
    {
        js(QStringLiteral("document.getElementById('startBtn').click()"));
        return waitJs(statusText, QStringLiteral("Streaming live"))
            && waitUntil([&] { return stream->heartbeatRunning(); });
    }

    void emitSdk(const QString &event, const QString &data)
    {
        js(QStringLiteral("window.__fakeSdk.emit('%1', %2); 1").arg(event, data));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        QVERIFY2(
            client.start(QStringLiteral("live@example.com"), QStringLiteral("live"), 4880, &error), qPrintable(error));
        window = client.window;
        QImage face(320, 240, QImage::Format_RGB32);
        face.fill(QColor(200, 150, 120));
        QBuffer jpeg;
        jpeg.open(QIODevice::WriteOnly);
        QVERIFY(face.save(&jpeg, "JPEG", 85));
        faceBase64 = QString::fromLatin1(jpeg.data().toBase64());
    }

    void init() { client.setServiceCredits(4880); }

    // A reconnection that succeeds: the page says so, the heartbeat goes on
    // throughout, and the stream is live again. The quality badge on the way.
    void reconnectingKeepsTheStream()
    {
        QVERIFY(openStream());
        QVERIFY(startLive());
        LogCapture log;
        js(QStringLiteral("window.__fakeSdk.quality('fair', 'latency'); 1"));
        QVERIFY(waitJs(QStringLiteral("document.getElementById('hudQuality').textContent"),
            QStringLiteral("Connection: fair · latency")));
        QCOMPARE(js(QStringLiteral("document.getElementById('hudQuality').getAttribute('aria-label')")),
            QVariant(QStringLiteral("Connection quality: fair, limited by latency")));

        emitSdk(QStringLiteral("connectionChange"), QStringLiteral("'reconnecting'"));
        QVERIFY(waitJs(statusText, QStringLiteral("Reconnecting…")));
        QVERIFY(
            waitJs(QStringLiteral("document.getElementById('hudFps').textContent"), QStringLiteral("Output: stalled")));
        QTRY_COMPARE(stream->streamState(), QStringLiteral("reconnecting"));
        const int beats = beatsIn(log);
        QVERIFY(waitUntil([&] { return beatsIn(log) >= beats + 2; }));
        QVERIFY(stream->heartbeatRunning());
        screenshot(QStringLiteral("connection_reconnecting"));

        emitSdk(QStringLiteral("connectionChange"), QStringLiteral("'connected'"));
        QVERIFY(waitJs(statusText, QStringLiteral("Streaming live")));
        QTRY_COMPARE(stream->streamState(), QStringLiteral("live"));
        QVERIFY(stream->heartbeatRunning());
        QCOMPARE(js(errorShown), QVariant(false));
        QCOMPARE(log.linesStartingWith(QStringLiteral("velmora.stream: Stream reconnecting")).size(), 1);
    }

    // The connection drops for good: the error overlay, the camera released,
    // and no heartbeat reaches the service any more; the sidebar's balance is
    // the service's.
    void droppedConnectionEndsTheStream()
    {
        QVERIFY(openStream());
        LogCapture log;
        QVERIFY(startLive());
        client.harness->service().clock().advance(10000); // ten seconds billed by the next beat
        QVERIFY(waitUntil([&] { return serviceCredits() == 4860.0 && sessionCredits() == 4860.0; }));

        // OBS reads the relay: its viewers must learn that the stream is dead
        // rather than keep a frozen face.
        js(QStringLiteral("document.getElementById('obsBtn').click()"));
        QVERIFY(waitJs(QStringLiteral("document.getElementById('obsBtn').classList.contains('active')"), true));
        QVERIFY(!stream->server()->streamEnded());

        emitSdk(QStringLiteral("connectionChange"), QStringLiteral("'disconnected'"));
        QVERIFY(waitJs(errorShown, true));
        QVERIFY(waitUntil([&] { return stream->server() && stream->server()->streamEnded(); }));
        QCOMPARE(js(QStringLiteral("document.getElementById('errMsg').textContent")),
            QVariant(QStringLiteral("The connection to the AI service was lost.")));
        QTRY_VERIFY(!stream->heartbeatRunning());
        QCOMPARE(stream->streamState(), QStringLiteral("failed"));
        QCOMPARE(js(QStringLiteral("document.getElementById('localVideo').srcObject === null")), QVariant(true));
        QCOMPARE(js(QStringLiteral("window.__fakeSdk.disconnects")), QVariant(1));
        QCOMPARE(js(QStringLiteral("Object.values(window.__fakeSdk.listeners).every((n) => n === 0)")), QVariant(true));
        screenshot(QStringLiteral("connection_lost"));

        client.harness->service().clock().advance(10000); // a beat now would bill
        noBeatsAfterTheStop(log);
        QCOMPARE(serviceCredits(), 4860.0);
        QCOMPARE(sessionCredits(), 4860.0);
        QCOMPARE(log.linesStartingWith(QStringLiteral("velmora.stream: Heartbeat stopped")).size(), 1);
    }

    // A reconnection that never ends: the page gives up at the limit.
    void endlessReconnectionGivesUp()
    {
        QVERIFY(openStream(1500));
        QVERIFY(startLive());
        emitSdk(QStringLiteral("connectionChange"), QStringLiteral("'reconnecting'"));
        QVERIFY(waitJs(statusText, QStringLiteral("Reconnecting…")));
        QVERIFY(waitJs(errorShown, true, 10000));
        QCOMPARE(js(QStringLiteral("document.getElementById('errMsg').textContent")),
            QVariant(QStringLiteral("The connection to the AI service was lost and could not be restored.")));
        QCOMPARE(js(QStringLiteral("window.__fakeSdk.disconnects")), QVariant(1));
        QTRY_VERIFY(!stream->heartbeatRunning());
        QCOMPARE(stream->streamState(), QStringLiteral("failed"));
    }

    // The service's queue: its place is shown until the stream is live.
    void queuePositionThenLive()
    {
        QVERIFY(openStream());
        js(QStringLiteral("window.__fakeSdk.holdConnect = true; 1"));
        js(QStringLiteral("document.getElementById('startBtn').click()"));
        QVERIFY(waitJs(QStringLiteral("window.__fakeSdk.connects.length"), 1));
        js(QStringLiteral("window.__fakeSdk.queuePosition(3, 5); 1"));
        QVERIFY(waitJs(statusText, QStringLiteral("Waiting in queue: position 3")));
        QTRY_COMPARE(stream->streamState(), QStringLiteral("queued"));
        QVERIFY(!stream->heartbeatRunning());
        screenshot(QStringLiteral("connection_queued"));
        js(QStringLiteral("window.__fakeSdk.queuePosition(1, 5); 1"));
        QVERIFY(waitJs(statusText, QStringLiteral("Waiting in queue: position 1")));
        js(QStringLiteral("window.__fakeSdk.admit(); 1"));
        QVERIFY(waitJs(statusText, QStringLiteral("Streaming live")));
        QTRY_COMPARE(stream->streamState(), QStringLiteral("live"));
        QVERIFY(waitUntil([&] { return stream->heartbeatRunning(); }));
    }

    // No new output frame for the stall limit: "Output stalled", the
    // heartbeat goes on; frames again: live.
    void frozenOutputIsStalled()
    {
        QVERIFY(openStream(20000, 1500));
        QVERIFY(startLive());
        QCOMPARE(js(QStringLiteral("window.__fakeSdk.canFreeze")), QVariant(true));
        QVERIFY(waitJs(
            QStringLiteral("/^Output: \\d+\\.\\d fps/.test(document.getElementById('hudFps').textContent)"), true));
        js(QStringLiteral("window.__fakeSdk.freeze(); 1"));
        QVERIFY(waitJs(statusText, QStringLiteral("Output stalled")));
        QCOMPARE(js(QStringLiteral("document.getElementById('hudFps').textContent")), QVariant("Output: stalled"));
        QTRY_COMPARE(stream->streamState(), QStringLiteral("stalled"));
        QVERIFY(stream->heartbeatRunning());
        screenshot(QStringLiteral("connection_stalled"));
        js(QStringLiteral("window.__fakeSdk.unfreeze(); 1"));
        QVERIFY(waitJs(statusText, QStringLiteral("Streaming live")));
        QTRY_COMPARE(stream->streamState(), QStringLiteral("live"));
        QVERIFY(stream->heartbeatRunning());
    }

    // The AI service ends the generation: the stream stops as on the
    // service's order, and the page that comes back says why.
    void generationEndedStopsTheStream()
    {
        QVERIFY(openStream());
        QVERIFY(startLive());
        const QString firstToken = *stream->token();
        // The relay is off: its viewers still learn that the stream ended.
        emitSdk(QStringLiteral("generationEnded"), QStringLiteral("{ seconds: 12, reason: 'session_limit' }"));
        QVERIFY(waitUntil([&] { return stream->server() && stream->server()->streamEnded(); }));
        QVERIFY(waitUntil([&] { return stream->token() != firstToken; }, 20000));
        QVERIFY(!stream->heartbeatRunning());
        QVERIFY(waitJs(statusText,
            QStringLiteral("The AI service ended the stream (session_limit). Press START to stream again.")));
        QCOMPARE(stream->streamState(), QString());
        screenshot(QStringLiteral("connection_generation_ended"));
    }

    // Under a minute of streaming left while live: a warning with the time
    // left, gone once the balance has risen.
    void lowBalanceWarning()
    {
        client.setServiceCredits(100);
        QVERIFY(openStream());
        QVERIFY(startLive());
        QVERIFY(waitJs(QStringLiteral("document.getElementById('lowBalance').classList.contains('show')"), true));
        QCOMPARE(js(QStringLiteral("document.getElementById('lowBalance').textContent.replace(/\\s+/g, ' ').trim()")),
            QVariant(QStringLiteral("Less than a minute left: top up to keep streaming 50s left")));
        QCOMPARE(js(overflowingBars), QVariant(QString()));
        screenshot(QStringLiteral("stream_low_balance"));
        client.setServiceCredits(1100); // the operator tops the account up
        QVERIFY(waitJs(QStringLiteral("document.getElementById('lowBalance').classList.contains('show')"), false));
        QCOMPARE(js(QStringLiteral("document.getElementById('hudRemain').textContent")), QVariant("9m 10s left"));
    }

    // Back while live asks first; "Keep streaming" (or Esc) stays, "Stop and
    // leave" goes back to the playground and ends the billing.
    void backWhileLiveAsksFirst()
    {
        QVERIFY(openStream());
        LogCapture log;
        QVERIFY(startLive());
        js(QStringLiteral("document.getElementById('backBtn').click()"));
        const QString asking = QStringLiteral("document.getElementById('leaveOverlay').classList.contains('show')");
        QVERIFY(waitJs(asking, true));
        QCOMPARE(js(QStringLiteral("document.getElementById('leaveTitle').textContent")),
            QVariant(QStringLiteral("Stop the stream and leave?")));
        QCOMPARE(js(QStringLiteral("document.activeElement.id")), QVariant(QStringLiteral("leaveCancelBtn")));
        screenshot(QStringLiteral("stream_leave_question"));
        js(QStringLiteral("document.getElementById('leaveOverlay').dispatchEvent("
                          "new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })); 1"));
        QVERIFY(waitJs(asking, false));
        QCOMPARE(js(statusText), QVariant(QStringLiteral("Streaming live")));
        QCOMPARE(client.router->location(), QStringLiteral("/stream"));
        QVERIFY(stream->heartbeatRunning());

        QPointer<RelayServer> server = stream->server();
        js(QStringLiteral("document.getElementById('backBtn').click()"));
        QVERIFY(waitJs(asking, true));
        js(QStringLiteral("document.getElementById('leaveConfirmBtn').click()"));
        QVERIFY(waitUntil([&] { return client.router->location() == u"/playground"; }));
        QVERIFY(waitUntil([&] { return server.isNull(); }));
        noBeatsAfterTheStop(log);
    }

    // At the client's smallest window nothing spills out of its pill, before
    // the stream and while live.
    void toolbarFitsTheSmallestWindow()
    {
        const QSize before = window->size();
        window->resize(960, 640);
        QVERIFY(waitUntil([&] { return window->width() == 960 && window->height() == 640; }));
        QVERIFY(openStream());
        QVERIFY(
            waitJs(QStringLiteral("document.getElementById('hudRemain').textContent"), QStringLiteral("40m 40s left")));
        QCOMPARE(js(QStringLiteral("document.documentElement.clientWidth")), QVariant(960));
        QCOMPARE(js(overflowingBars), QVariant(QString()));
        screenshot(QStringLiteral("stream_toolbar_960x640_ready"));
        QVERIFY(startLive());
        js(QStringLiteral("window.__fakeSdk.quality('poor', 'bandwidth'); 1"));
        QVERIFY(waitJs(
            QStringLiteral("/^Output: \\d+\\.\\d fps/.test(document.getElementById('hudFps').textContent)"), true));
        QCOMPARE(js(QStringLiteral("document.getElementById('hudCredits').textContent")), QVariant("4880 cr"));
        QCOMPARE(js(overflowingBars), QVariant(QString()));
        screenshot(QStringLiteral("stream_toolbar_960x640_live"));
        window->resize(before);
    }
};

int main(int argc, char *argv[])
{
    QtWebEngineQuick::initialize();
    QGuiApplication app(argc, argv);
    StreamConnectionE2ETest test;
    return QTest::qExec(&test, argc, argv);
}

#include "stream_connection_e2e_test.moc"
