/*
 * Tests the streaming page in a real WebEngine view, served by a local RelayServer and using a
 * scripted SDK until the last two tests. initTestCase starts the relay, loads the host window from
 * QML and takes the view and the StreamBridge from its properties. The tests act on the page
 * through js() and check the outcome in three places: the page's DOM, the bridge's signals and the
 * relay's frames. Server, window and m_values are shared, and several tests continue on the page
 * their predecessor left, so the order of the slots is part of the test.
 */
#include "stream/relay_server.h"
#include "stream/stream_bridge.h"
#include "stream/stream_page.h"

#include "fixtures/test_support.h"

#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <QCoro/QCoroTask>

using velmora::RelayServer;
using velmora::StreamBridge;
using velmora::StreamPage;
using velmora::StreamPageValues;
using velmora::test::waitUntil;

namespace {

// A file that cannot be opened gives the same empty array as an empty file. realSdkWithoutNetwork
// relies on that to notice a build without the bundled SDK.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A GET to the relay; returns status and body once the server closes.
QPair<int, QByteArray> httpGet(quint16 port, const QByteArray &path)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    // connectToHost() only begins connecting. The socket buffers this request and sends it once
    // the connection stands, so no separate wait is needed.
    socket.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n\r\n");
    QByteArray raw;
    waitUntil(
        [&] {
            // Drains the socket on each poll and takes the server's close as the end of the reply;
            // no length header is read. A connection that stays open costs the full five seconds
            // and yields whatever arrived by then.
            raw += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        },
        5000);
    raw += socket.readAll();
    const qsizetype end = raw.indexOf("\r\n\r\n");
    // "HTTP/1.1 " is nine characters long, so the three digits at offset 9 are the status:
    // "HTTP/1.1 204 ..." gives 204. With no reply at all the status is 0, and without a complete
    // head the body is empty.
    return { raw.mid(9, 3).toInt(), end < 0 ? QByteArray() : raw.mid(end + 4) };
}

// The first bytes of a JPEG image.
bool isJpeg(const QByteArray &bytes)
{
    // The size test comes first because at() needs those indexes to exist. The casts matter where
    // char is signed: there a raw 0xff byte would compare as -1 and never match.
    return bytes.size() > 100 && quint8(bytes.at(0)) == 0xff && quint8(bytes.at(1)) == 0xd8;
}

} // namespace

// Qt Test runs these slots in the order they are declared. From startGoesLive to backAsksTheHost
// none of them loads the page: they need the ready page, then the live stream, then the stopped
// one. A slot moved or run alone in that stretch lacks its starting state.
class StreamPageE2ETest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void readyPage();
    void startGoesLive();
    void obsRelayServesFrames();
    void obsUrlCopies();
    void stopShowsStoppedOverlay();
    void backAsksTheHost();
    void refusedCamera();
    void cameraChoice();
    void missingSdkKeepsTheWayBack();
    void realSdkWithoutNetwork();

private:
    QVariant js(const QString &script);
    bool waitJs(const QString &expression, const QVariant &expected, int timeoutMs = 15000);
    bool loadPage();
    // Runs the element's click handlers from script and returns after the page has answered. It is
    // no user input, which is why obsUrlCopies sends a mouse event instead. The id is pasted
    // between single quotes, so it must not contain one.
    void click(const QString &id) { js(QStringLiteral("document.getElementById('%1').click()").arg(id)); }
    QString screenshot(const QString &name);

    QQmlApplicationEngine *m_engine = nullptr;
    // The window is the root object of the loaded QML, and view and bridge are read from its
    // properties. All three are borrowed and must not be used after cleanupTestCase deletes the
    // engine.
    QQuickWindow *m_window = nullptr;
    QObject *m_view = nullptr;
    StreamBridge *m_bridge = nullptr;
    RelayServer *m_server = nullptr;
    // The page provider reads this through the captured test object whenever it builds a page. A
    // change therefore shows up only after the next loadPage().
    StreamPageValues m_values;
};

