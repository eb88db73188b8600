// The OBS viewer page (/popout) and the stream page's frame relay in the real
// web engine: the viewer shows the latest picture at once (also when no new
// frame follows), keeps it after STOP, finds a relay that starts again, and
// says when the stream has ended; the page relays at full rate only while
// someone watches, and a dimmed, captioned last frame while the stream is
// reconnecting.
#include "stream/relay_server.h"
#include "stream/stream_page.h"

#include "fixtures/test_support.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <QCoro/QCoroTask>

using velmora::RelayServer;
using velmora::StreamPage;
using velmora::StreamPageValues;
using velmora::test::waitUntil;

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray jpegOf(const QColor &colour)
{
    QImage image(320, 180, QImage::Format_RGB32);
    image.fill(colour);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return buffer.data();
}

bool near(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) < 40 && qAbs(a.green() - b.green()) < 40 && qAbs(a.blue() - b.blue()) < 40;
}

// The mean brightness of a JPEG image (0 to 255).
double brightness(const QByteArray &jpeg)
{
    const QImage image = QImage::fromData(jpeg).convertToFormat(QImage::Format_Grayscale8);
    if (image.isNull())
        return -1;
    qint64 sum = 0;
    for (int y = 0; y < image.height(); y += 4) {
        const uchar *line = image.constScanLine(y);
        for (int x = 0; x < image.width(); x += 4)
            sum += line[x];
    }
    return double(sum) / (((image.height() + 3) / 4) * ((image.width() + 3) / 4));
}

bool start(RelayServer &server)
{
    bool ok = false;
    bool done = false;
    QCoro::connect(server.start(), &server, [&](bool result) {
        ok = result;
        done = true;
    });
    return waitUntil([&] { return done; }) && ok;
}

} // namespace

class PopoutE2ETest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void showsTheLatestFrameAtOnce();
    void findsTheRelayAgain();
    void relayRateFollowsTheViewers();
    void streamHealth();
    void keepsTheLastFrameAfterStop();
    void endedWhileTheRelayIsOff();

private:
    QVariant js(QObject *view, const QString &script);
    bool waitJs(QObject *view, const QString &expression, const QVariant &expected, int timeoutMs = 15000);
    int push(const QByteArray &frame);
    bool openPopout();
    bool popoutShows(const QColor &colour);
    QString popoutMessage();
    QString screenshot(const QString &name);

    QQmlApplicationEngine *m_engine = nullptr;
    QQuickWindow *m_window = nullptr;
    QObject *m_page = nullptr;
    QObject *m_popout = nullptr;
    RelayServer *m_server = nullptr;
    StreamPageValues m_values;
};

void PopoutE2ETest::initTestCase()
{
    m_server = new RelayServer(this);
    m_server->setPortCandidates(0, [] { return QList<quint16>{}; });
    m_server->setScript(readFile(QStringLiteral(VELMORA_FAKE_SDK)));
    m_server->setPageProvider([this] {
        m_values.port = m_server->port();
        return StreamPage::buildHtml(m_values);
    });
    QVERIFY(start(*m_server));
    m_values.token = QStringLiteral("popout-token");
    m_values.modelId = QStringLiteral("lucy-latest");

    m_engine = new QQmlApplicationEngine(this);
    m_engine->load(QUrl::fromLocalFile(QStringLiteral(VELMORA_POPOUT_HOST_QML)));
    QVERIFY(!m_engine->rootObjects().isEmpty());
    m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst());
    QVERIFY(m_window);
    m_page = m_window->property("page").value<QObject *>();
    m_popout = m_window->property("popout").value<QObject *>();
    QVERIFY(m_page && m_popout);
}

void PopoutE2ETest::cleanupTestCase()
{
    delete m_engine;
    m_engine = nullptr;
}

QVariant PopoutE2ETest::js(QObject *view, const QString &script)
{
    const int before = m_window->property("results").toInt();
    QMetaObject::invokeMethod(m_window, "run", Q_ARG(QVariant, QVariant::fromValue(view)), Q_ARG(QVariant, script));
    if (!waitUntil([&] { return m_window->property("results").toInt() > before; }, 10000))
        return QStringLiteral("<no answer>");
    return m_window->property("lastResult");
}

