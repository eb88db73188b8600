#include "stream/relay_server.h"

#include "fixtures/test_support.h"

#include <QBuffer>
#include <QImage>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <QCoro/QCoroTask>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using velmora::RelayServer;
using velmora::test::waitUntil;
using HeaderList = QList<QPair<QByteArray, QByteArray>>;

Q_DECLARE_METATYPE(HeaderList)

namespace {

struct Response {
    QByteArray statusLine;
    int status = 0;
    HeaderList headers;
    QByteArray body;
    bool closed = false;
};

Response parseResponse(const QByteArray &raw, bool closed)
{
    Response response;
    response.closed = closed;
    const qsizetype end = raw.indexOf("\r\n\r\n");
    if (end < 0)
        return response;
    const QList<QByteArray> lines = raw.left(end).split('\n');
    response.statusLine = lines.value(0).trimmed();
    response.status = response.statusLine.split(' ').value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        response.headers.append({ line.left(colon), line.mid(colon + 1).trimmed() });
    }
    response.body = raw.mid(end + 4);
    return response;
}

// Sends raw bytes and collects everything until the server closes.
Response exchange(quint16 port, const QByteArray &request, int timeoutMs = 5000)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }, timeoutMs))
        return {};
    socket.write(request);
    QByteArray received;
    const bool closed = waitUntil(
        [&] {
            received += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        },
        timeoutMs);
    received += socket.readAll();
    return parseResponse(received, closed);
}

QByteArray get(quint16 port, const QByteArray &target, const QByteArray &method = "GET")
{
    return method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n\r\n";
}

QByteArray pushRequest(quint16 port, const QByteArray &frame)
{
    return "POST /push HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port)
        + "\r\nContent-Type: image/jpeg\r\nContent-Length: " + QByteArray::number(frame.size()) + "\r\n\r\n" + frame;
}

HeaderList commonHeaders(quint16 port)
{
    return {
        { "Access-Control-Allow-Origin", "http://127.0.0.1:" + QByteArray::number(port) },
        { "Access-Control-Allow-Methods", "GET, POST, OPTIONS" },
        { "Access-Control-Allow-Headers", "Content-Type" },
        { "Feature-Policy", "camera *; microphone *" },
        { "Permissions-Policy", "camera=(*), microphone=(*)" },
        { "Cross-Origin-Opener-Policy", "same-origin" },
        { "Cross-Origin-Embedder-Policy", "require-corp" },
    };
}

QByteArray part(const QByteArray &frame)
{
    return "--frame\r\nContent-Type: image/jpeg\r\nContent-Length: " + QByteArray::number(frame.size()) + "\r\n\r\n"
        + frame + "\r\n";
}

QByteArray streamHead(quint16 port)
{
    QByteArray head = "HTTP/1.1 200 OK\r\n";
    for (const auto &[name, value] : commonHeaders(port))
        head += name + ": " + value + "\r\n";
    head += "Content-Type: multipart/x-mixed-replace; boundary=frame\r\nCache-Control: no-cache\r\n"
            "Connection: keep-alive\r\n\r\n";
    return head;
}

QByteArray fakeFrame(qsizetype size, char fill)
{
    QByteArray frame(size, fill);
    frame[0] = char(0xff);
    frame[1] = char(0xd8);
    return frame;
}

// A /stream client that collects everything it is sent.
class Viewer
{
public:
    explicit Viewer(quint16 port)
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { data += socket.readAll(); });
        socket.connectToHost(QHostAddress::LocalHost, port);
        socket.write(get(port, "/stream?t=123"));
    }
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
    explicit StalledViewer(quint16 port)
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        int size = 4096;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
        const QByteArray request = get(port, "/stream");
        connected = connected && ::send(fd, request.constData(), size_t(request.size()), 0) == request.size();
    }
    ~StalledViewer() { ::close(fd); }
    int fd = -1;
    bool connected = false;
};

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

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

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
    void framingAndLatestFrame();
    void twoViewersOneCloses();
    void stalledViewerIsDropped();
    void viewerJoiningMidRelay();
    void badRequests_data();
    void badRequests();
    void idleConnectionIsClosed();
    void preferredPortFirst();
    void portFallback();
    void defaultPortIs8700();
    void randomPortsRange();
    void restartAndCloseNow();
    void ffmpegDecodesTheStream();

private:
    std::unique_ptr<RelayServer> m_server;
    int m_pageBuilds = 0;
};

