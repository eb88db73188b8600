/*
 * Runs a real relay server on a loopback port and plays its clients against it: the page that
 * pushes frames, viewers of the stream, and plain HTTP requests. Frames go in by POST or over a
 * WebSocket and are expected back, byte for byte, from /stream, /frame and the server's own latest
 * frame. The helpers at the top build requests and the exact expected answers, so a test mostly
 * compares whole byte strings. Each test row gets a fresh started server from init, and cleanup
 * destroys it. Waiting goes through waitUntil with a polled condition, because server and clients
 * share this process.
 */
#include "stream/http_request_reader.h"
#include "stream/raw_frame.h"
#include "stream/relay_server.h"

#include "fixtures/test_support.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <QWebSocket>

#include <QCoro/QCoroTask>

#include <arpa/inet.h>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

using velmora::RawFrame;
using velmora::RelayServer;
using velmora::test::waitUntil;
using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// Lets a header list be used as a data column for QFETCH. The alias is needed here: written out,
// the comma inside the pair type would split the macro's argument in two.
Q_DECLARE_METATYPE(HeaderList)

namespace {

// One parsed HTTP answer. The status stays 0 when no complete head arrived, which is how
// idleConnectionIsClosed tells a silent close from a refusal. The closed flag says whether the
// server ended the connection within the wait.
struct Response {
    QByteArray statusLine;
    int status = 0;
    HeaderList headers;
    QByteArray body;
    bool closed = false;
};

// A file that cannot be opened gives the same empty result as an empty one, so callers that need
// the content check for emptiness, as routes_data does.
QByteArray resource(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Cuts the raw bytes at the first blank line. Without one the data is no complete answer, and what
// comes back has status 0 and no headers, with the closed flag still set from the argument.
Response parseResponse(const QByteArray &raw, bool closed)
{
    Response response;
    response.closed = closed;
    const qsizetype end = raw.indexOf("\r\n\r\n");
    if (end < 0)
        return response;
    // Splitting at the line feed leaves a carriage return at the end of each line; the trimming
    // below removes it.
    const QList<QByteArray> lines = raw.left(end).split('\n');
    response.statusLine = lines.value(0).trimmed();
    // For "HTTP/1.1 204 No Content" the second word gives 204. A status line without a second word
    // gives 0, since value() returns an empty array past the end.
    response.status = response.statusLine.split(' ').value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        // Headers are kept as a list, in the order received and with any repeats, so that a test
        // can compare the order and notice a header too many.
        response.headers.append({ line.left(colon), line.mid(colon + 1).trimmed() });
    }
    // Takes everything after the four bytes of the blank line. Content-Length is not used to cut
    // the body, so surplus bytes show up in a comparison.
    response.body = raw.mid(end + 4);
    return response;
}

// Sends raw bytes and collects everything until the server closes.
Response exchange(quint16 port, const QByteArray &request, int timeoutMs = 5000)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    // A connection that never comes up returns a default answer: status 0 and not closed.
    if (!waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }, timeoutMs))
        return {};
    socket.write(request);
    QByteArray received;
    // The condition empties the socket each time it is polled and ends on the server's close. When
    // the time runs out first, what was received is still parsed; streamState uses that to look at
    // /events, which stays open.
    const bool closed = waitUntil(
        [&] {
            received += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        },
        timeoutMs);
    // Picks up what came in after the last poll, above all when the wait ended by its time-out.
    received += socket.readAll();
    return parseResponse(received, closed);
}

// Builds a request without a body. Extra header lines must each end in CRLF, because the blank
// line that ends the head follows them directly. The Host line carries the port, without which the
// relay answers 403 (see hostCheck).
QByteArray get(quint16 port, const QByteArray &target, const QByteArray &method = "GET", const QByteArray &headers = {})
{
    return method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n" + headers
        + "\r\n";
}

// Must match what the relay calls its own origin, down to the numeric address: pushSender_data
// expects a push from the localhost spelling of the same port to be refused.
QByteArray originOf(quint16 port)
{
    return "http://127.0.0.1:" + QByteArray::number(port);
}

// The head of a push as the page sends it, under its path and from its origin.
QByteArray pushHead(const RelayServer &server, qsizetype length, const QByteArray &type = "image/jpeg")
{
    // The length is only declared here, so a test can send the head alone, or with fewer bytes
    // than promised, and leave the upload open on purpose.
    return "POST " + server.pushPath().toLatin1() + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(server.port())
        + "\r\nOrigin: " + originOf(server.port()) + "\r\nContent-Type: " + type
        + "\r\nContent-Length: " + QByteArray::number(length) + "\r\n\r\n";
}

// An empty frame gives a Content-Length of 0. The relay answers that with 204 and keeps the frame
// it had.
QByteArray pushRequest(const RelayServer &server, const QByteArray &frame)
{
    return pushHead(server, frame.size()) + frame;
}

// The headers expected at the front of the answers. Their order counts, because they are compared
// as lists; hostCheck also takes the first entry to see that a refusal carries it.
HeaderList commonHeaders(quint16 port)
{
    return {
        { "Access-Control-Allow-Origin", "http://127.0.0.1:" + QByteArray::number(port) },
        { "Access-Control-Allow-Methods", "GET, POST, OPTIONS" },
        { "Access-Control-Allow-Headers", "Content-Type" },
        { "Feature-Policy", "camera 'self'; microphone 'self'" },
        { "Permissions-Policy", "camera=(self), microphone=(self)" },
        { "Cross-Origin-Opener-Policy", "same-origin" },
        { "Cross-Origin-Embedder-Policy", "require-corp" },
    };
}

// One Motion-JPEG part, closed by the boundary that opens the next.
QByteArray part(const QByteArray &frame)
{
    // The closing boundary is 11 bytes long: CRLF, the seven characters of --frame, CRLF. framesOf
    // counts on that number. As each part ends with the boundary that opens the next, an expected
    // stream is the head followed by one part per frame.
    return "Content-Type: image/jpeg\r\nContent-Length: " + QByteArray::number(frame.size()) + "\r\n\r\n" + frame
        + "\r\n--frame\r\n";
}

// The /stream answer's head and the boundary that opens its first part.
QByteArray streamHead(quint16 port)
{
    // A viewer that connects before any frame was pushed gets exactly these bytes, so comparing
    // with them alone proves that nothing was relayed.
    QByteArray head = "HTTP/1.1 200 OK\r\n";
    for (const auto &[name, value] : commonHeaders(port))
        head += name + ": " + value + "\r\n";
    head += "Content-Type: multipart/x-mixed-replace; boundary=frame\r\nCache-Control: no-cache\r\n"
            "Connection: keep-alive\r\n\r\n--frame\r\n";
    return head;
}

// Starts like a JPEG: the start-of-image marker and the next marker's lead byte.
QByteArray fakeFrame(qsizetype size, char fill)
{
    // Only the first three bytes are those of a JPEG; the rest is filler that no decoder would
    // accept. That is enough where the relay passes the bytes on as they are. A size of 1000 gives
    // the three start bytes and 997 times the fill character.
    QByteArray frame(size, fill);
    const char start[3] = { char(0xff), char(0xd8), char(0xff) };
    // The minimum keeps the copy inside a frame shorter than three bytes. A size of 2 gives a
    // frame cut off before the third byte, which pushSender_data uses as a body too short for a
    // JPEG.
    memcpy(frame.data(), start, size_t(std::min<qsizetype>(size, 3)));
    return frame;
}

// A frame that carries its number after the JPEG start.
QByteArray numberedFrame(qsizetype size, quint32 number)
{
    // The size must be at least 7: three start bytes and four for the number. The number is stored
    // in the machine's own byte order, which is enough as frameNumber reads it back in the same
    // process.
    QByteArray frame = fakeFrame(size, 'n');
    memcpy(frame.data() + 3, &number, sizeof number);
    return frame;
}

// Copies the bytes out instead of casting the pointer, since an offset of 3 is not aligned for a
// 32-bit integer. The frame must hold at least 7 bytes.
quint32 frameNumber(const QByteArray &frame)
{
    quint32 number = 0;
    memcpy(&number, frame.constData() + 3, sizeof number);
    return number;
}

// The frames of a /stream body after its head; fails on any malformed part.
// A part cut off at the end of the data is left out.
QList<QByteArray> framesOf(const QByteArray &data, quint16 port, bool *wellFormed)
{
    QList<QByteArray> frames;
    *wellFormed = data.startsWith(streamHead(port));
    // Parsing starts behind the head, which already includes the first boundary. Data shorter than
    // the head, or different from it, is not well formed, and the loop does not run.
    qsizetype pos = streamHead(port).size();
    while (*wellFormed && pos < data.size()) {
        // A part head that has not fully arrived ends the loop without an error, so the function
        // can be called again and again on data that is still growing.
        const qsizetype headEnd = data.indexOf("\r\n\r\n", pos);
        if (headEnd < 0)
            break;
        const QByteArray head = data.mid(pos, headEnd + 4 - pos);
        // The last space in the part head stands before the length: "Content-Length: 1000" gives
        // 1000.
        const qsizetype size = head.mid(head.lastIndexOf(' ') + 1).trimmed().toLongLong();
        // Rebuilds the head that a frame of this size should have and compares it whole. A wrong
        // type, an extra header or another order is caught this way; the filler frame is cut off
        // again by first().
        if (head != part(QByteArray(size, 'x')).first(head.size())) {
            *wellFormed = false;
            break;
        }
        // The frame and the 11 bytes of its boundary must both be there. A part that lacks some of
        // them is left for a later call and does not make the data malformed.
        if (headEnd + 4 + size + 11 > data.size())
            break;
        // The frame is taken before its boundary is compared, so a list may end with a frame whose
        // boundary is wrong. Callers have to check wellFormed as well.
        frames.append(data.mid(headEnd + 4, size));
        *wellFormed = data.mid(headEnd + 4 + size, 11) == "\r\n--frame\r\n";
        // The next part begins right after the boundary, with its own Content-Type line.
        pos = headEnd + 4 + size + 11;
    }
    return frames;
}

// A /stream client that collects everything it is sent.
class Viewer
{
public:
    // The request is written at once, before the connection is up: the socket keeps it in its
    // write buffer until then. The query string after /stream must make no difference to the
    // relay.
    explicit Viewer(quint16 port)
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { data += socket.readAll(); });
        socket.connectToHost(QHostAddress::LocalHost, port);
        socket.write(get(port, "/stream?t=123"));
    }
    // Waits for a number of bytes, not for their content. Callers compare the data afterwards,
    // which also shows whether more arrived than expected.
    bool waitFor(qsizetype bytes, int timeoutMs = 5000)
    {
        return waitUntil([&] { return data.size() >= bytes; }, timeoutMs);
    }
    QTcpSocket socket;
    QByteArray data;
};