void StreamPageE2ETest::initTestCase()
{
    m_server = new RelayServer(this);
    // Any free port: other tests may want 8700.
    m_server->setPortCandidates(0, [] { return QList<quint16>{}; });
    m_server->setScript(readFile(QStringLiteral(VELMORA_FAKE_SDK)));
    QVERIFY(m_server->latestFrame().isEmpty());
    // The port is known only once the server listens, and later tests restart the server, so it is
    // filled in each time a page is built and not once here.
    m_server->setPageProvider([this] {
        m_values.port = m_server->port();
        return StreamPage::buildHtml(m_values);
    });
    // Two flags keep "finished" apart from "succeeded": a server that fails to start is reported
    // by the second check at once and not as a timeout of the first.
    bool started = false;
    bool done = false;
    QCoro::connect(m_server->start(), this, [&](bool ok) {
        started = ok;
        done = true;
    });
    QVERIFY(waitUntil([&] { return done; }));
    QVERIFY(started);

    // The single quotes have to survive being written into the page's script; startGoesLive
    // compares the key the SDK received with this exact text.
    m_values.token = QStringLiteral("stream-token-'1'");
    m_values.modelId = QStringLiteral("lucy-latest");
    // A tiny JPEG stands in for the face image.
    m_values.faceUrl = velmora::FaceDataUrl(QString::fromLatin1(QByteArray("\xff\xd8\xff\xe0 face", 9).toBase64()));
    // Shown by the page with one decimal: readyPage expects "152.0 credits".
    m_values.creditsRemaining = 152;
    m_values.logoBase64
        = QString::fromLatin1(readFile(QStringLiteral(":/assets/images/logo_transparent_800x340.png")).toBase64());

    m_engine = new QQmlApplicationEngine(this);
    m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    m_engine->load(QUrl::fromLocalFile(QStringLiteral(VELMORA_E2E_HOST_QML)));
    QVERIFY(!m_engine->rootObjects().isEmpty());
    // The host QML must have a window as its first root object. Besides "view" and "bridge" the
    // tests use its "results", "lastResult" and "grantCamera" properties and its "run" method, so
    // those names are a contract with that file.
    m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst());
    QVERIFY(m_window);
    m_view = m_window->property("view").value<QObject *>();
    m_bridge = qobject_cast<StreamBridge *>(m_window->property("bridge").value<QObject *>());
    QVERIFY(m_view && m_bridge);
}

void StreamPageE2ETest::cleanupTestCase()
{
    // Left to the parent, the engine would go after the server, because children are deleted in
    // the order they were added. Deleting it here takes the page down while its server still
    // exists.
    delete m_engine;
    m_engine = nullptr;
}

// Evaluates a script in the page and waits for its result, which makes the asynchronous answer
// look like an ordinary return value. The host window stores the answer in "lastResult" and raises
// "results" for it.
QVariant StreamPageE2ETest::js(const QString &script)
{
    // The counter, not the value, tells that an answer is new: two scripts in a row may well give
    // the same result. It has to be read before the script is started.
    const int before = m_window->property("results").toInt();
    QMetaObject::invokeMethod(m_window, "run", Q_ARG(QVariant, script));
    // After ten seconds without an answer the caller gets a text that none of the expected values
    // equals, so the comparison fails and shows the cause.
    if (!waitUntil([&] { return m_window->property("results").toInt() > before; }, 10000))
        return QStringLiteral("<no answer>");
    return m_window->property("lastResult");
}

// Evaluates the expression again and again until it equals the expected value. Each try is a full
// js() round trip, so a page that does not answer can hold a single try for up to ten seconds,
// whatever timeoutMs says.
bool StreamPageE2ETest::waitJs(const QString &expression, const QVariant &expected, int timeoutMs)
{
    QVariant last;
    const bool ok = waitUntil(
        [&] {
            last = js(expression);
            return last == expected;
        },
        timeoutMs);
    // The callers' QVERIFY would report only "false"; this names the expression and the value it
    // was left with.
    if (!ok)
        qWarning().noquote() << expression << "stayed" << last << "instead of" << expected;
    return ok;
}

// Brings up a freshly built page and returns true once it is ready for START. The address is asked
// from the server each time, so a restart on another port is followed without further steps.
bool StreamPageE2ETest::loadPage()
{
    const QUrl page(m_server->pageUrl());
    // A view already at this address is reloaded, so that the page is built again from the current
    // m_values.
    if (m_view->property("url").toUrl() == page)
        QMetaObject::invokeMethod(m_view, "reload");
    else
        m_view->setProperty("url", page);
    // Two waits in a row: first the status text, guarded because the element is missing while the
    // document loads, then the host object and startStream. The second expression yields
    // "function" only if velmoraHost is an object too, so a click cannot come before the link to
    // the bridge.
    return waitJs(QStringLiteral(
                      "document.getElementById('statusText') && document.getElementById('statusText').textContent"),
               QStringLiteral("Ready — press START to begin"))
        && waitJs(QStringLiteral("typeof window.velmoraHost === 'object' && typeof window.startStream"),
            QStringLiteral("function"));
}