void RelayServerTest::init()
{
    m_pageBuilds = 0;
    m_server = std::make_unique<RelayServer>();
    m_server->setPortCandidates(freePort(), [] { return QList<quint16>{}; });
    m_server->setPageProvider([this] { return "<html>page " + QByteArray::number(++m_pageBuilds) + "</html>"; });
    m_server->setScript(QByteArray("export const x = 1;\n"));
    m_server->setIdleTimeout(std::chrono::milliseconds(2000));
    QVERIFY(start(*m_server));
}

void RelayServerTest::cleanup()
{
    m_server.reset();
}

void RelayServerTest::routes_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<bool>("withScript");
    QTest::addColumn<bool>("withFrame");
    QTest::addColumn<int>("status");
    QTest::addColumn<HeaderList>("headers"); // after the common ones
    QTest::addColumn<QByteArray>("body");

    const QByteArray frame = fakeFrame(1000, 'f');
    const QByteArray script = "export const x = 1;\n";
    const QByteArray missing = "assets/js/rt.js was not found: add it to the application's assets.\n";
    const QByteArray close = "close";
    auto length = [](const QByteArray &body) { return QByteArray::number(body.size()); };
    const QByteArray html = "text/html; charset=utf-8";

    QTest::newRow("OPTIONS any path") << QByteArray("OPTIONS") << QByteArray("/push") << true << false << 204
                                      << HeaderList{ { "Connection", close } } << QByteArray();
    QTest::newRow("OPTIONS *") << QByteArray("OPTIONS") << QByteArray("*") << true << false << 204
                               << HeaderList{ { "Connection", close } } << QByteArray();
    QTest::newRow("script") << QByteArray("GET") << QByteArray("/static/rt.js?v=2") << true << false << 200
                            << HeaderList{ { "Content-Type", "application/javascript; charset=utf-8" },
                                   { "Cache-Control", "max-age=86400" }, { "Content-Length", length(script) },
                                   { "Connection", close } }
                            << script;
    QTest::newRow("script missing") << QByteArray("GET") << QByteArray("/static/rt.js") << false << false << 404
                                    << HeaderList{ { "Content-Type", "text/plain; charset=utf-8" },
                                           { "Content-Length", length(missing) }, { "Connection", close } }
                                    << missing;
    QTest::newRow("push without a body") << QByteArray("POST") << QByteArray("/push") << true << true << 204
                                         << HeaderList{ { "Connection", close } } << QByteArray();
    QTest::newRow("push by GET") << QByteArray("GET") << QByteArray("/push") << true << false << 405
                                 << HeaderList{ { "Allow", "POST, OPTIONS" }, { "Content-Length", "0" },
                                        { "Connection", close } }
                                 << QByteArray();
    QTest::newRow("frame before any") << QByteArray("GET") << QByteArray("/frame") << true << false << 204
                                      << HeaderList{ { "Connection", close } } << QByteArray();
    QTest::newRow("frame") << QByteArray("GET") << QByteArray("/frame?t=5") << true << true << 200
                           << HeaderList{ { "Content-Type", "image/jpeg" },
                                  { "Cache-Control", "no-cache, no-store, must-revalidate" }, { "Pragma", "no-cache" },
                                  { "Content-Length", length(frame) }, { "Connection", close } }
                           << frame;
    QTest::newRow("frame by HEAD") << QByteArray("HEAD") << QByteArray("/frame") << true << true << 200
                                   << HeaderList{ { "Content-Type", "image/jpeg" },
                                          { "Cache-Control", "no-cache, no-store, must-revalidate" },
                                          { "Pragma", "no-cache" }, { "Content-Length", length(frame) },
                                          { "Connection", close } }
                                   << QByteArray();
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
    QTest::newRow("no page at /") << QByteArray("GET") << QByteArray("/") << true << false << 404 << notFound
                                  << QByteArray("Not found\n");
    QTest::newRow("no page at another path") << QByteArray("GET") << QByteArray("/anything/else?q=1") << true << false
                                             << 404 << notFound << QByteArray("Not found\n");
    QTest::newRow("no page under its path")
        << QByteArray("GET") << QByteArray("PAGE/x") << true << false << 404 << notFound << QByteArray("Not found\n");
}