// A /stream client that asks and then never reads: its receive window stays tiny.
class StalledViewer
{
public:
    // Uses a bare descriptor because a QTcpSocket would read by itself whenever the event loop
    // runs, and so would never stall. The connected flag ends up true only if both the connection
    // and the sending of the whole request succeeded.
    explicit StalledViewer(quint16 port)
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // The receive buffer has to be made small before connecting, because TCP settles the
        // scaling of its window during the handshake.
        int size = 4096;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // This blocking connect returns although the relay has not run yet: the kernel completes
        // the handshake for a listening socket, and the relay accepts the connection later.
        connected = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
        const QByteArray request = get(port, "/stream");
        // Nothing is sent on a failed connection. The request is short enough to go out in a
        // single send, so a smaller count is taken as a failure.
        connected = connected && ::send(fd, request.constData(), size_t(request.size()), 0) == request.size();
    }
    // The object owns its descriptor, so it must not be copied: the copy would close the same
    // number a second time.
    ~StalledViewer() { ::close(fd); }
    // Starts reading: takes whatever has arrived, without waiting.
    void drain()
    {
        char buffer[64 * 1024];
        ssize_t n;
        // The loop ends when nothing more is waiting or when the relay has closed the connection;
        // both give a result that is not positive. It must not block, because the relay needs this
        // thread to send more.
        while ((n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
            data.append(buffer, n);
    }
    int fd = -1;
    QByteArray data;
    bool connected = false;
};

// Turns the asynchronous start into a plain yes or no. The callback stores the result and sets
// done, and the wait lets the start finish. A time-out and a start that reports failure both
// return false.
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

// Port 0 makes the system choose a free port. The probe gives it up on return, so nothing reserves
// the number: it was free a moment ago. Tests that allow for that ask the server for its real port
// afterwards.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The page's WebSocket for frames, as a browser opens it (from the page's
// origin); it collects the relay's receipts.
class Pusher
{
public:
    // The text given to the socket's constructor is sent as the Origin header. The relay refuses a
    // handshake without it, as webSocketHandshake_data shows.
    explicit Pusher(const RelayServer &server)
        : socket(QString::fromLatin1(originOf(server.port())))
    {
        // Connected before the socket opens, so that the receipt sent right after the handshake is
        // not missed.
        QObject::connect(
            &socket, &QWebSocket::textMessageReceived, [this](const QString &text) { receipts.append(text); });
        socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1%2").arg(server.port()).arg(server.pushPath())));
    }
    // Searches all receipts so far, not just those that arrive after the call. A text that was
    // already received succeeds at once, so a test must wait for a state that it has not seen
    // before.
    bool waitForReceipt(const QString &receipt, int timeoutMs = 5000)
    {
        return waitUntil([&] { return receipts.contains(receipt); }, timeoutMs);
    }
    QWebSocket socket;
    QStringList receipts;
};

// A WebSocket opening handshake for the page's push path, as raw bytes.
QByteArray upgradeRequest(const RelayServer &server, const QByteArray &headers)
{
    // The given headers must each end in CRLF; the blank line follows them.
    return "GET " + server.pushPath().toLatin1() + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(server.port())
        + "\r\n" + headers + "\r\n";
}

// A complete, acceptable set of upgrade headers. webSocketHandshake_data makes its refused
// variants by replacing pieces of this text, so a change of spelling here has to be repeated
// there: a replacement that finds nothing leaves a good handshake.
const QByteArray GoodUpgrade = "Upgrade: websocket\r\nConnection: Upgrade\r\n"
                               "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n";

// One client frame: masked (unless told not to) with a fixed key.
QByteArray clientFrame(quint8 firstByte, const QByteArray &payload, bool masked = true)
{
    // The first byte holds the final flag (0x80), the reserved bits and the opcode. 0x82 is a
    // whole binary message, 0x02 its first fragment, and 0x80 a final continuation.
    QByteArray frame(1, char(firstByte));
    // Any key would do, since the receiver takes it from the frame itself.
    const char mask[4] = { 0x12, 0x34, 0x56, 0x78 };
    const quint8 maskBit = masked ? 0x80 : 0;
    // Lengths up to 125 fit in the second byte. From 126 on, that byte holds 126 and two bytes
    // follow, high byte first: 500 is sent as 0xFE (mask bit and 126), 0x01, 0xF4. The form for
    // more than 65535 bytes is not written, so payloads must stay below that.
    if (payload.size() < 126) {
        frame.append(char(maskBit | payload.size()));
    } else {
        frame.append(char(maskBit | 126));
        frame.append(char(payload.size() >> 8));
        frame.append(char(payload.size() & 0xFF));
    }
    // Leaves out the mask bit, the key and the masking together, so the frame is consistent in
    // itself and breaks just the rule that clients mask.
    if (!masked)
        return frame + payload;
    frame.append(mask, 4);
    // Each byte is combined with one of the four key bytes in turn. The same operation undoes it,
    // so the first JPEG byte 0xFF travels as 0xED and is restored with 0x12.
    for (qsizetype i = 0; i < payload.size(); ++i)
        frame.append(char(payload[i] ^ mask[i % 4]));
    return frame;
}

// A raw frame of one colour, as the page sends it.
QByteArray rawFrame(RawFrame::Format format, QSize size, bool fullRange, quint8 y, quint8 u, quint8 v)
{
    // Chroma has half the width and height, rounded up, so that an odd last column or row still
    // has a sample. For 33 by 17 that is 17 times 9, or 153 samples for each of the two colours,
    // next to 561 luma samples.
    const qsizetype chroma = qsizetype((size.width() + 1) / 2) * ((size.height() + 1) / 2);
    QByteArray frame = RawFrame::header(format, size.width(), size.height(), fullRange)
        + QByteArray(qsizetype(size.width()) * size.height(), char(y));
    // I420 keeps the two chroma planes apart, all of the first and then all of the second.
    if (format == RawFrame::Format::I420)
        return frame + QByteArray(chroma, char(u)) + QByteArray(chroma, char(v));
    // The other layout, NV12, has a single chroma plane in which the two values alternate. It
    // holds as many bytes as the two planes of I420.
    for (qsizetype i = 0; i < chroma; ++i)
        frame.append(char(u)).append(char(v));
    return frame;
}

} // namespace

// Each private slot is one test, and a slot ending in _data supplies its rows. QtTest runs a _data
// slot before init, when no server exists, so rows cannot hold its port or paths. They carry words
// such as PAGE, PUSH, ORIGIN or PORT instead, and the test puts in the real values.
class RelayServerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void routes_data();
    void routes();
    void hostCheck_data();
    void hostCheck();
    void pushSender_data();
    void pushSender();
    void framingAndLatestFrame();
    void twoViewersOneCloses();
    void stalledViewerHoldsBackNoOne();
    void stalledViewerIsDropped();
    void viewerJoiningWhileAnotherStalls();
    void badRequests_data();
    void badRequests();
    void idleConnectionIsClosed();
    void requestDeadline_data();
    void requestDeadline();
    void uploadLimits();
    void preferredPortFirst();
    void portFallback();
    void defaultPortIs8700();
    void randomPortsRange();
    void restartAndCloseNow();
    void ffmpegDecodesTheStream();

    void webSocketPush();
    void webSocketHandshake_data();
    void webSocketHandshake();
    void webSocketMessages_data();
    void webSocketMessages();
    void rawFrames_data();
    void rawFrames();
    void rawFrameNeverOvertakesANewerOne();
    void streamState();
    void connectionLimits();
    void acceptErrorsPassOver();

private:
    // Made anew by init and destroyed by cleanup, so limits, time-outs and frames set by one row
    // do not reach the next.
    std::unique_ptr<RelayServer> m_server;
    // Counts how often the page was built. The number goes into the page's text, so a body of
    // "page 1" proves that starting the server built none and that the request built just one.
    int m_pageBuilds = 0;
};

// Runs before each row. If its check fails, QtTest skips the row instead of running it against a
// server that is not listening.
void RelayServerTest::init()
{
    m_pageBuilds = 0;
    m_server = std::make_unique<RelayServer>();
    // A port that was free a moment ago replaces the fixed default. The list of other ports is
    // empty, so if the port has been taken meanwhile, the relay lets the system choose one, as
    // portFallback shows.
    m_server->setPortCandidates(freePort(), [] { return QList<quint16>{}; });
    m_server->setPageProvider([this] { return "<html>page " + QByteArray::number(++m_pageBuilds) + "</html>"; });
    m_server->setScript(QByteArray("export const x = 1;\n"));
    // Shorter than the 5 seconds that exchange waits by default, so a request the relay never
    // completes ends in a close within that wait.
    m_server->setIdleTimeout(std::chrono::milliseconds(2000));
    QVERIFY(start(*m_server));
}

// Runs after a failed row as well, so a failure leaves no server, port or viewer behind for the
// next one.
void RelayServerTest::cleanup()
{
    m_server.reset();
}