QString StreamPageE2ETest::screenshot(const QString &name)
{
    // Gives the window time to draw the latest change of the page. The picture is only a record:
    // no test compares it, and one that cannot be saved fails nothing.
    QTest::qWait(300);
    const QString dir = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR", QStringLiteral("screenshots"));
    QDir().mkpath(dir);
    const QString path = QDir(dir).absoluteFilePath(name + QStringLiteral(".png"));
    m_window->grabWindow().save(path);
    return path;
}

void StreamPageE2ETest::readyPage()
{
    QVERIFY(loadPage());
    QCOMPARE(js(QStringLiteral("document.getElementById('startBtn').disabled")), QVariant(false));
    QCOMPARE(js(QStringLiteral("document.getElementById('stopBtn').disabled")), QVariant(true));
    QCOMPARE(js(QStringLiteral("document.getElementById('hudCredits').textContent")), QVariant("152.0 credits"));
    QVERIFY(js(QStringLiteral("getComputedStyle(document.getElementById('hudCredits')).display")) != QVariant("none"));
    // The elapsed time stays hidden until a stream runs, while the credits are visible from the
    // start; stopShowsStoppedOverlay expects the same pair again.
    QCOMPARE(js(QStringLiteral("getComputedStyle(document.getElementById('hudTime')).display")), QVariant("none"));
    QCOMPARE(js(QStringLiteral("document.querySelector('.logo-img') !== null")), QVariant(true));
    screenshot(QStringLiteral("stream_ready"));
}

void StreamPageE2ETest::startGoesLive()
{
    // A spy records only what is emitted after its construction, so it must exist before the
    // click.
    QSignalSpy started(m_bridge, &StreamBridge::streamStarted);
    click(QStringLiteral("startBtn"));
    QVERIFY(
        waitJs(QStringLiteral("document.getElementById('statusText').textContent"), QStringLiteral("Streaming live")));
    // The status text and the bridge's signal reach the test by different ways, so seeing the one
    // does not mean the other has arrived.
    QVERIFY(waitUntil([&] { return started.count() == 1; }));
    QCOMPARE(js(QStringLiteral("document.getElementById('liveDot').className")), QVariant("dot live"));
    QCOMPARE(js(QStringLiteral("document.getElementById('stopBtn').disabled")), QVariant(false));
    QCOMPARE(js(QStringLiteral("document.getElementById('obsBtn').classList.contains('visible')")), QVariant(true));
    QCOMPARE(
        js(QStringLiteral("document.getElementById('applyFaceBtn').classList.contains('visible')")), QVariant(true));

    // What the page gave the SDK.
    QCOMPARE(js(QStringLiteral("window.__fakeSdk.clients[0].apiKey")), QVariant(m_values.token));
    // The whole text is compared, so the order of the keys counts as well. The image size 9 is the
    // face image of initTestCase: four marker bytes and the five characters of " face". One video
    // track and no audio track means that only the camera is sent.
    QCOMPARE(js(QStringLiteral("JSON.stringify(window.__fakeSdk.connects[0])")),
        QVariant(QStringLiteral("{\"model\":\"lucy-latest\",\"mirror\":\"auto\",\"hasInitialState\":true,"
                                "\"initialPrompt\":{\"text\":\"Substitute the character in the video with the "
                                "person in the reference image.\",\"enhance\":true},"
                                "\"initialImageType\":\"image/jpeg\",\"initialImageSize\":9,"
                                "\"videoTracks\":1,\"audioTracks\":0}")));

    // The elapsed time counts in the page, and the output's rate is shown.
    QVERIFY(waitJs(QStringLiteral("document.getElementById('hudTime').textContent"), QStringLiteral("00:02"), 5000));
    const QString fps = js(QStringLiteral("document.getElementById('hudFps').textContent")).toString();
    // The delay part is optional: "Output: 25.0 fps" matches, and so does "Output: 25.0 fps ·
    // Captured→shown: 80 ms". The rate needs exactly one decimal.
    QVERIFY2(QRegularExpression(QStringLiteral("^Output: \\d+\\.\\d fps( · (Captured|Received)→shown: \\d+ ms)?$"))
                 .match(fps)
                 .hasMatch(),
        qPrintable(fps));
    // No camera choice while live.
    QCOMPARE(
        js(QStringLiteral("getComputedStyle(document.getElementById('cameraSettings')).display")), QVariant("none"));
    screenshot(QStringLiteral("stream_live"));

    click(QStringLiteral("applyFaceBtn"));
    QVERIFY(waitJs(
        QStringLiteral("document.getElementById('statusText').textContent"), QStringLiteral("Streaming live ✓")));
    // Exactly one entry: the update made by this click. Starting the stream had passed prompt and
    // image as the initial state and so left no entry of its own here.
    QCOMPARE(js(QStringLiteral("JSON.stringify(window.__fakeSdk.sets)")),
        QVariant(QStringLiteral("[{\"prompt\":\"Substitute the character in the video with the person in the "
                                "reference image.\",\"enhance\":true,\"imageType\":\"image/jpeg\"}]")));
}