void RelayServerTest::routes()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, target);
    QFETCH(bool, withScript);
    QFETCH(bool, withFrame);
    QFETCH(HeaderList, headers);

    const quint16 port = m_server->port();
    target.replace("PAGE", m_server->pagePath().toLatin1());
    if (!withScript)
        m_server->setScript(std::nullopt);
    const QByteArray frame = fakeFrame(1000, 'f');
    if (withFrame)
        QCOMPARE(exchange(port, pushRequest(port, frame)).status, 204);

    const Response response = exchange(port, get(port, target, method));
    QVERIFY(response.closed);
    QTEST(response.status, "status");
    QCOMPARE(response.headers, commonHeaders(port) + headers);
    QTEST(response.body, "body");
    // A frame survives any later request, and an empty push keeps it.
    if (withFrame)
        QCOMPARE(m_server->latestFrame(), frame);
}

void RelayServerTest::hostCheck_data()
{
    QTest::addColumn<QByteArray>("hostLine");
    QTest::addColumn<int>("status");

    QTest::newRow("own address") << QByteArray("Host: 127.0.0.1:PORT\r\n") << 200;
    QTest::newRow("localhost") << QByteArray("Host: localhost:PORT\r\n") << 200;
    QTest::newRow("LOCALHOST") << QByteArray("Host: LOCALHOST:PORT\r\n") << 200;
    QTest::newRow("another site") << QByteArray("Host: evil.example:PORT\r\n") << 403;
    QTest::newRow("rebound name") << QByteArray("Host: attacker.127.0.0.1.nip.io:PORT\r\n") << 403;
    QTest::newRow("no port") << QByteArray("Host: 127.0.0.1\r\n") << 403;
    QTest::newRow("another port") << QByteArray("Host: 127.0.0.1:1\r\n") << 403;
    QTest::newRow("empty") << QByteArray("Host: \r\n") << 403;
}

void RelayServerTest::hostCheck()
{
    QFETCH(QByteArray, hostLine);
    QFETCH(int, status);
    const quint16 port = m_server->port();
    hostLine.replace("PORT", QByteArray::number(port));
    const QByteArray push = "POST /push HTTP/1.1\r\n" + hostLine + "Content-Length: 3\r\n\r\nabc";
    if (status == 200) {
        QCOMPARE(
            exchange(port, "GET " + m_server->pagePath().toLatin1() + " HTTP/1.1\r\n" + hostLine + "\r\n").status, 200);
        QCOMPARE(exchange(port, push).status, 204);
        QCOMPARE(m_server->latestFrame(), QByteArray("abc"));
        return;
    }
    // Another site can neither read the page, a frame or the stream, nor push.
    for (const QByteArray &target : { QByteArray("GET /"), QByteArray("GET /frame"), QByteArray("GET /stream") }) {
        const Response response = exchange(port, target + " HTTP/1.1\r\n" + hostLine + "\r\n");
        QCOMPARE(response.status, 403);
        QVERIFY(response.closed);
        QCOMPARE(response.body, QByteArray());
        QCOMPARE(response.headers.first(), commonHeaders(port).first());
    }
    QCOMPARE(exchange(port, push).status, 403);
    QCOMPARE(m_server->viewerCount(), 0);
    QVERIFY(m_server->latestFrame().isEmpty());
}

void RelayServerTest::framingAndLatestFrame()
{
    const quint16 port = m_server->port();
    Viewer early(port);
    QVERIFY(early.waitFor(streamHead(port).size()));
    QCOMPARE(early.data, streamHead(port));

    const QByteArray first = fakeFrame(120 * 1024, '1');
    const QByteArray second = fakeFrame(70, '2');
    QCOMPARE(exchange(port, pushRequest(port, first)).status, 204);
    QCOMPARE(exchange(port, pushRequest(port, second)).status, 204);
    QCOMPARE(exchange(port, pushRequest(port, QByteArray())).status, 204);
    const QByteArray expected = streamHead(port) + part(first) + part(second);
    QVERIFY(early.waitFor(expected.size()));
    QCOMPARE(early.data, expected);

    // A late viewer gets the latest frame at once, before any new push.
    Viewer late(port);
    QVERIFY(late.waitFor(streamHead(port).size() + part(second).size()));
    QCOMPARE(late.data, streamHead(port) + part(second));

    const Response frame = exchange(port, get(port, "/frame"));
    QCOMPARE(frame.body, second);
    QCOMPARE(m_server->viewerCount(), 2);
}