// Each row gives a request, whether a script is set and a frame was pushed before, and the
// complete answer. The headers column leaves out the common ones, which routes puts in front.
void RelayServerTest::routes_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<bool>("withScript");
    QTest::addColumn<bool>("withFrame");
    QTest::addColumn<int>("status");
    QTest::addColumn<HeaderList>("headers"); // after the common ones
    QTest::addColumn<QByteArray>("body");

    // routes pushes a frame built with the same size and fill; the two calls must stay alike or
    // the rows with a frame fail.
    const QByteArray frame = fakeFrame(1000, 'f');
    // Has to be the same text that init gives the server.
    const QByteArray script = "export const x = 1;\n";
    const QByteArray missing = "assets/js/rt.js was not found: add it to the application's assets.\n";
    const QByteArray close = "close";
    auto length = [](const QByteArray &body) { return QByteArray::number(body.size()); };
    const QByteArray html = "text/html; charset=utf-8";
    const QByteArray worker = resource(":/qt/qml/Velmora/stream/relay_worker.js");
    const QByteArray popout = resource(":/qt/qml/Velmora/stream/popout.html");
    // Without this check a missing resource would leave the expected bodies empty, and the rows
    // would no longer say anything about the real files.
    QVERIFY(!worker.isEmpty() && !popout.isEmpty());

    // The same path asked for by GET gives 404 further down: OPTIONS is answered without regard to
    // the path.
    QTest::newRow("OPTIONS any path") << QByteArray("OPTIONS") << QByteArray("/push") << true << false << 204
                                      << HeaderList{ { "Connection", close } } << QByteArray();
    QTest::newRow("OPTIONS *") << QByteArray("OPTIONS") << QByteArray("*") << true << false << 204
                               << HeaderList{ { "Connection", close } } << QByteArray();
    // The version in the query is ignored when the path is matched. This script may be cached for
    // a day (86400 seconds), unlike the worker script below.
    QTest::newRow("script") << QByteArray("GET") << QByteArray("/static/rt.js?v=2") << true << false << 200
                            << HeaderList{ { "Content-Type", "application/javascript; charset=utf-8" },
                                   { "Cache-Control", "max-age=86400" }, { "Content-Length", length(script) },
                                   { "Connection", close } }
                            << script;
    // A missing script is answered with a message that names the file, so the cause can be read
    // from the answer itself.
    QTest::newRow("script missing") << QByteArray("GET") << QByteArray("/static/rt.js") << false << false << 404
                                    << HeaderList{ { "Content-Type", "text/plain; charset=utf-8" },
                                           { "Content-Length", length(missing) }, { "Connection", close } }
                                    << missing;
    QTest::newRow("worker script") << QByteArray("GET") << QByteArray("/static/relay-worker.js") << true << false << 200
                                   << HeaderList{ { "Content-Type", "application/javascript; charset=utf-8" },
                                          { "Cache-Control", "no-cache" }, { "Content-Length", length(worker) },
                                          { "Connection", close } }
                                   << worker;
    QTest::newRow("viewer page") << QByteArray("GET") << QByteArray("/popout") << true << false << 200
                                 << HeaderList{ { "Content-Type", html }, { "Content-Length", length(popout) },
                                        { "Connection", close } }
                                 << popout;
    // The frame pushed before must survive this empty POST; routes checks that at its end.
    QTest::newRow("push without a body") << QByteArray("POST") << QByteArray("PAGE/push") << true << true << 204
                                         << HeaderList{ { "Connection", close } } << QByteArray();
    // The push path lists GET among its methods because a WebSocket upgrade is a GET. Without the
    // upgrade headers it is still refused.
    QTest::newRow("push by GET, no upgrade")
        << QByteArray("GET") << QByteArray("PAGE/push") << true << false << 405
        << HeaderList{ { "Allow", "GET, POST, OPTIONS" }, { "Content-Length", "0" }, { "Connection", close } }
        << QByteArray();
    // Nothing is upgraded on the state path, so here GET is missing from the allowed methods.
    QTest::newRow("state by GET") << QByteArray("GET") << QByteArray("PAGE/state") << true << false << 405
                                  << HeaderList{ { "Allow", "POST, OPTIONS" }, { "Content-Length", "0" },
                                         { "Connection", close } }
                                  << QByteArray();
    // Having no frame yet is no error: the answer is 204 with neither a type nor a length.
    QTest::newRow("frame before any") << QByteArray("GET") << QByteArray("/frame") << true << false << 204
                                      << HeaderList{ { "Connection", close } } << QByteArray();
    QTest::newRow("frame") << QByteArray("GET") << QByteArray("/frame?t=5") << true << true << 200
                           << HeaderList{ { "Content-Type", "image/jpeg" },
                                  { "Cache-Control", "no-cache, no-store, must-revalidate" }, { "Pragma", "no-cache" },
                                  { "Content-Length", length(frame) }, { "Connection", close } }
                           << frame;
    // HEAD announces the length of the frame, 1000, but must not send the frame itself.
    QTest::newRow("frame by HEAD") << QByteArray("HEAD") << QByteArray("/frame") << true << true << 200
                                   << HeaderList{ { "Content-Type", "image/jpeg" },
                                          { "Cache-Control", "no-cache, no-store, must-revalidate" },
                                          { "Pragma", "no-cache" }, { "Content-Length", length(frame) },
                                          { "Connection", close } }
                                   << QByteArray();
    // The length of 19 is that of "<html>page 1</html>": 6 for the opening tag, 6 for "page 1" and
    // 7 for the closing tag. The page must not be stored by the browser.
    QTest::newRow("page at its path") << QByteArray("GET") << QByteArray("PAGE") << true << false << 200
                                      << HeaderList{ { "Content-Type", html }, { "Cache-Control", "no-store" },
                                             { "Content-Length", "19" }, { "Connection", close } }
                                      << QByteArray("<html>page 1</html>");
    QTest::newRow("page by POST with a query") << QByteArray("POST") << QByteArray("PAGE?q=1") << true << false << 200
                                               << HeaderList{ { "Content-Type", html }, { "Cache-Control", "no-store" },
                                                      { "Content-Length", "19" }, { "Connection", close } }
                                               << QByteArray("<html>page 1</html>");
    // The page holds the stream token: no other path gives it away.
    const HeaderList notFound{ { "Content-Type", "text/plain; charset=utf-8" }, { "Content-Length", "10" },
        { "Connection", close } };
    // The length of 10 counts the line feed after "Not found".
    QTest::newRow("no page at /") << QByteArray("GET") << QByteArray("/") << true << false << 404 << notFound
                                  << QByteArray("Not found\n");
    QTest::newRow("no page at another path") << QByteArray("GET") << QByteArray("/anything/else?q=1") << true << false
                                             << 404 << notFound << QByteArray("Not found\n");
    QTest::newRow("no push without the page's path")
        << QByteArray("GET") << QByteArray("/push") << true << false << 404 << notFound << QByteArray("Not found\n");
    QTest::newRow("no page under its path")
        << QByteArray("GET") << QByteArray("PAGE/x") << true << false << 404 << notFound << QByteArray("Not found\n");
}

// Prepares the server as the row asks, sends one request with the page's origin and compares the
// complete answer.
void RelayServerTest::routes()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, target);
    QFETCH(bool, withScript);
    QFETCH(bool, withFrame);
    QFETCH(HeaderList, headers);

    const quint16 port = m_server->port();
    // The page's path is known only to the running server, so it is put in here.
    target.replace("PAGE", m_server->pagePath().toLatin1());
    // The script is taken away while the server runs; the next request must already notice.
    if (!withScript)
        m_server->setScript(std::nullopt);
    const QByteArray frame = fakeFrame(1000, 'f');
    if (withFrame)
        QCOMPARE(exchange(port, pushRequest(*m_server, frame)).status, 204);

    // As a browser sends it: with the page's origin.
    const Response response = exchange(port, get(port, target, method, "Origin: " + originOf(port) + "\r\n"));
    // These answers announce Connection: close, and exchange would otherwise have waited until its
    // time-out.
    QVERIFY(response.closed);
    QTEST(response.status, "status");
    // A comparison of the whole lists: a missing header, an extra one or another order fails.
    QCOMPARE(response.headers, commonHeaders(port) + headers);
    QTEST(response.body, "body");
    // A frame survives any later request, and an empty push keeps it.
    if (withFrame)
        QCOMPARE(m_server->latestFrame(), frame);
}

// The rows vary the Host line alone. The name must be this machine's address or localhost in any
// case, and the port must be the relay's own.
void RelayServerTest::hostCheck_data()
{
    QTest::addColumn<QByteArray>("hostLine");
    QTest::addColumn<int>("status");

    QTest::newRow("own address") << QByteArray("Host: 127.0.0.1:PORT\r\n") << 200;
    QTest::newRow("localhost") << QByteArray("Host: localhost:PORT\r\n") << 200;
    QTest::newRow("LOCALHOST") << QByteArray("Host: LOCALHOST:PORT\r\n") << 200;
    QTest::newRow("another site") << QByteArray("Host: evil.example:PORT\r\n") << 403;
    // Contains the loopback address without being it, so a search for the address inside the name
    // would wrongly let it pass.
    QTest::newRow("rebound name") << QByteArray("Host: attacker.127.0.0.1.nip.io:PORT\r\n") << 403;
    QTest::newRow("no port") << QByteArray("Host: 127.0.0.1\r\n") << 403;
    QTest::newRow("another port") << QByteArray("Host: 127.0.0.1:1\r\n") << 403;
    // An empty Host is refused as a wrong one, with 403. A request with no Host line at all is
    // malformed and gets 400, see badRequests_data.
    QTest::newRow("empty") << QByteArray("Host: \r\n") << 403;
}

void RelayServerTest::hostCheck()
{
    QFETCH(QByteArray, hostLine);
    QFETCH(int, status);
    const quint16 port = m_server->port();
    hostLine.replace("PORT", QByteArray::number(port));
    // Three bytes are all that a frame needs to look like a JPEG to the relay.
    const QByteArray frame = fakeFrame(3, 'x');
    // The push is right in everything but the Host line: path, origin, type and length are those
    // of the page. A refusal can therefore come from the Host check alone.
    const QByteArray push = "POST " + m_server->pushPath().toLatin1() + " HTTP/1.1\r\n" + hostLine
        + "Origin: " + originOf(port) + "\r\nContent-Type: image/jpeg\r\nContent-Length: 3\r\n\r\n" + frame;
    if (status == 200) {
        QCOMPARE(
            exchange(port, "GET " + m_server->pagePath().toLatin1() + " HTTP/1.1\r\n" + hostLine + "\r\n").status, 200);
        QCOMPARE(exchange(port, push).status, 204);
        QCOMPARE(m_server->latestFrame(), frame);
        return;
    }
    // Another site can neither read the page, a frame or the stream, nor push.
    for (const QByteArray &target : { QByteArray("GET /"), QByteArray("GET /frame"), QByteArray("GET /stream") }) {
        // With a good Host the path / would give 404. Getting 403 for it shows that the Host is
        // checked before the path is looked up.
        const Response response = exchange(port, target + " HTTP/1.1\r\n" + hostLine + "\r\n");
        QCOMPARE(response.status, 403);
        QVERIFY(response.closed);
        QCOMPARE(response.body, QByteArray());
        // Even a refusal begins with the common headers, which name the relay's own origin and no
        // other.
        QCOMPARE(response.headers.first(), commonHeaders(port).first());
    }
    QCOMPARE(exchange(port, push).status, 403);
    // The refused /stream request must not have been counted as a viewer.
    QCOMPARE(m_server->viewerCount(), 0);
    QVERIFY(m_server->latestFrame().isEmpty());
}