void StreamPageE2ETest::obsRelayServesFrames()
{
    // No frame has been posted yet, so the relay answers "no content". This has to be asked before
    // the click below, which makes the page start posting.
    QCOMPARE(httpGet(m_server->port(), "/frame").first, 204);
    click(QStringLiteral("obsBtn"));
    QCOMPARE(js(QStringLiteral("document.getElementById('obsUrlBadge').textContent")),
        QVariant(QStringLiteral("OBS Browser Source URL: %1/popout").arg(m_server->origin())));
    QVERIFY(waitUntil([&] { return !m_server->latestFrame().isEmpty(); }, 10000));
    QVERIFY(isJpeg(m_server->latestFrame()));
    // The camera's frames leave the page as they are; the relay encodes them.
    QVERIFY(waitUntil([&] { return m_server->encodedFrameCount() > 0; }, 10000));

    const auto [status, frame] = httpGet(m_server->port(), "/frame");
    QCOMPARE(status, 200);
    QVERIFY(isJpeg(frame));

    // A /stream viewer gets parts as the page posts them.
    QTcpSocket viewer;
    QByteArray received;
    // Data is collected as it arrives while waitUntil runs. httpGet() is no use for this address,
    // since it waits for the server to close and a stream stays open between parts.
    connect(&viewer, &QTcpSocket::readyRead, this, [&] { received += viewer.readAll(); });
    viewer.connectToHost(QHostAddress::LocalHost, m_server->port());
    viewer.write("GET /stream HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(m_server->port()) + "\r\n\r\n");
    // Three part headers, and not just one, show that the stream goes on after its first picture.
    QVERIFY(waitUntil([&] { return received.count("--frame\r\nContent-Type: image/jpeg\r\n") >= 3; }, 10000));
    // The search starts at the first Content-Length because the response head ends with a blank
    // line of its own, which would be found first. From there the next blank line ends the part's
    // headers, and 4 skips its "\r\n\r\n" to reach the first image byte.
    const qsizetype body = received.indexOf("\r\n\r\n", received.indexOf("Content-Length: ")) + 4;
    QVERIFY(quint8(received.at(body)) == 0xff && quint8(received.at(body + 1)) == 0xd8);
}

// The viewer page's address can be copied, with the wallet address's
// feedback: "Copied" for two seconds.
void StreamPageE2ETest::obsUrlCopies()
{
    const QString url = m_server->origin() + QStringLiteral("/popout");
    // Starts from an empty clipboard, so the address found there later can only come from this
    // click.
    QGuiApplication::clipboard()->clear();
    QVERIFY(js(QStringLiteral("getComputedStyle(document.getElementById('obsCopyBtn')).display")) != QVariant("none"));
    const QJsonObject box = QJsonDocument::fromJson(
        js(QStringLiteral("JSON.stringify(document.getElementById('obsCopyBtn').getBoundingClientRect())"))
            .toString()
            .toUtf8())
                                .object();
    // Middle of the button: x 100 and width 40 give 120. The page's coordinates are used as window
    // coordinates, which holds only while the view starts at the window's top left corner and is
    // not zoomed.
    const QPoint centre(int(box.value(u"x").toDouble() + box.value(u"width").toDouble() / 2),
        int(box.value(u"y").toDouble() + box.value(u"height").toDouble() / 2));
    QElapsedTimer sinceClick;
    sinceClick.start();
    // A real click: the page may write to the clipboard only when the user asks.
    QTest::mouseClick(m_window, Qt::LeftButton, {}, centre);
    QVERIFY(waitUntil([&] { return QGuiApplication::clipboard()->text() == url; }));
    QVERIFY(waitJs(QStringLiteral("document.getElementById('obsCopyBtn').getAttribute('aria-label')"),
        QStringLiteral("OBS URL copied")));
    QCOMPARE(js(QStringLiteral("document.getElementById('obsCopyBtn').innerText.trim()")), QVariant("Copied"));
    screenshot(QStringLiteral("stream_obs_url_copied"));
    QVERIFY(waitJs(QStringLiteral("document.getElementById('obsCopyBtn').getAttribute('aria-label')"),
        QStringLiteral("Copy OBS URL"), 10000));
    // The clock started before the click and is read after the label has changed back. A label
    // that reverted after one second would be noticed well under 2000 ms and fail here; the ten
    // second limit above bounds the other side.
    QVERIFY2(sinceClick.elapsed() >= 2000, qPrintable(QString::number(sinceClick.elapsed())));
    QCOMPARE(js(QStringLiteral("document.getElementById('obsCopyBtn').innerText.trim()")), QVariant("Copy"));
}

void StreamPageE2ETest::stopShowsStoppedOverlay()
{
    QSignalSpy stopped(m_bridge, &StreamBridge::streamStopped);
    click(QStringLiteral("stopBtn"));
    QVERIFY(waitUntil([&] { return stopped.count() == 1; }));
    QCOMPARE(
        js(QStringLiteral("document.getElementById('stoppedOverlay').classList.contains('show')")), QVariant(true));
    QCOMPARE(js(QStringLiteral("document.getElementById('statusText').textContent")), QVariant("Stopped"));
    QCOMPARE(js(QStringLiteral("window.__fakeSdk.disconnects")), QVariant(1));
    // An empty class list means the button has lost "visible" and any other state it had while
    // live.
    QCOMPARE(js(QStringLiteral("document.getElementById('obsBtn').className")), QVariant(QString()));
    QCOMPARE(js(QStringLiteral("getComputedStyle(document.getElementById('hudTime')).display")), QVariant("none"));
    QVERIFY(js(QStringLiteral("getComputedStyle(document.getElementById('hudCredits')).display")) != QVariant("none"));

    // Posting stops (frames sent before it may still be on their way, or
    // being encoded); the relay keeps serving the last frame.
    QVERIFY(waitUntil([&] { return !m_server->expectsFrames(); }));
    const QByteArray last = m_server->latestFrame();
    // Half a second of quiet: a page that went on posting would change the latest frame in this
    // time.
    QTest::qWait(500);
    QCOMPARE(m_server->latestFrame(), last);
    QCOMPARE(httpGet(m_server->port(), "/frame").second, last);
    screenshot(QStringLiteral("stream_stopped"));
}

void StreamPageE2ETest::backAsksTheHost()
{
    // Both ways back, the overlay's button and the page's own, emit the same signal. The second
    // click still finds its button because the page leaves the navigation to the host.
    QSignalSpy back(m_bridge, &StreamBridge::goBack);
    click(QStringLiteral("goBackBtn"));
    QVERIFY(waitUntil([&] { return back.count() == 1; }));
    click(QStringLiteral("backBtn"));
    QVERIFY(waitUntil([&] { return back.count() == 2; }));
}

void StreamPageE2ETest::refusedCamera()
{
    // Has to be set before START, which is when the page asks for the camera.
    m_window->setProperty("grantCamera", false);
    QVERIFY(loadPage());
    QSignalSpy errors(m_bridge, &StreamBridge::error);
    click(QStringLiteral("startBtn"));
    const QString message = QStringLiteral("Camera access was denied. Please allow camera access and try again.");
    QVERIFY(waitUntil([&] { return errors.count() == 1; }, 15000));
    QCOMPARE(errors.at(0).at(0).toString(), message);
    QCOMPARE(js(QStringLiteral("document.getElementById('errMsg').textContent")), QVariant(message));
    QCOMPARE(js(QStringLiteral("document.getElementById('errOverlay').classList.contains('show')")), QVariant(true));
    QCOMPARE(
        js(QStringLiteral("document.getElementById('statusText').textContent")), QVariant("Error — see details above"));
    QCOMPARE(js(QStringLiteral("document.getElementById('startBtn').disabled")), QVariant(false));
    screenshot(QStringLiteral("stream_error"));

    // With the host present, Try Again hands over to it.
    QSignalSpy stopped(m_bridge, &StreamBridge::streamStopped);
    click(QStringLiteral("retryBtn"));
    QVERIFY(waitUntil([&] { return stopped.count() == 1; }));
    // The window is shared, and cameraChoice needs the camera granted again.
    m_window->setProperty("grantCamera", true);
}

// The cameras are listed once one was granted; a choice goes to the host and,
// written into the next page, picks that camera and resolution.
void StreamPageE2ETest::cameraChoice()
{
    m_values.cameraPreferences.clear();
    QVERIFY(loadPage());
    // Before a camera was granted the list has a single entry and no devices to choose from.
    QCOMPARE(js(QStringLiteral("document.getElementById('cameraSelect').options.length")), QVariant(1));
    QVERIFY(
        js(QStringLiteral("getComputedStyle(document.getElementById('cameraSettings')).display")) != QVariant("none"));
    QSignalSpy choices(m_bridge, &StreamBridge::cameraPreferences);
    click(QStringLiteral("startBtn"));
    QVERIFY(
        waitJs(QStringLiteral("document.getElementById('statusText').textContent"), QStringLiteral("Streaming live")));
    // The fake device offers two cameras.
    QVERIFY(waitUntil([&] { return choices.count() >= 1; }));
    // The signal carries JSON text. The last emission is read because there may have been several
    // by now.
    const QJsonObject listed = QJsonDocument::fromJson(choices.last().at(0).toString().toUtf8()).object();
    const QJsonArray cameras = listed.value(u"cameras").toArray();
    QCOMPARE(cameras.size(), 2);
    const QString second = cameras.at(1).toObject().value(u"id").toString();
    QVERIFY(!second.isEmpty());
    click(QStringLiteral("stopBtn"));
    QVERIFY(waitJs(QStringLiteral("document.getElementById('statusText').textContent"), QStringLiteral("Stopped")));
    // The choice is at hand over the stopped overlay.
    QVERIFY(
        js(QStringLiteral("getComputedStyle(document.getElementById('cameraSettings')).display")) != QVariant("none"));
    QCOMPARE(
        js(QStringLiteral("document.getElementById('cameraSettings').parentElement.id")), QVariant("stoppedSettings"));
    // Forgets the emissions of the start, so the count of two below stands for the two selects
    // changed next.
    choices.clear();
    // Setting a select's value from script fires no event, so "change" is dispatched by hand for
    // each. Each event reports the whole choice, and the second report therefore holds both the
    // camera and the resolution.
    js(QStringLiteral("const s = document.getElementById('cameraSelect'); s.value = '%1';"
                      "s.dispatchEvent(new Event('change'));"
                      "const r = document.getElementById('resolutionSelect'); r.value = '640x360';"
                      "r.dispatchEvent(new Event('change'));")
            .arg(second));
    QVERIFY(waitUntil([&] { return choices.count() == 2; }));
    const QJsonObject chosen = QJsonDocument::fromJson(choices.last().at(0).toString().toUtf8()).object();
    QCOMPARE(chosen.value(u"deviceId").toString(), second);
    QCOMPARE(chosen.value(u"resolution").toString(), QStringLiteral("640x360"));
    QVERIFY(!chosen.value(u"label").toString().isEmpty());

    // The next page comes with the choice and opens that camera at that size.
    m_values.cameraPreferences = choices.last().at(0).toString();
    QVERIFY(loadPage());
    QCOMPARE(js(QStringLiteral("document.getElementById('cameraSelect').value")), QVariant(second));
    QCOMPARE(js(QStringLiteral("document.getElementById('resolutionSelect').value")), QVariant("640x360"));
    screenshot(QStringLiteral("stream_camera_choice"));
    click(QStringLiteral("startBtn"));
    QVERIFY(
        waitJs(QStringLiteral("document.getElementById('statusText').textContent"), QStringLiteral("Streaming live")));
    // Device ids differ from one page to the next: the camera is found by its name.
    QCOMPARE(js(QStringLiteral("document.getElementById('localVideo').srcObject.getVideoTracks()[0].label")),
        chosen.value(u"label").toVariant());
    // The width comes from the stored "640x360" and is read from the open track, so it shows what
    // the camera delivers and not what the select says.
    QCOMPARE(
        js(QStringLiteral("document.getElementById('localVideo').srcObject.getVideoTracks()[0].getSettings().width")),
        QVariant(640));
    click(QStringLiteral("stopBtn"));
    // Keeps the stored choice out of the pages of the tests that follow.
    m_values.cameraPreferences.clear();
}

// Without its SDK module the page still goes back, and START says why.
void StreamPageE2ETest::missingSdkKeepsTheWayBack()
{
    // A server of its own: the browser keeps /static/rt.js of the first origin in its cache.
    m_server->closeNow();
    m_server->setScript(std::nullopt);
    bool done = false;
    QCoro::connect(m_server->start(), this, [&](bool) { done = true; });
    QVERIFY(waitUntil([&] { return done; }));
    // Loading succeeds only if the page's own script runs without the module, as loadPage() waits
    // for startStream to exist. The missing module is reported later, at START.
    QVERIFY(loadPage());
    QSignalSpy errors(m_bridge, &StreamBridge::error);
    click(QStringLiteral("startBtn"));
    QVERIFY(waitUntil([&] { return errors.count() == 1; }));
    QCOMPARE(errors.at(0).at(0).toString(),
        QStringLiteral("The streaming module could not be loaded. Please reinstall the application."));
    QSignalSpy back(m_bridge, &StreamBridge::goBack);
    click(QStringLiteral("backBtn"));
    QVERIFY(waitUntil([&] { return back.count() == 1; }));
}

void StreamPageE2ETest::realSdkWithoutNetwork()
{
    const QByteArray sdk = readFile(QStringLiteral(":/assets/js/rt.js"));
    if (sdk.isEmpty())
        QSKIP("this build has no bundled realtime SDK (npm was not available)");
    // A server of its own: the browser keeps /static/rt.js of the first origin in its cache.
    m_server->closeNow();
    m_server->setPortCandidates(0, [] { return QList<quint16>{}; });
    m_server->setScript(sdk);
    bool done = false;
    QCoro::connect(m_server->start(), this, [&](bool) { done = true; });
    QVERIFY(waitUntil([&] { return done; }));
    QVERIFY(m_server->isListening());
    QVERIFY(loadPage());
    // The scripted SDK defines this object, so its absence proves that the page got the bundled
    // one from the new origin.
    QCOMPARE(js(QStringLiteral("typeof window.__fakeSdk")), QVariant("undefined"));
    QSignalSpy errors(m_bridge, &StreamBridge::error);
    QElapsedTimer timer;
    timer.start();
    click(QStringLiteral("startBtn"));
    // The machine has no route to the service: the SDK has to give up on its own.
    qint64 nextReport = 10000;
    const bool ended = waitUntil(
        [&] {
            if (timer.elapsed() > nextReport) {
                // Moved on before js() is called, so one report is made for each ten seconds:
                // after 10000 the next is due past 20000.
                nextReport += 10000;
                qInfo().noquote() << "[E2E] after" << timer.elapsed() << "ms the page says:"
                                  << js(QStringLiteral("document.getElementById('statusText').textContent")).toString();
            }
            return errors.count() > 0;
        },
        240000);
    // Logged before the check, so a run that timed out leaves its duration too. The condition
    // keeps at(0) away from an empty spy.
    qInfo().noquote() << "[E2E] The bundled SDK gave up after" << timer.elapsed()
                      << "ms with:" << (ended ? errors.at(0).at(0).toString() : QStringLiteral("<nothing>"));
    QVERIFY(ended);
    const QString message = errors.at(0).at(0).toString();
    QVERIFY(!message.isEmpty());
    // A refused camera would also raise an error. This makes sure the stream got past the camera
    // and failed at the service.
    QVERIFY(!message.startsWith(QStringLiteral("Camera access")));
    QCOMPARE(js(QStringLiteral("document.getElementById('errMsg').textContent")), QVariant(message));
    QCOMPARE(js(QStringLiteral("document.getElementById('errOverlay').classList.contains('show')")), QVariant(true));
}

int main(int argc, char *argv[])
{
    // Qt requires this call before the application object is created. QTEST_MAIN leaves no place
    // for it, hence a main() of its own.
    QtWebEngineQuick::initialize();
    QGuiApplication app(argc, argv);
    StreamPageE2ETest test;
    return QTest::qExec(&test, argc, argv);
}

#include "stream_page_e2e_test.moc"