bool PopoutE2ETest::waitJs(QObject *view, const QString &expression, const QVariant &expected, int timeoutMs)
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

// A frame as the page pushes it: under its path, from its origin.
int PopoutE2ETest::push(const QByteArray &frame)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_server->port());
    socket.write("POST " + m_server->pushPath().toLatin1() + " HTTP/1.1\r\nHost: 127.0.0.1:"
        + QByteArray::number(m_server->port()) + "\r\nOrigin: " + m_server->origin().toLatin1()
        + "\r\nContent-Type: image/jpeg\r\nContent-Length: " + QByteArray::number(frame.size()) + "\r\n\r\n" + frame);
    QByteArray answer;
    waitUntil([&] {
        answer += socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState;
    });
    return answer.mid(9, 3).toInt();
}

// Opens /popout afresh and waits for its script.
bool PopoutE2ETest::openPopout()
{
    m_popout->setProperty("url", QUrl(QStringLiteral("about:blank")));
    if (!waitJs(m_popout, QStringLiteral("location.href"), QStringLiteral("about:blank")))
        return false;
    m_popout->setProperty("url", QUrl(m_server->origin() + QStringLiteral("/popout")));
    return waitJs(m_popout, QStringLiteral("document.getElementById('msg') !== null && location.pathname"),
        QStringLiteral("/popout"));
}

// The viewer shows a picture of that colour, and no message over it.
bool PopoutE2ETest::popoutShows(const QColor &colour)
{
    QColor seen;
    QVariant message;
    const bool shown = waitUntil(
        [&] {
            message = js(m_popout, QStringLiteral("getComputedStyle(document.getElementById('msg')).display"));
            const QImage shot = m_window->grabWindow();
            seen = shot.pixelColor(shot.width() * 3 / 4, shot.height() / 2);
            return message == QVariant("none") && near(seen, colour);
        },
        10000);
    if (!shown)
        qWarning() << "the viewer shows" << seen << "with its message" << message << "instead of" << colour
                   << screenshot(QStringLiteral("popout_failed"));
    return shown;
}

// The message the viewer shows over its picture; empty when none.
QString PopoutE2ETest::popoutMessage()
{
    return js(m_popout,
        QStringLiteral("(function () { const m = document.getElementById('msg');"
                       " return getComputedStyle(m).display === 'none' ? '' : m.textContent; })()"))
        .toString();
}

QString PopoutE2ETest::screenshot(const QString &name)
{
    const QString dir = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR", QStringLiteral("screenshots"));
    QDir().mkpath(dir);
    const QString path = QDir(dir).absoluteFilePath(name + QStringLiteral(".png"));
    // The window shows a page's change a few frames after it: wait until the
    // viewer page has drawn twice since, and the window has shown that.
    js(m_popout,
        QStringLiteral("window.drawnForShot = false; requestAnimationFrame(() => requestAnimationFrame(() => "
                       "{ window.drawnForShot = true; }))"));
    waitJs(m_popout, QStringLiteral("window.drawnForShot"), true);
    QSignalSpy swapped(m_window, &QQuickWindow::frameSwapped);
    m_window->update();
    waitUntil([&] { return swapped.count() >= 2; });
    m_window->grabWindow().save(path);
    return path;
}

// A viewer that opens after the last frame shows it at once: the part is
// closed by its boundary, so the browser need not wait for a next frame.
void PopoutE2ETest::showsTheLatestFrameAtOnce()
{
    QVERIFY(openPopout());
    QCOMPARE(popoutMessage(), QStringLiteral("Waiting for stream… start the stream in the app"));
    QCOMPARE(push(jpegOf(Qt::red)), 204);
    QVERIFY(popoutShows(Qt::red));

    QCOMPARE(push(jpegOf(Qt::blue)), 204);
    QVERIFY(popoutShows(Qt::blue));
    QVERIFY(openPopout());
    QVERIFY(popoutShows(Qt::blue));
    screenshot(QStringLiteral("popout_picture"));
}