// Who may push, and what. A wrong sender gets 403, a wrong content type or body from the right
// sender gets 415, and a path with an unknown token gets 404.
void RelayServerTest::pushSender_data()
{
    QTest::addColumn<QByteArray>("path"); // PUSH is the page's push path
    QTest::addColumn<QByteArray>("headers"); // ORIGIN is the relay's own origin
    QTest::addColumn<qsizetype>("bodySize");
    QTest::addColumn<bool>("jpegBody");
    QTest::addColumn<int>("status");

    const QByteArray push = "PUSH";
    const QByteArray jpeg = "Content-Type: image/jpeg\r\n";
    const QByteArray page = "Origin: ORIGIN\r\n" + jpeg;
    QTest::newRow("the page") << push << page << qsizetype(1000) << true << 204;
    // Media types are compared without regard to case, and what follows the semicolon is ignored.
    QTest::newRow("type in other case, with a parameter")
        << push << QByteArray("Origin: ORIGIN\r\nContent-Type: Image/JPEG; q=1\r\n") << qsizetype(1000) << true << 204;
    // With nothing in the body there is nothing to describe, so no type is asked for.
    QTest::newRow("no type, no body") << push << QByteArray("Origin: ORIGIN\r\n") << qsizetype(0) << true << 204;
    // Only the page, which alone knows its path, may feed the broadcast: not
    // another local program or user, not another web site.
    QTest::newRow("no web page (a local program)") << push << jpeg << qsizetype(1000) << true << 403;
    // Four megabytes are far more than arrives together with the head. The refusal has to reach a
    // client that is still sending, see pushSender.
    QTest::newRow("no web page, a big body") << push << jpeg << qsizetype(4 * 1024 * 1024) << true << 403;
    QTest::newRow("without the page's path") << QByteArray("/push") << page << qsizetype(1000) << true << 403;
    QTest::newRow("without the page's path, no origin")
        << QByteArray("/push") << jpeg << qsizetype(1000) << true << 403;
    QTest::newRow("under another path") << QByteArray("/0123456789abcdef0123456789abcdef/push") << page
                                        << qsizetype(1000) << true << 404;
    QTest::newRow("another site, as text")
        << push << QByteArray("Origin: https://evil.example\r\nContent-Type: text/plain\r\n") << qsizetype(1000) << true
        << 403;
    QTest::newRow("another site, as a JPEG")
        << push << "Origin: https://evil.example\r\n" + jpeg << qsizetype(1000) << true << 403;
    QTest::newRow("another site, a big body")
        << push << "Origin: https://evil.example\r\n" + jpeg << qsizetype(4 * 1024 * 1024) << true << 403;
    // The sender is checked even when the push is empty and would change nothing.
    QTest::newRow("another site, no body")
        << push << "Origin: https://evil.example\r\n" + jpeg << qsizetype(0) << true << 403;
    QTest::newRow("an opaque origin") << push << "Origin: null\r\n" + jpeg << qsizetype(1000) << true << 403;
    QTest::newRow("same host, another port")
        << push << "Origin: http://127.0.0.1:1\r\n" + jpeg << qsizetype(1000) << true << 403;
    // The name localhost is accepted in the Host line but not as the origin of a push: the origin
    // has to be spelled as the relay spells its own.
    QTest::newRow("localhost origin") << push << "Origin: http://localhost:PORT\r\n" + jpeg << qsizetype(1000) << true
                                      << 403;
    QTest::newRow("the page, as text") << push << QByteArray("Origin: ORIGIN\r\nContent-Type: text/plain\r\n")
                                       << qsizetype(1000) << true << 415;
    QTest::newRow("the page, as PNG") << push << QByteArray("Origin: ORIGIN\r\nContent-Type: image/png\r\n")
                                      << qsizetype(1000) << true << 415;
    QTest::newRow("no type") << push << QByteArray("Origin: ORIGIN\r\n") << qsizetype(1000) << true << 415;
    QTest::newRow("a body that is no JPEG") << push << page << qsizetype(1000) << false << 415;
    // Both bytes are the right ones for a JPEG, but the third is missing.
    QTest::newRow("a body too short for a JPEG") << push << page << qsizetype(2) << true << 415;
}

void RelayServerTest::pushSender()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, headers);
    QFETCH(qsizetype, bodySize);
    QFETCH(bool, jpegBody);
    QFETCH(int, status);
    const quint16 port = m_server->port();
    path.replace("PUSH", m_server->pushPath().toLatin1());
    // ORIGIN has to be replaced by the server's own text; PORT is then left only in the row with a
    // localhost origin.
    headers.replace("ORIGIN", m_server->origin().toLatin1()).replace("PORT", QByteArray::number(port));
    // The viewer is connected before the push, so its data shows whether the frame was relayed as
    // well as stored.
    Viewer viewer(port);
    QVERIFY(waitUntil([&] { return m_server->viewerCount() == 1; }));

    QByteArray frame = bodySize > 0 ? fakeFrame(bodySize, 'p') : QByteArray();
    // Spoils the first byte of the JPEG start and leaves the length and the rest alone. The rows
    // that ask for this have a body, so there is a first byte to change.
    if (!jpegBody)
        frame[0] = 'P';
    const QByteArray request = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n"
        + headers + "Content-Length: " + QByteArray::number(frame.size()) + "\r\n\r\n" + frame;
    // The whole request is sent, and the answer still arrives: a refusal
    // before the body is read does not reset the connection.
    const Response response = exchange(port, request, 10000);
    QTEST(response.status, "status");
    QVERIFY(response.closed);
    // An accepted push with a body must reach the store and the viewer unchanged. An accepted
    // empty push goes on to the checks below, which hold for refusals too: nothing stored, nothing
    // relayed.
    if (status == 204 && bodySize > 0) {
        QCOMPARE(m_server->latestFrame(), frame);
        QVERIFY(viewer.waitFor(streamHead(port).size() + part(frame).size()));
        QCOMPARE(viewer.data, streamHead(port) + part(frame));
        return;
    }
    QVERIFY(m_server->latestFrame().isEmpty());
    QCOMPARE(exchange(port, get(port, "/frame")).status, 204);
    QCOMPARE(viewer.data, streamHead(port));
    // A refused upload must leave no place occupied, or repeated refusals would use up the limit
    // that uploadLimits tests.
    QCOMPARE(m_server->uploadCount(), 0);
}

// Follows the stream of one viewer byte for byte through a large frame, a small one and an empty
// push, then lets a second viewer join.
void RelayServerTest::framingAndLatestFrame()
{
    const quint16 port = m_server->port();
    Viewer early(port);
    QVERIFY(early.waitFor(streamHead(port).size()));
    QCOMPARE(early.data, streamHead(port));

    const QByteArray first = fakeFrame(120 * 1024, '1');
    // Much shorter than the frame before it, so bytes left over from the large frame would show in
    // the comparison.
    const QByteArray second = fakeFrame(70, '2');
    QCOMPARE(exchange(port, pushRequest(*m_server, first)).status, 204);
    QCOMPARE(exchange(port, pushRequest(*m_server, second)).status, 204);
    // Adds nothing to the expected stream: an empty push must not send an empty part.
    QCOMPARE(exchange(port, pushRequest(*m_server, QByteArray())).status, 204);
    const QByteArray expected = streamHead(port) + part(first) + part(second);
    QVERIFY(early.waitFor(expected.size()));
    QCOMPARE(early.data, expected);

    // A late viewer gets the latest frame at once, before any new push.
    Viewer late(port);
    QVERIFY(late.waitFor(streamHead(port).size() + part(second).size()));
    QCOMPARE(late.data, streamHead(port) + part(second));

    const Response frame = exchange(port, get(port, "/frame"));
    QCOMPARE(frame.body, second);
    // Just the two stream clients count as viewers; the /frame request in between does not.
    QCOMPARE(m_server->viewerCount(), 2);
}

void RelayServerTest::twoViewersOneCloses()
{
    const quint16 port = m_server->port();
    // Held by pointer so that this viewer can be taken down in the middle of the test while the
    // other one stays.
    auto a = std::make_unique<Viewer>(port);
    Viewer b(port);
    QVERIFY(waitUntil([&] { return m_server->viewerCount() == 2; }));
    const QByteArray f1 = fakeFrame(5000, 'a');
    QCOMPARE(exchange(port, pushRequest(*m_server, f1)).status, 204);
    QVERIFY(a->waitFor(streamHead(port).size() + part(f1).size()));
    QCOMPARE(a->data, streamHead(port) + part(f1));

    // Aborts without a goodbye. The next frame is pushed straight away, so the relay may still
    // count this viewer when it sends, and the other one must get every frame regardless.
    a->socket.abort();
    a.reset();
    const QByteArray f2 = fakeFrame(6000, 'b');
    const QByteArray f3 = fakeFrame(7000, 'c');
    QCOMPARE(exchange(port, pushRequest(*m_server, f2)).status, 204);
    QCOMPARE(exchange(port, pushRequest(*m_server, f3)).status, 204);
    const QByteArray expected = streamHead(port) + part(f1) + part(f2) + part(f3);
    QVERIFY(b.waitFor(expected.size()));
    QCOMPARE(b.data, expected);
    // Waits instead of comparing at once, because the relay learns of the departure through its
    // event loop.
    QVERIFY(waitUntil([&] { return m_server->viewerCount() == 1; }));
}

void RelayServerTest::stalledViewerHoldsBackNoOne()
{
    const quint16 port = m_server->port();
    // Never reached here: the stalled viewer stays for the whole test.
    m_server->setDrainTimeout(std::chrono::minutes(5));
    StalledViewer stalled(port);
    QVERIFY(stalled.connected);
    Viewer reader(port);
    QVERIFY(waitUntil([&] { return m_server->viewerCount() == 2; }));

    // Far more than the kernel buffers between the relay and the stalled
    // viewer hold. Each push is answered, although the stalled viewer takes
    // nothing: a relay that waited for it would not answer for minutes.
    const int count = 40;
    for (int i = 0; i < count; ++i) {
        // Forty frames of 256 KiB make 10 MiB. The wait of 20 seconds is far shorter than the
        // drain time-out of five minutes, so an answer held back by the stalled viewer would fail
        // here.
        const Response answer = exchange(port, pushRequest(*m_server, numberedFrame(256 * 1024, quint32(i))), 20000);
        QCOMPARE(answer.status, 204);
    }
    // Both viewers are still there: the stalled one was passed over and not dropped.
    QCOMPARE(m_server->viewerCount(), 2);

    // The viewer that reads got every frame, in order.
    const QByteArray last = numberedFrame(256 * 1024, count - 1);
    // All frames have the same size, so every part is as long as the last one and the total is a
    // simple product.
    QVERIFY(reader.waitFor(streamHead(port).size() + count * part(last).size(), 20000));
    bool wellFormed = false;
    const QList<QByteArray> readerFrames = framesOf(reader.data, port, &wellFormed);
    QVERIFY(wellFormed);
    QCOMPARE(readerFrames.size(), count);
    for (int i = 0; i < count; ++i)
        QCOMPARE(frameNumber(readerFrames.at(i)), quint32(i));

    // Once the stalled viewer reads, it gets whole parts in order and skips
    // to the latest frame: it held no queue of old frames.
    QList<QByteArray> stalledFrames;
    // Reads and parses everything again at each poll. It stops early on malformed data, so a
    // broken stream fails at once instead of after the time-out.
    QVERIFY(waitUntil(
        [&] {
            stalled.drain();
            stalledFrames = framesOf(stalled.data, port, &wellFormed);
            return !wellFormed || (!stalledFrames.isEmpty() && stalledFrames.last() == last);
        },
        20000));
    QVERIFY(wellFormed);
    // Fewer than all 40 frames means that some were skipped. The count is in the message because
    // it depends on how much the kernel had buffered.
    QVERIFY2(stalledFrames.size() < count, qPrintable(QString::number(stalledFrames.size())));
    for (qsizetype i = 1; i < stalledFrames.size(); ++i)
        QVERIFY(frameNumber(stalledFrames.at(i)) > frameNumber(stalledFrames.at(i - 1)));
}