void RelayServerTest::twoViewersOneCloses()
{
    const quint16 port = m_server->port();
    auto a = std::make_unique<Viewer>(port);
    Viewer b(port);
    QVERIFY(waitUntil([&] { return m_server->viewerCount() == 2; }));
    const QByteArray f1 = fakeFrame(5000, 'a');
    QCOMPARE(exchange(port, pushRequest(port, f1)).status, 204);
    QVERIFY(a->waitFor(streamHead(port).size() + part(f1).size()));
    QCOMPARE(a->data, streamHead(port) + part(f1));

    a->socket.abort();
    a.reset();
    const QByteArray f2 = fakeFrame(6000, 'b');
    const QByteArray f3 = fakeFrame(7000, 'c');
    QCOMPARE(exchange(port, pushRequest(port, f2)).status, 204);
    QCOMPARE(exchange(port, pushRequest(port, f3)).status, 204);
    const QByteArray expected = streamHead(port) + part(f1) + part(f2) + part(f3);
    QVERIFY(b.waitFor(expected.size()));
    QCOMPARE(b.data, expected);
    QVERIFY(waitUntil([&] { return m_server->viewerCount() == 1; }));
}

void RelayServerTest::stalledViewerIsDropped()
{
    const quint16 port = m_server->port();
    // Long enough for a viewer that reads to take a big frame on a busy machine.
    m_server->setDrainTimeout(std::chrono::milliseconds(1000));
    StalledViewer stalled(port);
    QVERIFY(stalled.connected);
    Viewer reader(port);
    QVERIFY(waitUntil([&] { return m_server->viewerCount() == 2; }));

    // Far more than the kernel buffers between the relay and the stalled viewer hold.
    const QByteArray big = fakeFrame(12 * 1024 * 1024, 'x');
    QElapsedTimer timer;
    timer.start();
    const Response answer = exchange(port, pushRequest(port, big), 10000);
    QCOMPARE(answer.status, 204);
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(m_server->viewerCount(), 1);

    // The viewer that reads got the frame whole, and the relay goes on.
    const QByteArray small = fakeFrame(100, 's');
    QCOMPARE(exchange(port, pushRequest(port, small)).status, 204);
    const QByteArray expected = streamHead(port) + part(big) + part(small);
    QVERIFY(reader.waitFor(expected.size(), 10000));
    QVERIFY(reader.data == expected);
}

void RelayServerTest::viewerJoiningMidRelay()
{
    const quint16 port = m_server->port();
    m_server->setDrainTimeout(std::chrono::milliseconds(800));
    StalledViewer stalled(port);
    QVERIFY(waitUntil([&] { return m_server->viewerCount() == 1; }));

    // The relay waits on the stalled viewer while a new one joins.
    const QByteArray big = fakeFrame(12 * 1024 * 1024, 'x');
    QTcpSocket pusher;
    pusher.connectToHost(QHostAddress::LocalHost, port);
    pusher.write(pushRequest(port, big));
    QSignalSpy received(m_server.get(), &RelayServer::frameReceived);
    QVERIFY(received.wait(5000));
    QCOMPARE(pusher.bytesAvailable(), 0);

    Viewer newcomer(port);
    QVERIFY(waitUntil([&] { return m_server->viewerCount() == 2; }));
    QVERIFY(waitUntil([&] { return pusher.state() == QAbstractSocket::UnconnectedState; }, 5000));

    const QByteArray next = fakeFrame(100, 'n');
    QCOMPARE(exchange(port, pushRequest(port, next)).status, 204);
    const QByteArray expected = streamHead(port) + part(big) + part(next);
    QVERIFY(newcomer.waitFor(expected.size(), 10000));
    QVERIFY(newcomer.data == expected);
    QCOMPARE(m_server->viewerCount(), 1);
}

void RelayServerTest::badRequests_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");

    QTest::newRow("garbage") << QByteArray("\x16\x03\x01 hello\r\n\r\n") << 400;
    QTest::newRow("no Host") << QByteArray("GET / HTTP/1.1\r\n\r\n") << 400;
    QTest::newRow("head too large") << "GET / HTTP/1.1\r\nHost: x\r\nX: " + QByteArray(17 * 1024, 'a') + "\r\n\r\n"
                                    << 431;
    QTest::newRow("body too large") << QByteArray("POST /push HTTP/1.1\r\nHost: H\r\nContent-Length: 16777217\r\n\r\n")
                                    << 413;
    QTest::newRow("chunked") << QByteArray("POST /push HTTP/1.1\r\nHost: H\r\nTransfer-Encoding: chunked\r\n\r\n")
                             << 501;
}

void RelayServerTest::badRequests()
{
    QFETCH(QByteArray, request);
    const quint16 port = m_server->port();
    request.replace("Host: H", "Host: 127.0.0.1:" + QByteArray::number(port));
    const Response response = exchange(port, request);
    QTEST(response.status, "status");
    QVERIFY(response.closed);
    // The server goes on serving.
    QCOMPARE(exchange(port, get(port, m_server->pagePath().toLatin1())).status, 200);
}