// The relay closes and starts again on its port (the stream screen's Try
// Again): the open viewer asks for the picture again within two seconds.
void PopoutE2ETest::findsTheRelayAgain()
{
    QVERIFY(popoutShows(Qt::blue));
    const quint16 port = m_server->port();
    m_server->closeNow();
    m_server->setPortCandidates(port, [] { return QList<quint16>{}; });
    QElapsedTimer sinceRestart;
    QVERIFY(start(*m_server));
    QCOMPARE(m_server->port(), port);
    sinceRestart.start();
    QVERIFY(waitUntil([&] { return m_server->viewerCount() == 1; }, 2000));
    QVERIFY2(sinceRestart.elapsed() <= 2000, qPrintable(QString::number(sinceRestart.elapsed())));
    QCOMPARE(push(jpegOf(Qt::green)), 204);
    QVERIFY(popoutShows(Qt::green));
}

// The live page relays one frame a second while nobody watches /stream (so
// /frame stays fresh), and every frame while someone does.
void PopoutE2ETest::relayRateFollowsTheViewers()
{
    m_popout->setProperty("url", QUrl(QStringLiteral("about:blank")));
    QVERIFY(waitUntil([&] { return m_server->viewerCount() == 0; }));
    m_page->setProperty("url", QUrl(m_server->pageUrl()));
    QVERIFY(waitJs(m_page, QStringLiteral("typeof window.startStream"), QStringLiteral("function")));
    js(m_page, QStringLiteral("document.getElementById('startBtn').click()"));
    QVERIFY(waitJs(
        m_page, QStringLiteral("document.getElementById('statusText').textContent"), QStringLiteral("Streaming live")));
    QSignalSpy frames(m_server, &RelayServer::frameReceived);
    js(m_page, QStringLiteral("document.getElementById('obsBtn').click()"));
    QVERIFY(waitUntil([&] { return m_server->latestFrame() != jpegOf(Qt::green) && frames.count() >= 1; }));

    // Nobody watches: the page starts a frame a second at most, so four frames
    // span three seconds (less what encoding may shift them).
    QElapsedTimer timer;
    frames.clear();
    QVERIFY(waitUntil([&] { return frames.count() >= 1; }, 5000));
    timer.start();
    QVERIFY(waitUntil([&] { return frames.count() >= 4; }, 10000));
    QVERIFY2(timer.elapsed() >= 2000, qPrintable(QString::number(timer.elapsed())));

    // A viewer: every frame the worker can encode (the camera gives 30 a
    // second), far more than one a second even on a busy machine.
    QVERIFY(openPopout());
    QVERIFY(waitUntil([&] { return m_server->viewerCount() == 1; }));
    frames.clear();
    QVERIFY(waitUntil([&] { return frames.count() >= 1; }, 5000));
    timer.start();
    QVERIFY(waitUntil([&] { return frames.count() >= 10; }, 10000));
    QVERIFY2(timer.elapsed() < 6000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(waitUntil([&] { return popoutMessage().isEmpty(); }));
    screenshot(QStringLiteral("popout_live"));
}

// The page's obsSetHealth(): a dimmed, captioned last frame while the stream
// reconnects, frames again once it is live, "Stream ended" on the viewer page
// when it ends.
void PopoutE2ETest::streamHealth()
{
    QSignalSpy frames(m_server, &RelayServer::frameReceived);
    QVERIFY(waitUntil([&] { return frames.count() >= 2; }));
    const double live = brightness(m_server->latestFrame());

    js(m_page, QStringLiteral("window.obsSetHealth('reconnecting')"));
    // Frames stop; the last one is a darker copy.
    QVERIFY(waitUntil([&] {
        const double now = brightness(m_server->latestFrame());
        return now >= 0 && now < live * 0.6;
    }));
    const QByteArray captioned = m_server->latestFrame();
    const int pageFrames
        = js(m_page, QStringLiteral("document.getElementById('remoteVideo').webkitDecodedFrameCount")).toInt();
    QVERIFY(waitJs(m_page,
        QStringLiteral("document.getElementById('remoteVideo').webkitDecodedFrameCount >= %1").arg(pageFrames + 30),
        true));
    QCOMPARE(m_server->latestFrame(), captioned);
    QVERIFY(waitUntil([&] { return popoutMessage().isEmpty(); }));
    screenshot(QStringLiteral("popout_reconnecting"));

    frames.clear();
    js(m_page, QStringLiteral("window.obsSetHealth('live')"));
    QVERIFY(waitUntil([&] { return frames.count() >= 5; }));
    QVERIFY(brightness(m_server->latestFrame()) > live * 0.8);

    QSignalSpy ended(m_server, &RelayServer::streamEndedChanged);
    js(m_page, QStringLiteral("window.obsSetHealth('ended'); window.obsSetHealth('ended')"));
    QVERIFY(waitUntil([&] { return m_server->streamEnded(); }));
    QVERIFY(waitUntil([&] { return popoutMessage() == QStringLiteral("Stream ended"); }));
    QCOMPARE(js(m_popout, QStringLiteral("getComputedStyle(document.getElementById('frame')).visibility")),
        QVariant("hidden"));
    screenshot(QStringLiteral("popout_ended"));

    js(m_page, QStringLiteral("window.obsSetHealth('live')"));
    QVERIFY(waitUntil([&] { return !m_server->streamEnded(); }));
    QVERIFY(waitUntil([&] { return popoutMessage().isEmpty(); }));
    QCOMPARE(ended.count(), 2);
}

// STOP ends the posting; the viewer keeps the last frame.
void PopoutE2ETest::keepsTheLastFrameAfterStop()
{
    QVERIFY(waitUntil([&] { return popoutMessage().isEmpty(); }));
    js(m_page, QStringLiteral("document.getElementById('stopBtn').click()"));
    QVERIFY(
        waitJs(m_page, QStringLiteral("document.getElementById('statusText').textContent"), QStringLiteral("Stopped")));
    // Frames the page sent before the stop may still be on their way (or
    // being encoded); the last of them is the one that stays.
    QVERIFY(waitUntil([&] { return !m_server->expectsFrames(); }));
    const QByteArray last = m_server->latestFrame();
    // The open viewer page keeps the picture.
    QVERIFY(waitJs(m_popout, QStringLiteral("document.getElementById('frame').naturalWidth > 0"), true));
    QCOMPARE(popoutMessage(), QString());
    // The viewer page, opened afresh, shows it at once.
    QVERIFY(openPopout());
    QVERIFY(waitUntil([&] { return m_server->viewerCount() == 1; }));
    QVERIFY(waitJs(m_popout, QStringLiteral("document.getElementById('frame').naturalWidth > 0"), true));
    QCOMPARE(popoutMessage(), QString());
    QCOMPARE(m_server->latestFrame(), last);
    QVERIFY(!m_server->streamEnded());
}

// An ended stream is reported even with the relay off, so an open viewer
// does not hold a frozen face.
void PopoutE2ETest::endedWhileTheRelayIsOff()
{
    m_page->setProperty("url", QUrl(QStringLiteral("about:blank")));
    QVERIFY(waitJs(m_page, QStringLiteral("location.href"), QStringLiteral("about:blank")));
    m_page->setProperty("url", QUrl(m_server->pageUrl()));
    QVERIFY(waitJs(m_page, QStringLiteral("typeof window.obsSetHealth"), QStringLiteral("function")));
    js(m_page, QStringLiteral("window.obsSetHealth('ended')"));
    QVERIFY(waitUntil([&] { return m_server->streamEnded(); }));
    QVERIFY(waitUntil([&] { return popoutMessage() == QStringLiteral("Stream ended"); }));
}

int main(int argc, char *argv[])
{
    QtWebEngineQuick::initialize();
    QGuiApplication app(argc, argv);
    PopoutE2ETest test;
    return QTest::qExec(&test, argc, argv);
}

#include "popout_e2e_test.moc"