// Gives the relay a drain time-out of 300 ms and one frame that the stalled viewer cannot swallow,
// then checks that just that viewer goes.
void RelayServerTest::stalledViewerIsDropped()
{
    const quint16 port = m_server->port();
    m_server->setDrainTimeout(std::chrono::milliseconds(300));
    StalledViewer stalled(port);
    QVERIFY(stalled.connected);
    Viewer reader(port);
    QVERIFY(waitUntil([&] { return m_server->viewerCount() == 2; }));

    // Far more than the kernel buffers between the relay and the stalled viewer hold.
    const QByteArray big = fakeFrame(12 * 1024 * 1024, 'x');
    // The push is answered before the stalled viewer is dropped; the wait for the lower viewer
    // count follows.
    QCOMPARE(exchange(port, pushRequest(*m_server, big), 10000).status, 204);
    // A viewer that takes nothing for the drain time-out is dropped.
    QVERIFY(waitUntil([&] { return m_server->viewerCount() == 1; }, 10000));

    // The viewer that reads got the frame whole, and the relay goes on.
    const QByteArray small = fakeFrame(100, 's');
    QCOMPARE(exchange(port, pushRequest(*m_server, small)).status, 204);
    const QByteArray expected = streamHead(port) + part(big) + part(small);
    QVERIFY(reader.waitFor(expected.size(), 10000));
    QVERIFY(reader.data == expected);
    QCOMPARE(m_server->viewerCount(), 1);
}

void RelayServerTest::viewerJoiningWhileAnotherStalls()
{
    const quint16 port = m_server->port();
    // Long enough that the stalled viewer is not dropped during the test, so the large frame stays
    // on its way to it.
    m_server->setDrainTimeout(std::chrono::minutes(5));
    StalledViewer stalled(port);
    QVERIFY(waitUntil([&] { return m_server->viewerCount() == 1; }));

    // A frame the stalled viewer cannot take is still on its way to it when a
    // new viewer joins: the newcomer gets that frame first, then the next.
    const QByteArray big = fakeFrame(12 * 1024 * 1024, 'x');
    QCOMPARE(exchange(port, pushRequest(*m_server, big), 10000).status, 204);
    Viewer newcomer(port);
    QVERIFY(waitUntil([&] { return m_server->viewerCount() == 2; }));

    const QByteArray next = fakeFrame(100, 'n');
    QCOMPARE(exchange(port, pushRequest(*m_server, next)).status, 204);
    // The newcomer must get the large frame from its first byte, not from wherever the sending to
    // the stalled viewer has come to.
    const QByteArray expected = streamHead(port) + part(big) + part(next);
    QVERIFY(newcomer.waitFor(expected.size(), 10000));
    QVERIFY(newcomer.data == expected);
    QCOMPARE(m_server->viewerCount(), 2);
}

// Requests that are refused for their form, each with the status that names the reason.
void RelayServerTest::badRequests_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");

    // There is no request line in this. The blank line at the end lets the relay reach its verdict
    // instead of waiting for more of the head.
    QTest::newRow("garbage") << QByteArray("\x16\x03\x01 hello\r\n\r\n") << 400;
    QTest::newRow("no Host") << QByteArray("GET / HTTP/1.1\r\n\r\n") << 400;
    // The size is judged first: with a head of normal length this Host would give 403.
    QTest::newRow("head too large") << "GET / HTTP/1.1\r\nHost: x\r\nX: " + QByteArray(17 * 1024, 'a') + "\r\n\r\n"
                                    << 431;
    // One byte more than 16 MiB (16 x 1024 x 1024 = 16777216). No body follows, so the relay has
    // to refuse on the declared length alone. That comes before the sender check too, as there is
    // no Origin line here.
    QTest::newRow("body too large") << QByteArray("POST /push HTTP/1.1\r\nHost: H\r\nContent-Length: 16777217\r\n\r\n")
                                    << 413;
    QTest::newRow("chunked") << QByteArray("POST /push HTTP/1.1\r\nHost: H\r\nTransfer-Encoding: chunked\r\n\r\n")
                             << 501;
}

void RelayServerTest::badRequests()
{
    QFETCH(QByteArray, request);
    const quint16 port = m_server->port();
    // Just the rows with the stand-alone letter H as their host get a valid one; the others are
    // sent as written.
    request.replace("Host: H", "Host: 127.0.0.1:" + QByteArray::number(port));
    const Response response = exchange(port, request);
    QTEST(response.status, "status");
    QVERIFY(response.closed);
    // The server goes on serving.
    QCOMPARE(exchange(port, get(port, m_server->pagePath().toLatin1())).status, 200);
}

// Leaves a connection alone at three points: before the first byte, inside the head, and inside a
// body of which 3 of the 10 promised bytes were sent.
void RelayServerTest::idleConnectionIsClosed()
{
    m_server->setIdleTimeout(std::chrono::milliseconds(300));
    const quint16 port = m_server->port();
    for (const QByteArray &partial :
        { QByteArray(), QByteArray("GET / HTTP/1.1\r\n"), pushHead(*m_server, 10) + fakeFrame(3, 'x') }) {
        QElapsedTimer timer;
        timer.start();
        const Response response = exchange(port, partial, 3000);
        QVERIFY(response.closed);
        // A status of 0 means that the connection was closed without any answer.
        QCOMPARE(response.status, 0);
        // The time-out is 300 ms; the lower bound leaves 50 ms for timers that fire a little
        // early. It shows that the close came from waiting and not from a refusal.
        QVERIFY(timer.elapsed() >= 250);
    }
    QVERIFY(m_server->latestFrame().isEmpty());
}

void RelayServerTest::requestDeadline_data()
{
    QTest::addColumn<QByteArray>("start"); // then one byte after another
    // The head is never finished: every further byte makes the value of this header longer.
    QTest::newRow("head") << QByteArray("GET /frame HTTP/1.1\r\nX-Slow: ");
    // Replaced in the test by a real push head, which needs the running server, with a body of
    // 100000 bytes announced.
    QTest::newRow("body") << QByteArray("PUSH 100000");
}

void RelayServerTest::requestDeadline()
{
    QFETCH(QByteArray, start);
    const quint16 port = m_server->port();
    if (start == "PUSH 100000")
        start = pushHead(*m_server, 100000);
    // Bytes keep coming, far more often than the idle time-out: only the
    // deadline of the whole request ends it.
    m_server->setIdleTimeout(std::chrono::seconds(10));
    // Half a second against an idle time-out of 10 seconds. As the wait below ends after 8
    // seconds, a close within it cannot be due to the idle time-out.
    m_server->setRequestDeadline(std::chrono::milliseconds(500));
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(socket.waitForConnected(5000));
    QElapsedTimer timer;
    timer.start();
    socket.write(start);
    QTimer trickle;
    // One byte every 50 ms keeps the connection from ever being idle. At that pace the announced
    // body would take well over an hour, so the upload cannot finish first.
    QObject::connect(&trickle, &QTimer::timeout, &socket, [&] { socket.write("x"); });
    trickle.start(50);
    QVERIFY(waitUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, 8000));
    QVERIFY(timer.elapsed() >= 450);
    // The relay closes without an answer, as it does for an idle connection.
    QCOMPARE(socket.readAll(), QByteArray());
    // The unfinished body must have given its place back.
    QCOMPARE(m_server->uploadCount(), 0);
    QVERIFY(m_server->latestFrame().isEmpty());
}

void RelayServerTest::uploadLimits()
{
    const quint16 port = m_server->port();
    // At most two bodies in progress, with 1000 bytes between them. The steps below run into each
    // of the two limits separately.
    m_server->setUploadLimits(2, 1000);
    auto head = [this](qsizetype length) { return pushHead(*m_server, length); };
    const QByteArray a = fakeFrame(600, 'a');
    const QByteArray c = fakeFrame(300, 'c');

    // A takes 600 of the 1000 bytes and one of the two places.
    QTcpSocket first;
    first.connectToHost(QHostAddress::LocalHost, port);
    // Announces 600 bytes but sends 100. The full 600 count against the limit from the start,
    // otherwise the next upload would be let in.
    first.write(head(a.size()) + a.first(100));
    QVERIFY(waitUntil([&] { return m_server->uploadCount() == 1; }));
    // 600 more would pass the bytes allowed: refused as soon as the head is
    // in. (A small body that arrives with its head is complete at once and
    // takes no place.)
    Response refused = exchange(port, head(600));
    QCOMPARE(refused.status, 503);
    // Tells the client that the refusal is temporary and when to try again.
    QVERIFY(refused.headers.contains({ "Retry-After", "1" }));

    // C fits and takes the second place; then no third body is taken.
    QTcpSocket third;
    third.connectToHost(QHostAddress::LocalHost, port);
    // 600 and 300 make 900, within the 1000 allowed.
    third.write(head(c.size()));
    QVERIFY(waitUntil([&] { return m_server->uploadCount() == 2; }));
    // Another 10 bytes would make 910 and still fit, so this refusal comes from the number of
    // uploads and not from their size.
    QCOMPARE(exchange(port, head(10)).status, 503);
    QVERIFY(m_server->latestFrame().isEmpty());

    // Bodies that arrive whole give their share back.
    QByteArray answer;
    third.write(c);
    QVERIFY(waitUntil([&] {
        answer += third.readAll();
        return third.state() == QAbstractSocket::UnconnectedState;
    }));
    QVERIFY(answer.startsWith("HTTP/1.1 204 "));
    QCOMPARE(m_server->latestFrame(), c);
    // The first upload began before the other but finishes after it, and becomes the latest frame:
    // the order of completion decides.
    first.write(a.sliced(100));
    QVERIFY(waitUntil([&] { return first.state() == QAbstractSocket::UnconnectedState; }));
    QCOMPARE(m_server->latestFrame(), a);
    QCOMPARE(m_server->uploadCount(), 0);
    // Exactly the number of bytes allowed, so the limit itself is still inside the range.
    const QByteArray whole = fakeFrame(1000, 'e');
    QCOMPARE(exchange(port, pushRequest(*m_server, whole)).status, 204);
    QCOMPARE(m_server->latestFrame(), whole);
}

void RelayServerTest::preferredPortFirst()
{
    const quint16 port = freePort();
    RelayServer server;
    // The other candidate must not be chosen while the preferred port is free.
    server.setPortCandidates(port, [] { return QList<quint16>{ 1 }; });
    QVERIFY(start(server));
    QCOMPARE(server.port(), port);
    QCOMPARE(server.origin(), QStringLiteral("http://127.0.0.1:%1").arg(port));
}

void RelayServerTest::portFallback()
{
    // Every candidate taken: the first, then the ten others.
    std::vector<std::unique_ptr<QTcpServer>> taken;
    QList<quint16> ports;
    for (int i = 0; i < 11; ++i) {
        // The servers stay in the vector and keep listening, so their ports remain taken until the
        // test ends.
        taken.push_back(std::make_unique<QTcpServer>());
        QVERIFY(taken.back()->listen(QHostAddress::LocalHost, 0));
        ports.append(taken.back()->serverPort());
    }
    RelayServer server;
    int asked = 0;
    // Counts the calls: the list of other ports is to be asked for once, after the first port has
    // failed.
    server.setPortCandidates(ports.first(), [&] {
        ++asked;
        return ports.mid(1);
    });
    server.setPageProvider([] { return QByteArray("page"); });
    QVERIFY(start(server));
    QCOMPARE(asked, 1);
    QVERIFY(server.port() != 0);
    // With all eleven taken, the system chose the port. The request below shows that the relay
    // works there like anywhere else.
    QVERIFY(!ports.contains(server.port()));
    QCOMPARE(exchange(server.port(), get(server.port(), server.pagePath().toLatin1())).body, QByteArray("page"));

    // A free candidate later in the list is taken before asking the system.
    const quint16 spare = freePort();
    RelayServer second;
    // The first port and the next candidate are taken, so the third try succeeds and the last
    // entry is not needed.
    second.setPortCandidates(ports.first(), [&] { return QList<quint16>{ ports.at(1), spare, ports.at(2) }; });
    QVERIFY(start(second));
    QCOMPARE(second.port(), spare);
}