void RelayServerTest::idleConnectionIsClosed()
{
    m_server->setIdleTimeout(std::chrono::milliseconds(300));
    const quint16 port = m_server->port();
    for (const QByteArray &partial : { QByteArray(), QByteArray("GET / HTTP/1.1\r\n"),
             "POST /push HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port)
                 + "\r\nContent-Length: 10\r\n\r\nabc" }) {
        QElapsedTimer timer;
        timer.start();
        const Response response = exchange(port, partial, 3000);
        QVERIFY(response.closed);
        QCOMPARE(response.status, 0);
        QVERIFY(timer.elapsed() >= 250);
    }
    QVERIFY(m_server->latestFrame().isEmpty());
}

void RelayServerTest::preferredPortFirst()
{
    const quint16 port = freePort();
    RelayServer server;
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
        taken.push_back(std::make_unique<QTcpServer>());
        QVERIFY(taken.back()->listen(QHostAddress::LocalHost, 0));
        ports.append(taken.back()->serverPort());
    }
    RelayServer server;
    int asked = 0;
    server.setPortCandidates(ports.first(), [&] {
        ++asked;
        return ports.mid(1);
    });
    server.setPageProvider([] { return QByteArray("page"); });
    QVERIFY(start(server));
    QCOMPARE(asked, 1);
    QVERIFY(server.port() != 0);
    QVERIFY(!ports.contains(server.port()));
    QCOMPARE(exchange(server.port(), get(server.port(), server.pagePath().toLatin1())).body, QByteArray("page"));

    // A free candidate later in the list is taken before asking the system.
    const quint16 spare = freePort();
    RelayServer second;
    second.setPortCandidates(ports.first(), [&] { return QList<quint16>{ ports.at(1), spare, ports.at(2) }; });
    QVERIFY(start(second));
    QCOMPARE(second.port(), spare);
}

void RelayServerTest::defaultPortIs8700()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, RelayServer::PreferredPort))
        QSKIP("port 8700 is in use by another program");
    probe.close();
    RelayServer server;
    QVERIFY(start(server));
    if (server.port() != RelayServer::PreferredPort
        && !probe.listen(QHostAddress::LocalHost, RelayServer::PreferredPort))
        QSKIP("port 8700 was taken by another program meanwhile");
    QCOMPARE(server.port(), RelayServer::PreferredPort);
}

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
    m_server->setPortCandidates(next, [] { return QList<quint16>{}; });
    QVERIFY(start(*m_server));
    QCOMPARE(m_server->port(), next);
    QVERIFY(waitUntil([&] { return viewer.socket.state() == QAbstractSocket::UnconnectedState; }, 2000));
    QCOMPARE(m_server->viewerCount(), 0);
    QTcpSocket refused;
    refused.connectToHost(QHostAddress::LocalHost, first);
    QVERIFY(!refused.waitForConnected(1000));

    Viewer second(next);
    QVERIFY(waitUntil([&] { return m_server->viewerCount() == 1; }));
    m_server->closeNow();
    QVERIFY(!m_server->isListening());
    QVERIFY(waitUntil([&] { return second.socket.state() == QAbstractSocket::UnconnectedState; }, 2000));
}

void RelayServerTest::ffmpegDecodesTheStream()
{
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty())
        QSKIP("ffmpeg is not installed");
    const quint16 port = m_server->port();
    const int width = 320;
    const int height = 180;
    QList<QByteArray> frames;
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
            output += process.readAllStandardOutput();
            if (process.state() == QProcess::NotRunning)
                return true;
            if (m_server->viewerCount() > 0)
                exchange(port, pushRequest(port, frames.at(sent++ % 3)));
            QTest::qWait(30);
            return false;
        },
        30000);
    output += process.readAllStandardOutput();
    QVERIFY2(finished, "ffmpeg did not finish");
    QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
    QCOMPARE(output.size(), qsizetype(3) * width * height);
    // Each decoded picture is one of the pushed shades.
    for (int i = 0; i < 3; ++i) {
        const int shade = quint8(output.at(i * width * height + width * 90 + 160));
        QVERIFY2(
            qAbs(shade - 40) < 8 || qAbs(shade - 120) < 8 || qAbs(shade - 200) < 8, qPrintable(QString::number(shade)));
    }
    QVERIFY(sent >= 3);
}

QTEST_GUILESS_MAIN(RelayServerTest)
#include "relay_server_test.moc"