void RelayServerTest::defaultPortIs8700()
{
    QTcpServer probe;
    // Another program on the port would make the relay fall back, which says nothing about its
    // default.
    if (!probe.listen(QHostAddress::LocalHost, RelayServer::PreferredPort))
        QSKIP("port 8700 is in use by another program");
    // The probe has to let go of the port before the relay can have it.
    probe.close();
    RelayServer server;
    QVERIFY(start(server));
    // When the relay ended up elsewhere, this finds out why. If the port cannot be opened now,
    // another program took it in between and the test is skipped; if it can, the relay passed over
    // a free port and the comparison below fails.
    if (server.port() != RelayServer::PreferredPort
        && !probe.listen(QHostAddress::LocalHost, RelayServer::PreferredPort))
        QSKIP("port 8700 was taken by another program meanwhile");
    QCOMPARE(server.port(), RelayServer::PreferredPort);
}

// The draw is random, so this checks one draw: ten ports, with both ends of the range included.
// Repeated numbers are not looked for.
void RelayServerTest::randomPortsRange()
{
    const QList<quint16> ports = RelayServer::randomPorts();
    QCOMPARE(ports.size(), 10);
    for (quint16 port : ports)
        QVERIFY(port >= 8700 && port <= 8899);
}

void RelayServerTest::restartAndCloseNow()
{
    const quint16 first = m_server->port();
    Viewer viewer(first);
    QVERIFY(waitUntil([&] { return m_server->viewerCount() == 1; }));

    // A repeated start closes the running server and its viewers first.
    const quint16 next = freePort();
    // New candidates do not move a running server; they count from the next start.
    m_server->setPortCandidates(next, [] { return QList<quint16>{}; });
    QVERIFY(start(*m_server));
    QCOMPARE(m_server->port(), next);
    QVERIFY(waitUntil([&] { return viewer.socket.state() == QAbstractSocket::UnconnectedState; }, 2000));
    QCOMPARE(m_server->viewerCount(), 0);
    QTcpSocket refused;
    refused.connectToHost(QHostAddress::LocalHost, first);
    // Nothing listens on the old port any more, so the system refuses the connection.
    QVERIFY(!refused.waitForConnected(1000));

    Viewer second(next);
    QVERIFY(waitUntil([&] { return m_server->viewerCount() == 1; }));
    m_server->closeNow();
    // Checked without letting the event loop run: listening has to end inside the call itself. The
    // viewer notices a little later.
    QVERIFY(!m_server->isListening());
    QVERIFY(waitUntil([&] { return second.socket.state() == QAbstractSocket::UnconnectedState; }, 2000));
}

// Lets an independent reader judge the stream: ffmpeg takes /stream as Motion-JPEG and writes
// three pictures as raw grey bytes, one per pixel, to its output.
void RelayServerTest::ffmpegDecodesTheStream()
{
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty())
        QSKIP("ffmpeg is not installed");
    const quint16 port = m_server->port();
    const int width = 320;
    const int height = 180;
    QList<QByteArray> frames;
    // Three greys 80 steps apart. With a tolerance of 8 around each, a decoded picture can match
    // no more than one of them. These have to be real JPEG images, since ffmpeg decodes them.
    for (int shade : { 40, 120, 200 }) {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(QColor(shade, shade, shade));
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(image.save(&buffer, "JPEG", 80));
        frames.append(buffer.data());
    }

    QProcess process;
    process.start(ffmpeg,
        { QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-f"),
            QStringLiteral("mpjpeg"), QStringLiteral("-i"), QStringLiteral("http://127.0.0.1:%1/stream").arg(port),
            QStringLiteral("-frames:v"), QStringLiteral("3"), QStringLiteral("-f"), QStringLiteral("rawvideo"),
            QStringLiteral("-pix_fmt"), QStringLiteral("gray"), QStringLiteral("-") });
    QVERIFY(process.waitForStarted());
    // Frames keep coming, as from the page, until ffmpeg has what it asked for.
    int sent = 0;
    QByteArray output;
    const bool finished = waitUntil(
        [&] {
            // The output is read while ffmpeg runs, so that a full pipe cannot hold it up.
            output += process.readAllStandardOutput();
            if (process.state() == QProcess::NotRunning)
                return true;
            // Pushes nothing until ffmpeg has connected, then goes round the three shades. The
            // push is itself an exchange that waits, nested inside this condition.
            if (m_server->viewerCount() > 0)
                exchange(port, pushRequest(*m_server, frames.at(sent++ % 3)));
            // Spaces the frames out and lets the event loop run between two polls.
            QTest::qWait(30);
            return false;
        },
        30000);
    output += process.readAllStandardOutput();
    QVERIFY2(finished, "ffmpeg did not finish");
    QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
    // One byte per pixel: 3 x 320 x 180 = 172800.
    QCOMPARE(output.size(), qsizetype(3) * width * height);
    // Each decoded picture is one of the pushed shades.
    for (int i = 0; i < 3; ++i) {
        // The middle pixel of picture i, at row 90 and column 160. Any of the three shades is
        // accepted, as the frame with which ffmpeg starts is not fixed.
        const int shade = quint8(output.at(i * width * height + width * 90 + 160));
        QVERIFY2(
            qAbs(shade - 40) < 8 || qAbs(shade - 120) < 8 || qAbs(shade - 200) < 8, qPrintable(QString::number(shade)));
    }
    QVERIFY(sent >= 3);
}

// The page's frames over one WebSocket: each one is relayed and answered with
// a receipt that tells the relay's audience; a new or departed viewer is
// announced at once.
void RelayServerTest::webSocketPush()
{
    const quint16 port = m_server->port();
    // Watches from before the page's socket exists, so that its arrival cannot be missed.
    QSignalSpy opened(m_server.get(), &RelayServer::pusherAdded);
    Pusher pusher(*m_server);
    QVERIFY(pusher.waitForReceipt(QStringLiteral("{\"taken\":0,\"viewers\":0}")));
    QCOMPARE(opened.count(), 1);

    Viewer viewer(port);
    // No frame was sent in between: the viewer's arrival alone causes this receipt.
    QVERIFY(pusher.waitForReceipt(QStringLiteral("{\"taken\":0,\"viewers\":1}")));
    // A frame larger than one WebSocket frame arrives in fragments.
    pusher.socket.setOutgoingFrameSize(4096);
    // At 4096 bytes per WebSocket frame this message travels in 25 fragments, and has to leave the
    // relay as a single part.
    const QByteArray first = fakeFrame(100 * 1024, '1');
    const QByteArray second = fakeFrame(300, '2');
    pusher.socket.sendBinaryMessage(first);
    QVERIFY(pusher.waitForReceipt(QStringLiteral("{\"taken\":1,\"viewers\":1}")));
    pusher.socket.ping("are you there");
    // Created after the ping was sent, which loses nothing: the reply is read by the event loop,
    // and that runs again in the waits below.
    QSignalSpy pong(&pusher.socket, &QWebSocket::pong);
    pusher.socket.sendBinaryMessage(second);
    QVERIFY(pusher.waitForReceipt(QStringLiteral("{\"taken\":2,\"viewers\":1}")));
    QVERIFY(waitUntil([&] { return pong.count() == 1; }));
    // The signal's second argument is the payload, which the relay has to send back unchanged.
    QCOMPARE(pong.at(0).at(1).toByteArray(), QByteArray("are you there"));
    const QByteArray expected = streamHead(port) + part(first) + part(second);
    QVERIFY(viewer.waitFor(expected.size()));
    QCOMPARE(viewer.data, expected);
    QCOMPARE(m_server->latestFrame(), second);

    viewer.socket.abort();
    // The number of frames taken stays at 2; just the audience has changed.
    QVERIFY(pusher.waitForReceipt(QStringLiteral("{\"taken\":2,\"viewers\":0}")));

    // The page closes: the relay answers the close and lets go.
    QSignalSpy closed(&pusher.socket, &QWebSocket::disconnected);
    pusher.socket.close();
    QVERIFY(waitUntil([&] { return closed.count() == 1; }));
    QCOMPARE(pusher.socket.closeCode(), QWebSocketProtocol::CloseCodeNormal);
    // The viewer is gone by now as well, so no connection may be left.
    QVERIFY(waitUntil([&] { return m_server->connectionCount() == 0; }));
}

void RelayServerTest::webSocketHandshake_data()
{
    QTest::addColumn<QByteArray>("headers");
    QTest::addColumn<int>("status");

    const QByteArray origin = "Origin: ORIGIN\r\n";
    // The rows that change one detail work on a copy of the good headers, because replace() alters
    // the array it is called on.
    QTest::newRow("the page") << origin + GoodUpgrade << 101;
    // The protocol name is matched without regard to case, and the upgrade word may stand among
    // others in the Connection list.
    QTest::newRow("upgrade tokens in a list, other case") << origin
            + "Upgrade: WebSocket\r\nConnection: keep-alive, upgrade\r\n"
              "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"
                                                          << 101;
    // A browser sends an Origin with every WebSocket handshake, so one without it does not come
    // from the page.
    QTest::newRow("no origin (a local program)") << GoodUpgrade << 403;
    QTest::newRow("another site") << "Origin: https://evil.example\r\n" + GoodUpgrade << 403;
    // An unsupported version has a status of its own, 426, unlike the malformed handshakes below,
    // which get 400.
    QTest::newRow("another version") << origin + QByteArray(GoodUpgrade).replace("Version: 13", "Version: 8") << 426;
    QTest::newRow("a key of the wrong length")
        << origin + QByteArray(GoodUpgrade).replace("dGhlIHNhbXBsZSBub25jZQ==", "c2hvcnQ=") << 400;
    QTest::newRow("no Connection: upgrade")
        << origin + QByteArray(GoodUpgrade).replace("Connection: Upgrade", "Connection: keep-alive") << 400;
    QTest::newRow("another protocol") << origin + QByteArray(GoodUpgrade).replace("Upgrade: websocket", "Upgrade: h2c")
                                      << 400;
}

void RelayServerTest::webSocketHandshake()
{
    QFETCH(QByteArray, headers);
    QFETCH(int, status);
    headers.replace("ORIGIN", originOf(m_server->port()));
    QTcpSocket socket;
    QByteArray received;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { received += socket.readAll(); });
    socket.connectToHost(QHostAddress::LocalHost, m_server->port());
    socket.write(upgradeRequest(*m_server, headers));
    // Waits for the end of the head and not for a close, since an accepted socket stays open.
    QVERIFY(waitUntil([&] { return received.contains("\r\n\r\n"); }));
    const Response response = parseResponse(received, false);
    QTEST(response.status, "status");
    if (status == 101) {
        QVERIFY(response.headers.contains({ "Upgrade", "websocket" }));
        QVERIFY(response.headers.contains({ "Connection", "Upgrade" }));
        // The example of RFC 6455, 1.3.
        QVERIFY(response.headers.contains({ "Sec-WebSocket-Accept", "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=" }));
        // After the handshake the connection goes on as the page's socket and is still counted.
        QCOMPARE(m_server->connectionCount(), 1);
    } else {
        QVERIFY(waitUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; }));
    }
}

// What the page's socket may carry: JPEG frames, fragmented or not, with
// control frames between the fragments. Anything else closes it with the
// code that says why, and relays nothing.
void RelayServerTest::webSocketMessages_data()
{
    QTest::addColumn<QByteArray>("frames");
    QTest::addColumn<int>("closeCode"); // 0: stays open
    QTest::addColumn<QByteArray>("relayed");

    // With 500 bytes the frame needs the two-byte length form of clientFrame.
    const QByteArray jpeg = fakeFrame(500, 'j');
    const QByteArray notJpeg = QByteArray(500, 'n');
    QTest::newRow("a frame") << clientFrame(0x82, jpeg) << 0 << jpeg;
    // A binary message begun without the final flag (0x02), a whole ping (0x89), and the final
    // continuation (0x80). The 200 and 300 bytes must be joined again without the ping's payload
    // between them.
    QTest::newRow("in fragments, a ping between")
        << clientFrame(0x02, jpeg.first(200)) + clientFrame(0x89, "p") + clientFrame(0x80, jpeg.sliced(200)) << 0
        << jpeg;
    // The codes fall into three groups: 1003 for content that is not wanted here, 1002 for a
    // breach of the protocol, and 1009 for a message that is too big.
    QTest::newRow("not a JPEG") << clientFrame(0x82, notJpeg) << 1003 << QByteArray();
    QTest::newRow("text") << clientFrame(0x81, "hello") << 1003 << QByteArray();
    QTest::newRow("unmasked") << clientFrame(0x82, jpeg, false) << 1002 << QByteArray();
    // 0xC2 is 0x82 with the bit 0x40 added. Reserved bits have a meaning only when an extension
    // was agreed on.
    QTest::newRow("reserved bit") << clientFrame(0xC2, jpeg) << 1002 << QByteArray();
    QTest::newRow("unknown opcode") << clientFrame(0x83, jpeg) << 1002 << QByteArray();
    QTest::newRow("continuation first") << clientFrame(0x80, jpeg) << 1002 << QByteArray();
    // 0x09 is a ping without the final flag, and control frames may not be split.
    QTest::newRow("fragmented ping") << clientFrame(0x09, "p") << 1002 << QByteArray();
    QTest::newRow("too big") << clientFrame(0x82, fakeFrame(5000, 'b')) << 1009 << QByteArray();
    // Either fragment alone is below the limit of 4096 bytes that the test sets. It is the sum of
    // 6000 that has to be refused.
    QTest::newRow("too big in fragments")
        << clientFrame(0x02, fakeFrame(3000, 'b')) + clientFrame(0x80, fakeFrame(3000, 'b')) << 1009 << QByteArray();
    // The two bytes are the code 1000, high byte first (3 x 256 + 232). The relay answers a normal
    // close with the same code.
    QTest::newRow("close") << clientFrame(0x88, QByteArray("\x03\xe8", 2)) << 1000 << QByteArray();
}

void RelayServerTest::webSocketMessages()
{
    QFETCH(QByteArray, frames);
    QFETCH(int, closeCode);
    QFETCH(QByteArray, relayed);
    // Lowers the size of a body to 4096 bytes, so that messages of a few thousand bytes are
    // already too big. The limit for the head stays at its default.
    m_server->setRequestLimits(velmora::HttpRequestReader::DefaultMaxHeadSize, 4096);
    QTcpSocket socket;
    QByteArray received;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { received += socket.readAll(); });
    socket.connectToHost(QHostAddress::LocalHost, m_server->port());
    socket.write(upgradeRequest(*m_server, "Origin: " + originOf(m_server->port()) + "\r\n" + GoodUpgrade));
    QVERIFY(waitUntil([&] { return received.contains("\r\n\r\n"); }));
    received.remove(0, received.indexOf("\r\n\r\n") + 4);
    // The relay's text frame as bytes: 0x81 for a whole text message, then the length, without a
    // mask as servers send it. One length byte is enough: the receipt with two single digits has
    // 23 characters.
    const auto receipt = [](const QByteArray &text) { return "\x81" + QByteArray(1, char(text.size())) + text; };
    const QByteArray opened = receipt("{\"taken\":0,\"viewers\":0}");
    QVERIFY(waitUntil([&] { return received.startsWith(opened); }));
    // Takes the opening receipt away, so that what remains was caused by the row's own frames.
    received.remove(0, opened.size());

    socket.write(frames);
    if (closeCode == 0) {
        // Compares the end only, because the answer to a ping may come before the receipt.
        QVERIFY(waitUntil([&] { return received.endsWith(receipt("{\"taken\":1,\"viewers\":0}")); }));
        QCOMPARE(m_server->latestFrame(), relayed);
        QCOMPARE(socket.state(), QAbstractSocket::ConnectedState);
        return;
    }
    // A close frame with the code, then the end of the connection.
    QVERIFY(waitUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; }));
    // 0x88 is a close frame and 2 the length of its payload, which is the code with its high byte
    // first: 1003 is sent as 88 02 03 EB.
    const QByteArray close = QByteArray("\x88\x02", 2) + char(closeCode >> 8) + char(closeCode & 0xFF);
    QVERIFY2(received.endsWith(close), received.toHex().constData());
    QVERIFY(m_server->latestFrame().isEmpty());
}

// Raw pictures on the page's socket: each well-formed one reaches the viewers
// as a JPEG image of its size and colour (chroma in its place, video-range
// samples stretched to JPEG's full range); any other is dropped and answered,
// and the socket stays open; one larger than any frame closes it.
void RelayServerTest::rawFrames_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QColor>("colour"); // invalid: nothing is relayed
    QTest::addColumn<int>("closeCode"); // 0: stays open

    using Format = RawFrame::Format;
    const QSize size(64, 48);
    // By the formulas below, Y 128, Cb 64 and Cr 192 give red 128 + 89.7 = 218, green 128 + 22 -
    // 45.7 = 104 and blue 128 - 113.4 = 15. The two chroma values differ, so swapping their planes
    // would exchange red and blue and be noticed.
    const QByteArray good = rawFrame(Format::I420, size, true, 128, 64, 192);
    // Y'CbCr to RGB as JPEG means it: R = Y + 1.402 (Cr - 128), G = Y - 0.344 (Cb - 128) - 0.714 (Cr - 128),
    // B = Y + 1.772 (Cb - 128).
    QTest::newRow("I420, full range") << good << size << QColor(218, 104, 15) << 0;
    // Video range: Y 150 is 156, Cb 80 is 73 and Cr 176 is 183 in the full range.
    QTest::newRow("NV12, video range, odd size")
        << rawFrame(Format::NV12, QSize(33, 17), false, 150, 80, 176) << QSize(33, 17) << QColor(233, 136, 59) << 0;

    // A picture of 64 by 48 has 3072 luma and 2 x 768 chroma samples, 4608 bytes after the header.
    // One fewer, or one more in the next row, has to be rejected.
    QTest::newRow("a byte short") << good.chopped(1) << size << QColor() << 0;
    QTest::newRow("a byte too many") << good + 'x' << size << QColor() << 0;
    // Overwrites bytes inside a good message, here and in the next row, so the length stays right
    // and the changed header field is the one reason to drop it.
    QTest::newRow("unknown format") << QByteArray(good).replace(4, 4, "RGBA") << size << QColor() << 0;
    QTest::newRow("unknown flag") << QByteArray(good).replace(12, 1, "\x02") << size << QColor() << 0;
    QTest::newRow("header only") << good.first(RawFrame::HeaderSize) << size << QColor() << 0;
    QTest::newRow("no height") << rawFrame(Format::I420, QSize(16, 0), true, 1, 2, 3) << size << QColor() << 0;
    // Two pixels over the limit in one direction, with all the samples such a picture needs. The
    // message is complete and small, so its dimensions alone are at fault; the next row does the
    // same for the height.
    QTest::newRow("wider than allowed") << rawFrame(Format::I420, QSize(1922, 2), true, 1, 2, 3) << size << QColor()
                                        << 0;
    QTest::newRow("taller than allowed") << rawFrame(Format::I420, QSize(2, 1082), true, 1, 2, 3) << size << QColor()
                                         << 0;
    // One byte more than the largest picture allowed. A surplus byte on a small picture merely
    // gets it dropped, but this passes the size of any message and closes the socket.
    QTest::newRow("larger than any frame")
        << rawFrame(Format::I420, QSize(1920, 1080), true, 1, 2, 3) + 'x' << size << QColor() << 1009;
}

void RelayServerTest::rawFrames()
{
    QFETCH(QByteArray, message);
    QFETCH(QSize, size);
    QFETCH(QColor, colour);
    QFETCH(int, closeCode);
    const quint16 port = m_server->port();
    // The viewer comes before the page's socket, so the first receipt already tells of one viewer.
    Viewer viewer(port);
    QVERIFY(waitUntil([&] { return m_server->viewerCount() == 1; }));
    Pusher pusher(*m_server);
    QVERIFY(pusher.waitForReceipt(QStringLiteral("{\"taken\":0,\"viewers\":1}")));
    QSignalSpy closed(&pusher.socket, &QWebSocket::disconnected);

    pusher.socket.sendBinaryMessage(message);
    if (closeCode != 0) {
        QVERIFY(waitUntil([&] { return closed.count() == 1; }));
        QCOMPARE(int(pusher.socket.closeCode()), closeCode);
        QVERIFY(m_server->latestFrame().isEmpty());
        return;
    }
    // A dropped picture is counted as taken too. The receipt answers the message and does not say
    // that anything was relayed.
    QVERIFY(pusher.waitForReceipt(QStringLiteral("{\"taken\":1,\"viewers\":1}")));
    QCOMPARE(pusher.socket.state(), QAbstractSocket::ConnectedState);
    // An invalid colour marks the rows in which nothing may reach the store or the viewer.
    if (!colour.isValid()) {
        QVERIFY(m_server->latestFrame().isEmpty());
        QCOMPARE(viewer.data, streamHead(port));
        return;
    }
    bool wellFormed = false;
    // Polls until the viewer holds one complete part, since encoding and sending take place
    // outside this call.
    QVERIFY(waitUntil([&] { return framesOf(viewer.data, port, &wellFormed).size() == 1; }));
    QVERIFY(wellFormed);
    // The viewer has to receive the very bytes that the server keeps as its latest frame.
    QCOMPARE(framesOf(viewer.data, port, &wellFormed).constFirst(), m_server->latestFrame());
    const QImage image = QImage::fromData(m_server->latestFrame(), "JPEG");
    QCOMPARE(image.size(), size);
    const QColor centre = image.pixelColor(size.width() / 2, size.height() / 2);
    // Rounding in the colour conversion and the losses of JPEG move the values a little; four
    // steps are allowed for each of the three colours.
    const auto near = [](int a, int b) { return qAbs(a - b) <= 4; };
    QVERIFY2(
        near(centre.red(), colour.red()) && near(centre.green(), colour.green()) && near(centre.blue(), colour.blue()),
        qPrintable(centre.name() + QStringLiteral(" for ") + colour.name()));
}

// A raw frame still being encoded when a later JPEG frame has gone out (the
// page captions its last frame that way) is not relayed after it.
void RelayServerTest::rawFrameNeverOvertakesANewerOne()
{
    const quint16 port = m_server->port();
    Viewer viewer(port);
    QVERIFY(waitUntil([&] { return m_server->viewerCount() == 1; }));
    Pusher pusher(*m_server);
    QVERIFY(pusher.waitForReceipt(QStringLiteral("{\"taken\":0,\"viewers\":1}")));
    const QByteArray captioned = fakeFrame(1000, 'c');
    // Sent first, but it has to be encoded before it can go out. The JPEG frame that follows at
    // once needs no such work.
    pusher.socket.sendBinaryMessage(rawFrame(RawFrame::Format::I420, QSize(64, 48), true, 100, 128, 128));
    pusher.socket.sendBinaryMessage(captioned);
    // Both messages are answered, whether or not the raw picture was relayed.
    QVERIFY(pusher.waitForReceipt(QStringLiteral("{\"taken\":2,\"viewers\":1}")));
    QCOMPARE(m_server->latestFrame(), captioned);
    bool wellFormed = false;
    QVERIFY(viewer.waitFor(streamHead(port).size() + part(captioned).size()));
    // The raw picture may have gone out before the captioned frame or not at all, so the test
    // looks at the last frame and not at the number of them.
    QVERIFY(framesOf(viewer.data, port, &wellFormed).constLast() == captioned);
    QVERIFY(wellFormed);
}

// The page reports a stream that ended; the viewer page learns it on /events.
void RelayServerTest::streamState()
{
    const quint16 port = m_server->port();
    // A state as the page posts it; ORIGIN stands for the page's origin.
    auto post = [&](const QByteArray &body, QByteArray origin = "ORIGIN") {
        origin.replace("ORIGIN", originOf(port));
        // An empty origin leaves the whole line out, which is different from sending an empty
        // Origin header.
        const QByteArray originLine = origin.isEmpty() ? QByteArray() : "Origin: " + origin + "\r\n";
        return exchange(port,
            "POST " + m_server->pagePath().toLatin1() + "/state HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port)
                + "\r\n" + originLine + "Content-Type: text/plain\r\nContent-Length: " + QByteArray::number(body.size())
                + "\r\n\r\n" + body)
            .status;
    };
    QTcpSocket watcher;
    QByteArray events;
    QObject::connect(&watcher, &QTcpSocket::readyRead, [&] { events += watcher.readAll(); });
    watcher.connectToHost(QHostAddress::LocalHost, port);
    watcher.write(get(port, "/events"));
    // A new listener is told the current state at once, together with how long to wait before it
    // reconnects, in milliseconds.
    QVERIFY(waitUntil([&] { return events.endsWith("\r\n\r\nretry: 500\ndata: live\n\n"); }));
    const Response head = parseResponse(events, false);
    QCOMPARE(head.status, 200);
    const HeaderList eventHeaders{ { "Content-Type", "text/event-stream" }, { "Cache-Control", "no-cache" },
        { "Connection", "keep-alive" } };
    QCOMPARE(head.headers, commonHeaders(port) + eventHeaders);

    // Only the page may say so.
    QCOMPARE(post("ended", {}), 403);
    QCOMPARE(post("ended", "https://evil.example"), 403);
    // The sender is right here but the word is unknown, so this is 400 and not 403.
    QCOMPARE(post("dead"), 400);
    QVERIFY(!m_server->streamEnded());

    // Set up after the refused posts, so it counts the changes from here on.
    QSignalSpy changed(m_server.get(), &RelayServer::streamEndedChanged);
    QCOMPARE(post("ended"), 204);
    QVERIFY(m_server->streamEnded());
    QVERIFY(waitUntil([&] { return events.endsWith("data: live\n\ndata: ended\n\n"); }));
    QCOMPARE(post("ended"), 204); // said once
    // Repeating the same state is accepted, but must not be signalled a second time.
    QCOMPARE(changed.count(), 1);

    // A viewer page that opens now learns it at once.
    const Response late = exchange(port, get(port, "/events"), 500);
    // The connection to /events does not end by itself, so the exchange above stops after its 500
    // ms and gives back what had arrived by then.
    QVERIFY(late.body.endsWith("data: ended\n\n"));

    // An ended stream can come back: viewers that are still listening get the new state over the
    // same connection.
    QCOMPARE(post("live"), 204);
    QVERIFY(waitUntil([&] { return events.endsWith("data: ended\n\ndata: live\n\n"); }));
    QVERIFY(!m_server->streamEnded());
}

// A flood of connections is cut off at the limit, at once; the page's frame
// socket and the viewers already there go on. Viewers have a limit of their own.
void RelayServerTest::connectionLimits()
{
    const quint16 port = m_server->port();
    // Keeps the silent sockets opened below from being closed for idleness while they are being
    // counted.
    m_server->setIdleTimeout(std::chrono::minutes(1));
    // Six connections in all, of which two may be viewers.
    m_server->setConnectionLimits(6, 2);
    QCOMPARE(m_server->maxConnections(), 6);
    Pusher pusher(*m_server);
    QVERIFY(pusher.waitForReceipt(QStringLiteral("{\"taken\":0,\"viewers\":0}")));
    Viewer viewer(port);
    QVERIFY(waitUntil([&] { return m_server->viewerCount() == 1; }));

    std::vector<std::unique_ptr<QTcpSocket>> idle;
    // With the page's socket and one viewer, these four silent ones fill all six places.
    for (int i = 0; i < 4; ++i) {
        idle.push_back(std::make_unique<QTcpSocket>());
        idle.back()->connectToHost(QHostAddress::LocalHost, port);
    }
    QVERIFY(waitUntil([&] { return m_server->connectionCount() == 6; }));
    for (int i = 0; i < 3; ++i) {
        QTcpSocket extra;
        extra.connectToHost(QHostAddress::LocalHost, port);
        // The connection is established by the kernel first, then closed by the relay; the idle
        // time-out of a minute cannot be the cause within 5 seconds.
        QVERIFY(waitUntil([&] { return extra.state() == QAbstractSocket::UnconnectedState; }, 5000));
    }
    QCOMPARE(m_server->connectionCount(), 6);

    const QByteArray frame = fakeFrame(2000, 'f');
    pusher.socket.sendBinaryMessage(frame);
    QVERIFY(viewer.waitFor(streamHead(port).size() + part(frame).size()));
    QCOMPARE(m_server->latestFrame(), frame);

    // Room again: a second viewer; a third is refused.
    idle.clear();
    // The page's socket and the first viewer are left.
    QVERIFY(waitUntil([&] { return m_server->connectionCount() == 2; }));
    Viewer second(port);
    QVERIFY(waitUntil([&] { return m_server->viewerCount() == 2; }));
    const Response third = exchange(port, get(port, "/stream"));
    // This would be the fourth connection of six, so the refusal comes from the limit of two
    // viewers. Unlike a connection too many, it gets an answer with a status.
    QCOMPARE(third.status, 503);
    QCOMPARE(m_server->viewerCount(), 2);
}

// Out of descriptors, accepting fails; once descriptors are free again the
// relay answers again.
void RelayServerTest::acceptErrorsPassOver()
{
    const quint16 port = m_server->port();
    // After a failed accept the relay waits this long before it tries again; 50 ms keeps the test
    // short.
    m_server->setAcceptRetryDelay(std::chrono::milliseconds(50));
    velmora::test::LogCapture log;
    // The lowest free descriptor and the two after it must be free: a client,
    // the relay's side of it, and a second client; then none is left. (The
    // sockets of earlier tests are gone first, so no lower one frees up.)
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // dup() returns the lowest number that is free, which is what the next socket opened will get.
    const int lowest = ::dup(0);
    ::close(lowest);
    // Asking for the flags of a descriptor that is not open fails with -1, so any other result
    // means that the number is in use.
    if (::fcntl(lowest + 1, F_GETFD) != -1 || ::fcntl(lowest + 2, F_GETFD) != -1)
        QSKIP("the descriptors after the lowest free one are taken");
    rlimit saved{};
    QVERIFY(::getrlimit(RLIMIT_NOFILE, &saved) == 0);
    rlimit tight = saved;
    // The limit is one above the highest number allowed. If the lowest free one is 20, a limit of
    // 23 leaves 20, 21 and 22. Only the soft limit is lowered, so the old value can be set again
    // without special rights.
    tight.rlim_cur = rlim_t(lowest + 3);
    QVERIFY(::setrlimit(RLIMIT_NOFILE, &tight) == 0);
    // Plain sockets, because each must use exactly one descriptor. The connect succeeds before the
    // relay accepts, since the kernel keeps the connection in its queue meanwhile.
    const auto connectClient = [port] {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 ? fd : -1;
    };
    const int first = connectClient();
    QVERIFY(first >= 0);
    // The relay has to take its descriptor before the second client opens one; otherwise the two
    // would compete for the last numbers.
    QVERIFY(waitUntil([&] { return m_server->connectionCount() == 1; }));
    const int second = connectClient();
    // The client is connected as far as it can tell, but it waits in the kernel's queue with no
    // descriptor left for the relay's side.
    QVERIFY(second >= 0);
    // The relay cannot take the second client in: its accept fails.
    QVERIFY(waitUntil(
        [&] { return !log.linesStartingWith(QStringLiteral("velmora.relay: Cannot accept connections")).isEmpty(); }));
    QCOMPARE(m_server->connectionCount(), 1);

    // From here on a retry can succeed. The second client has not reconnected, so an answer to it
    // proves that the waiting connection was kept and taken in later.
    QVERIFY(::setrlimit(RLIMIT_NOFILE, &saved) == 0);
    const QByteArray request = get(port, "/frame");
    QCOMPARE(::send(second, request.constData(), size_t(request.size()), 0), ssize_t(request.size()));
    QByteArray answer;
    QVERIFY(waitUntil(
        [&] {
            char buffer[1024];
            // Must not block: the relay needs the event loop of this thread in order to accept and
            // answer.
            const ssize_t n = ::recv(second, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0)
                answer.append(buffer, n);
            return answer.contains("\r\n\r\n");
        },
        5000));
    // No frame was pushed in this test, so 204 is the normal answer to /frame.
    QVERIFY(answer.startsWith("HTTP/1.1 204 "));
    ::close(first);
    ::close(second);
}

// An application without a user interface is enough: the sockets need its event loop, and QImage
// works without a window system. The include after it brings in the generated code for the
// Q_OBJECT class, which is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(RelayServerTest)
#include "relay_server_test.moc"
