#include "stream/relay_server.h"

#include "platform/descriptor.h"

#include "stream/http_request_reader.h"
#include "stream/relay_listener.h"
#include "utils/logging.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <utility>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>
#endif

namespace velmora {

namespace {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// Each Motion-JPEG part is closed by the boundary right after its bytes; the
// boundary that opens the first part goes out with the response head.
// Chromium (which runs /popout and OBS's browser source) shows a part only
// once the head of the part after it has arrived, and it finds parts by their
// boundaries, not by their length: a browser viewer gets that head at once,
// without a length, so it shows each frame as soon as it has it. Other
// viewers (ffmpeg, OBS's media source, GStreamer) read parts by their length.
constexpr QByteArrayView Boundary("--frame\r\n");
constexpr QByteArrayView PartEnd("\r\n--frame\r\n");
constexpr QByteArrayView BrowserPartHead("Content-Type: image/jpeg\r\n\r\n");
constexpr QByteArrayView BrowserPartEnd("\r\n--frame\r\nContent-Type: image/jpeg\r\n\r\n");
// The fewest connections the relay allows, whatever the descriptor limit.
constexpr int MinConnections = 8;
// Large enough that a whole frame usually fits into the kernel at once, so a
// viewer that keeps up takes each part in one call.
constexpr int ViewerSendBufferSize = 2 * 1024 * 1024;
// What a connection may hold in its socket's read buffer; the relay takes the
// bytes out at once (into a body, or discarded), so this bounds nothing but
// a burst.
constexpr qint64 SocketReadBufferSize = 256 * 1024;

const char *reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 101:
        return "Switching Protocols";
    case 204:
        return "No Content";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 413:
        return "Content Too Large";
    case 415:
        return "Unsupported Media Type";
    case 426:
        return "Upgrade Required";
    case 431:
        return "Request Header Fields Too Large";
    case 501:
        return "Not Implemented";
    case 503:
        return "Service Unavailable";
    case 505:
        return "HTTP Version Not Supported";
    default:
        return "Unknown";
    }
}

QByteArray loadResource(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcRelay).noquote() << "Missing resource" << path;
        return {};
    }
    return file.readAll();
}

const QByteArray &popoutPage()
{
    static const QByteArray page = loadResource(QStringLiteral(":/qt/qml/Velmora/stream/popout.html"));
    return page;
}

const QByteArray &relayWorker()
{
    static const QByteArray script = loadResource(QStringLiteral(":/qt/qml/Velmora/stream/relay_worker.js"));
    return script;
}

// Sends pieces of an answer (the parts of a frame, or a head and a body).
// While the socket's own buffer is empty they go straight to the kernel in one
// call, without copying a frame and without waking Qt's write notifier;
// whatever the kernel does not take yet is queued in the socket, behind which
// Qt goes on writing. Returns false when the peer is gone.
bool sendPieces(QTcpSocket *socket, std::initializer_list<QByteArrayView> pieces)
{
    qsizetype sent = 0;
#ifdef Q_OS_UNIX
    if (socket->bytesToWrite() == 0) {
        iovec vectors[4];
        int count = 0;
        for (QByteArrayView piece : pieces)
            vectors[count++] = { const_cast<char *>(piece.data()), size_t(piece.size()) };
        msghdr message{};
        message.msg_iov = vectors;
        message.msg_iovlen = count;
#ifdef MSG_NOSIGNAL
        const int flags = MSG_NOSIGNAL | MSG_DONTWAIT;
#else
        const int flags = MSG_DONTWAIT; // SO_NOSIGPIPE is set on the socket
#endif
        ssize_t n;
        do {
            n = ::sendmsg(int(socket->socketDescriptor()), &message, flags);
        } while (n < 0 && errno == EINTR);
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return false;
        sent = n < 0 ? 0 : n;
    }
#endif
    for (QByteArrayView piece : pieces) {
        if (sent >= piece.size()) {
            sent -= piece.size();
            continue;
        }
        const QByteArrayView rest = piece.sliced(sent);
        sent = 0;
        if (socket->write(rest.data(), rest.size()) != rest.size())
            return false;
    }
    return true;
}

QByteArray partHead(qsizetype frameSize)
{
    return "Content-Type: image/jpeg\r\nContent-Length: " + QByteArray::number(frameSize) + "\r\n\r\n";
}

// The media type, in any case, with or without parameters.
bool isType(const QByteArray &contentType, QByteArrayView type)
{
    const qsizetype semicolon = contentType.indexOf(';');
    return (semicolon < 0 ? contentType : contentType.first(semicolon)).trimmed().toLower() == type;
}

// What every JPEG file starts with: the start-of-image marker and the next marker's lead byte.
bool startsLikeJpeg(const QByteArray &bytes)
{
    return bytes.size() >= 3 && quint8(bytes[0]) == 0xFF && quint8(bytes[1]) == 0xD8 && quint8(bytes[2]) == 0xFF;
}

// Whether a comma-separated header value holds the token, in any case.
bool hasToken(const QByteArray &value, QByteArrayView token)
{
    for (const QByteArray &item : value.split(',')) {
        if (item.trimmed().compare(token, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QByteArray stateEvent(bool ended)
{
    return ended ? QByteArrayLiteral("data: ended\n\n") : QByteArrayLiteral("data: live\n\n");
}

} // namespace

// One accepted connection. It reads one request; the answer either closes the
// connection or keeps it open: as a /stream viewer, an /events watcher, or
// the page's WebSocket for frames (a pusher).
struct RelayServer::Connection {
    enum class Phase { Reading, Viewer, Watcher, Pusher, Closing };

    Connection(QTcpSocket *s, qsizetype maxHead, qsizetype maxBody)
        : socket(s)
        , reader(maxHead, maxBody)
        , idle(new QTimer(s))
        , deadline(new QTimer(s))
    {
        idle->setSingleShot(true);
        deadline->setSingleShot(true);
    }

    QPointer<QTcpSocket> socket;
    HttpRequestReader reader;
    // The timers are children of the socket, so they go with it (deleteLater)
    // and are never deleted inside their own time-out.
    QTimer *idle; // no byte for a while
    QTimer *deadline; // the whole request, then the whole answer
    Phase phase = Phase::Reading;
    bool headChecked = false;
    // The length this request's body announced, while it counts against the
    // upload limits; -1 when it does not.
    qsizetype uploadBytes = -1;
    // After an answer given before the request was read whole: once the
    // answer has left, only the write side is closed and whatever the client
    // still sends is read and discarded, so it reads the answer instead of a
    // reset.
    bool linger = false;
    bool writeShut = false;

    // A viewer: the latest frame, waiting for the part before it to leave
    // the socket's buffer (a newer frame replaces it), and the time a viewer
    // with bytes waiting may take nothing.
    QByteArray pending;
    QTimer *drain = nullptr;
    bool browserViewer = false; // gets the next part's head with each part

    // A pusher: its messages, and how many frames it sent that were taken.
    std::unique_ptr<WebSocketReader> webSocket;
    qint64 taken = 0;
};

RelayServer::RelayServer(QObject *parent)
    : QObject(parent)
    , m_morePorts(&RelayServer::randomPorts)
    , m_maxHeadSize(HttpRequestReader::DefaultMaxHeadSize)
    , m_maxBodySize(HttpRequestReader::DefaultMaxBodySize)
    , m_maxUploadBytes(2 * HttpRequestReader::DefaultMaxBodySize)
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    m_pagePath = '/' + QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex();
    m_pushPath = m_pagePath + "/push";
    m_statePath = m_pagePath + "/state";
}

RelayServer::~RelayServer()
{
    closeNow();
}

void RelayServer::setPageProvider(std::function<QByteArray()> provider)
{
    m_pageProvider = std::move(provider);
}

void RelayServer::setScript(std::optional<QByteArray> script)
{
    m_script = std::move(script);
}

void RelayServer::setPortCandidates(quint16 firstPort, std::function<QList<quint16>()> morePorts)
{
    m_firstPort = firstPort;
    m_morePorts = std::move(morePorts);
}

void RelayServer::setIdleTimeout(std::chrono::milliseconds timeout)
{
    m_idleTimeout = timeout;
}

void RelayServer::setRequestDeadline(std::chrono::milliseconds deadline)
{
    m_requestDeadline = deadline;
}

void RelayServer::setDrainTimeout(std::chrono::milliseconds timeout)
{
    m_drainTimeout = timeout;
}

void RelayServer::setRequestLimits(qsizetype maxHeadSize, qsizetype maxBodySize)
{
    m_maxHeadSize = maxHeadSize;
    m_maxBodySize = maxBodySize;
}

void RelayServer::setUploadLimits(int maxUploads, qsizetype maxUploadBytes)
{
    m_maxUploads = maxUploads;
    m_maxUploadBytes = maxUploadBytes;
}

void RelayServer::setConnectionLimits(int maxConnections, int maxViewers)
{
    m_maxConnections = maxConnections;
    m_maxViewers = maxViewers;
    m_connectionCap = descriptorCap();
}

void RelayServer::setAcceptRetryDelay(std::chrono::milliseconds delay)
{
    m_acceptRetryDelay = delay;
    if (m_server)
        m_server->setRetryDelay(delay);
}

// The connection limit within what the process's descriptor limit leaves
// after the reserve.
int RelayServer::descriptorCap() const
{
#ifdef Q_OS_UNIX
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        const qint64 room = std::max<qint64>(qint64(limit.rlim_cur) - DescriptorReserve, MinConnections);
        return int(std::min<qint64>(room, m_maxConnections));
    }
#endif
    return m_maxConnections;
}

bool RelayServer::isListening() const
{
    return m_server && m_server->isListening();
}

QString RelayServer::origin() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

int RelayServer::viewerCount() const
{
    return int(m_viewers.size());
}

QList<quint16> RelayServer::randomPorts()
{
    QList<quint16> ports;
    ports.reserve(RandomPortCount);
    auto *random = QRandomGenerator::global();
    for (int i = 0; i < RandomPortCount; ++i)
        ports.append(quint16(PreferredPort + random->bounded(200)));
    return ports;
}

QCoro::Task<bool> RelayServer::start()
{
    closeNow();
    m_errorString.clear();
    m_server = std::make_unique<RelayListener>();
    m_server->setRetryDelay(m_acceptRetryDelay);
    connect(m_server.get(), &RelayListener::accepted, this, &RelayServer::onAccepted);
    m_connectionCap = descriptorCap();
    m_port = findFreePort();
    if (m_port == 0) {
        m_errorString = m_server->errorString();
        m_server.reset();
        co_return false;
    }
    m_origin = origin().toLatin1();
    m_commonHeaders = "Access-Control-Allow-Origin: " + m_origin
        + "\r\n"
          "Access-Control-Allow-Methods: GET, POST, OPTIONS\r\n"
          "Access-Control-Allow-Headers: Content-Type\r\n"
          "Feature-Policy: camera 'self'; microphone 'self'\r\n"
          "Permissions-Policy: camera=(self), microphone=(self)\r\n"
          "Cross-Origin-Opener-Policy: same-origin\r\n"
          "Cross-Origin-Embedder-Policy: require-corp\r\n";
    qCDebug(lcRelay).noquote() << "Listening on" << m_origin;
    co_return true;
}

// Binds the listening socket itself at each candidate in turn rather than
// probing first: the port cannot be taken by someone else in between.
quint16 RelayServer::findFreePort()
{
    QList<quint16> candidates{ m_firstPort };
    if (m_morePorts)
        candidates += m_morePorts();
    for (quint16 candidate : std::as_const(candidates)) {
        if (candidate != 0 && m_server->listen(candidate))
            return m_server->port();
    }
    if (m_server->listen(0))
        return m_server->port();
    return 0;
}

void RelayServer::closeNow()
{
    m_encoder.reset();
    m_encoding.clear();
    m_viewers.clear();
    m_watchers.clear();
    m_pushers.clear();
    const QList<QTcpSocket *> sockets = m_connections.keys();
    for (QTcpSocket *socket : sockets) {
        socket->disconnect(this);
        socket->abort();
        forget(socket);
    }
    if (m_server) {
        m_server->close();
        m_server.reset();
    }
}

void RelayServer::onAccepted(int descriptor)
{
    if (m_connections.size() >= m_connectionCap) {
        // A flood of connections must not take the descriptors the web engine
        // lives on: the rest are closed at once.
        if (!m_refusing)
            qCDebug(lcRelay).noquote() << "Too many connections: closing new ones";
        m_refusing = true;
        closeDescriptor(descriptor);
        return;
    }
    m_refusing = false;
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        closeDescriptor(descriptor);
        delete socket;
        return;
    }
    socket->setReadBufferSize(SocketReadBufferSize);
    auto *connection = new Connection(socket, m_maxHeadSize, m_maxBodySize);
    m_connections.insert(socket, connection);
    connection->idle->setInterval(m_idleTimeout);
    connect(connection->idle, &QTimer::timeout, socket, [socket] { socket->abort(); });
    connect(connection->deadline, &QTimer::timeout, socket, [socket] { socket->abort(); });
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
        if (Connection *c = m_connections.value(socket))
            onReadyRead(c);
    });
    connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] {
        Connection *c = m_connections.value(socket);
        if (!c)
            return;
        if (c->phase == Connection::Phase::Viewer)
            onViewerWritten(c);
        else if (c->linger && socket->bytesToWrite() == 0)
            shutdownWrite(c);
    });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] { onDisconnected(socket); });
    connection->idle->start();
    connection->deadline->start(m_requestDeadline);
    if (socket->bytesAvailable() > 0)
        onReadyRead(connection);
}

void RelayServer::onDisconnected(QTcpSocket *socket)
{
    forget(socket);
}

// Lets go of a connection: its upload counts no more, a viewer leaves the
// list, and the socket is deleted from the event loop.
void RelayServer::forget(QTcpSocket *socket)
{
    Connection *connection = m_connections.take(socket);
    if (!connection)
        return;
    releaseUpload(connection);
    const bool wasViewer = m_viewers.removeOne(socket);
    m_watchers.removeOne(socket);
    m_pushers.removeOne(socket);
    connection->idle->stop();
    connection->deadline->stop();
    if (connection->drain)
        connection->drain->stop();
    delete connection;
    socket->disconnect(this);
    socket->deleteLater();
    if (wasViewer)
        sendReceipts();
}

void RelayServer::releaseUpload(Connection *connection)
{
    if (connection->uploadBytes < 0)
        return;
    --m_uploads;
    m_uploadBytes -= connection->uploadBytes;
    connection->uploadBytes = -1;
}

void RelayServer::onReadyRead(Connection *connection)
{
    QTcpSocket *socket = connection->socket;
    if (connection->phase == Connection::Phase::Pusher)
        return readPusher(connection);
    if (connection->phase != Connection::Phase::Reading) {
        // A viewer or a finished request has nothing more to say; drop what it sends.
        socket->skip(socket->bytesAvailable());
        return;
    }
    connection->idle->start();
    HttpRequestReader &reader = connection->reader;
    char buffer[16 * 1024];
    while (socket->bytesAvailable() > 0) {
        if (reader.state() == HttpRequestReader::State::ReadingBody) {
            const qsizetype want = std::min<qsizetype>(socket->bytesAvailable(), reader.bodyRemaining());
            const qint64 n = socket->read(reader.bodyWritePointer(want), want);
            reader.bodyWritten(n);
            if (n <= 0)
                break;
        } else if (reader.state() == HttpRequestReader::State::ReadingHead) {
            const qint64 n = socket->peek(buffer, sizeof buffer);
            if (n <= 0)
                break;
            socket->skip(reader.feed(QByteArrayView(buffer, n)));
        } else {
            break;
        }
        if (reader.state() != HttpRequestReader::State::ReadingHead && !connection->headChecked) {
            connection->headChecked = true;
            if (!reader.hasFailed() && !checkHead(connection))
                return;
        }
    }

    if (reader.hasFailed()) {
        qCDebug(lcRelay).noquote() << "Rejected request:" << reader.errorReason();
        answerAndClose(connection, reader.errorStatus());
    } else if (reader.isComplete()) {
        handleRequest(connection, reader.takeRequest());
    }
}

// Runs as soon as the head is read, before any body is taken in.
bool RelayServer::checkHead(Connection *connection)
{
    const HttpRequestReader &reader = connection->reader;
    const HttpRequest &request = reader.request();
    const QByteArray host = request.header("host").toLower();
    const QByteArray port = QByteArray::number(m_port);
    if (host != "127.0.0.1:" + port && host != "localhost:" + port) {
        qCDebug(lcRelay).noquote() << "Rejected request for another host";
        answerAndClose(connection, 403);
        return false;
    }
    const QByteArray &path = request.path;
    if (path == "/push" && request.method == "POST") {
        qCDebug(lcRelay).noquote() << "Rejected a push without the page's path";
        answerAndClose(connection, 403);
        return false;
    }
    if (path == m_pushPath || path == m_statePath) {
        // Frames and states come from the page, which is served from this
        // origin; a browser names the page that sends a request in Origin.
        if (request.header("origin") != m_origin) {
            qCDebug(lcRelay).noquote() << "Rejected a push from another origin or from no web page";
            answerAndClose(connection, 403);
            return false;
        }
        // An empty push changes nothing, whatever it says it holds.
        const QByteArrayView type = path == m_pushPath ? "image/jpeg" : "text/plain";
        if (request.method == "POST" && reader.announcedBodySize() > 0
            && !isType(request.header("content-type"), type)) {
            qCDebug(lcRelay).noquote() << "Rejected a push of the wrong type";
            answerAndClose(connection, 415, { { "Accept-Post", type.toByteArray() } });
            return false;
        }
    }
    if (reader.state() == HttpRequestReader::State::ReadingBody) {
        // A body is on its way: it may take its share of the upload limits.
        const qsizetype announced = reader.announcedBodySize();
        if (m_uploads >= m_maxUploads || announced > m_maxUploadBytes - m_uploadBytes) {
            qCDebug(lcRelay).noquote() << "Refused a body: too many uploads at once";
            answerAndClose(connection, 503, { { "Retry-After", "1" } });
            return false;
        }
        ++m_uploads;
        m_uploadBytes += announced;
        connection->uploadBytes = announced;
    }
    return true;
}

void RelayServer::handleRequest(Connection *connection, HttpRequest request)
{
    connection->idle->stop();
    connection->deadline->stop();
    releaseUpload(connection);
    const QByteArray &method = request.method;
    const QByteArray &path = request.path;
    const bool headOnly = method == "HEAD";

    if (method == "OPTIONS")
        return answerAndClose(connection, 204);
    if (path == "/static/rt.js") {
        if (!m_script)
            return answerAndClose(connection, 404, { { "Content-Type", "text/plain; charset=utf-8" } },
                "assets/js/rt.js was not found: add it to the application's assets.\n", headOnly);
        return answerAndClose(connection, 200,
            { { "Content-Type", "application/javascript; charset=utf-8" }, { "Cache-Control", "max-age=86400" } },
            *m_script, headOnly);
    }
    if (path == "/static/relay-worker.js")
        return answerAndClose(connection, 200,
            { { "Content-Type", "application/javascript; charset=utf-8" }, { "Cache-Control", "no-cache" } },
            relayWorker(), headOnly);
    if (path == m_pushPath) {
        if (method == "GET" && !request.header("upgrade").isNull())
            return startPusher(connection, request);
        if (method != "POST")
            return answerAndClose(connection, 405, { { "Allow", "GET, POST, OPTIONS" } });
        if (!request.body.isEmpty() && !startsLikeJpeg(request.body)) {
            qCDebug(lcRelay).noquote() << "Rejected a push that is not a JPEG";
            return answerAndClose(connection, 415, { { "Accept-Post", "image/jpeg" } });
        }
        if (!request.body.isEmpty())
            m_relayedNumber = ++m_arrivals;
        relayFrame(std::move(request.body));
        return answerAndClose(connection, 204);
    }
    if (path == m_statePath) {
        if (method != "POST")
            return answerAndClose(connection, 405, { { "Allow", "POST, OPTIONS" } });
        return takeState(connection, request.body.trimmed());
    }
    if (path == "/stream")
        return startViewer(connection, headOnly, !request.header("sec-fetch-dest").isNull());
    if (path == "/events")
        return startWatcher(connection, headOnly);
    if (path == "/frame") {
        if (m_latestFrame.isEmpty())
            return answerAndClose(connection, 204);
        return answerAndClose(connection, 200,
            { { "Content-Type", "image/jpeg" }, { "Cache-Control", "no-cache, no-store, must-revalidate" },
                { "Pragma", "no-cache" } },
            m_latestFrame, headOnly);
    }
    if (path == "/popout")
        return answerAndClose(
            connection, 200, { { "Content-Type", "text/html; charset=utf-8" } }, popoutPage(), headOnly);
    if (path == m_pagePath) {
        const QByteArray page = m_pageProvider ? m_pageProvider() : QByteArray();
        return answerAndClose(connection, 200,
            { { "Content-Type", "text/html; charset=utf-8" }, { "Cache-Control", "no-store" } }, page, headOnly);
    }
    answerAndClose(connection, 404, { { "Content-Type", "text/plain; charset=utf-8" } }, "Not found\n", headOnly);
}

QByteArray RelayServer::responseHead(int status, const HeaderList &headers) const
{
    QByteArray head;
    head.reserve(512);
    head += "HTTP/1.1 ";
    head += QByteArray::number(status);
    head += ' ';
    head += reasonPhrase(status);
    head += "\r\n";
    head += m_commonHeaders;
    for (const auto &[name, value] : headers) {
        head += name;
        head += ": ";
        head += value;
        head += "\r\n";
    }
    return head;
}

void RelayServer::answerAndClose(
    Connection *connection, int status, const HeaderList &headers, const QByteArray &body, bool headOnly)
{
    QTcpSocket *socket = connection->socket;
    if (!socket)
        return;
    QByteArray head = responseHead(status, headers);
    if (status != 204)
        head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    connection->phase = Connection::Phase::Closing;
    const bool linger = connection->linger = !connection->reader.isComplete();
    releaseUpload(connection);
    // The answer may not take longer than a request would to arrive.
    connection->idle->stop();
    connection->deadline->start(m_idleTimeout);
    // Straight to the kernel, not at the event loop's next turn: the page
    // posts its next frame as soon as this answer is in.
    const bool withBody = !body.isEmpty() && !headOnly && status != 204;
    if (!sendPieces(socket, { head, withBody ? QByteArrayView(body) : QByteArrayView() }))
        return socket->abort(); // forgets the connection
    if (!linger)
        return socket->disconnectFromHost();
    if (socket->bytesToWrite() == 0)
        shutdownWrite(connection);
}

// Ends the answer with the end of the stream, yet keeps reading (and
// discarding) until the client closes or the deadline passes: closing a socket
// with unread bytes would reset the connection, and the client could lose the
// answer it has not read yet.
void RelayServer::shutdownWrite(Connection *connection)
{
    if (connection->writeShut)
        return;
    connection->writeShut = true;
    QTcpSocket *socket = connection->socket;
#ifdef Q_OS_UNIX
    if (::shutdown(int(socket->socketDescriptor()), SHUT_WR) == 0)
        return;
#endif
    socket->disconnectFromHost();
}

// A response that stays open (a viewer or a watcher): its head, or, for HEAD,
// the head alone and the end.
bool RelayServer::openStream(Connection *connection, const QByteArray &head, bool headOnly)
{
    QTcpSocket *socket = connection->socket;
    if (headOnly) {
        connection->phase = Connection::Phase::Closing;
        connection->deadline->start(m_idleTimeout);
        socket->write(head);
        socket->disconnectFromHost();
        return false;
    }
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    return true;
}

// A browser says what it fetches for (Sec-Fetch-Dest); no other viewer does.
void RelayServer::startViewer(Connection *connection, bool headOnly, bool browser)
{
    if (!headOnly && m_viewers.size() >= m_maxViewers) {
        qCDebug(lcRelay).noquote() << "Too many viewers: refused one";
        return answerAndClose(connection, 503, { { "Retry-After", "5" } });
    }
    QTcpSocket *socket = connection->socket;
    QByteArray head = responseHead(200,
        { { "Content-Type", "multipart/x-mixed-replace; boundary=frame" }, { "Cache-Control", "no-cache" },
            { "Connection", "keep-alive" } });
    head += "\r\n";
    if (!openStream(connection, head, headOnly))
        return;
    socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, ViewerSendBufferSize);
    connection->phase = Connection::Phase::Viewer;
    connection->drain = new QTimer(socket);
    connection->drain->setSingleShot(true);
    connection->drain->setInterval(m_drainTimeout);
    connect(connection->drain, &QTimer::timeout, this, [this, socket] {
        qCDebug(lcRelay).noquote() << "Dropped a stalled viewer";
        dropViewer(socket);
    });
    // The latest frame goes first, into the socket's buffer: any frame relayed
    // from now on waits behind it.
    socket->write(head);
    connection->browserViewer = browser;
    socket->write(Boundary.data(), Boundary.size());
    if (browser)
        socket->write(BrowserPartHead.data(), BrowserPartHead.size());
    if (!m_latestFrame.isEmpty()) {
        if (!browser)
            socket->write(partHead(m_latestFrame.size()));
        socket->write(m_latestFrame);
        const QByteArrayView end = browser ? BrowserPartEnd : PartEnd;
        socket->write(end.data(), end.size());
    }
    m_viewers.append(socket);
    socket->flush();
    if (!m_connections.contains(socket))
        return; // the flush found the viewer gone
    if (socket->bytesToWrite() > 0)
        connection->drain->start();
    Q_EMIT viewerAdded();
    sendReceipts();
}

// /events: "live" or "ended" at once and at each change, for the viewer page.
void RelayServer::startWatcher(Connection *connection, bool headOnly)
{
    if (!headOnly && m_watchers.size() >= m_maxViewers) {
        qCDebug(lcRelay).noquote() << "Too many watchers: refused one";
        return answerAndClose(connection, 503, { { "Retry-After", "5" } });
    }
    QTcpSocket *socket = connection->socket;
    QByteArray head = responseHead(200,
        { { "Content-Type", "text/event-stream" }, { "Cache-Control", "no-cache" }, { "Connection", "keep-alive" } });
    head += "\r\n";
    if (!openStream(connection, head, headOnly))
        return;
    connection->phase = Connection::Phase::Watcher;
    // A lost connection is tried again soon: the relay may be starting again.
    if (!sendPieces(socket, { head, "retry: 500\n", stateEvent(m_streamEnded) }))
        return socket->abort();
    m_watchers.append(socket);
}

// The page's WebSocket for frames: one binary message a frame, each answered
// with a receipt that also tells how many viewers there are.
void RelayServer::startPusher(Connection *connection, const HttpRequest &request)
{
    const QByteArray key = request.header("sec-websocket-key");
    if (!hasToken(request.header("upgrade"), "websocket") || !hasToken(request.header("connection"), "upgrade")
        || !WebSocketReader::isValidClientKey(key))
        return answerAndClose(connection, 400);
    if (request.header("sec-websocket-version") != "13")
        return answerAndClose(connection, 426, { { "Sec-WebSocket-Version", "13" } });
    if (m_pushers.size() >= MaxPushers) {
        qCDebug(lcRelay).noquote() << "Too many frame sockets: refused one";
        return answerAndClose(connection, 503, { { "Retry-After", "1" } });
    }
    QTcpSocket *socket = connection->socket;
    QByteArray head = responseHead(101,
        { { "Upgrade", "websocket" }, { "Connection", "Upgrade" },
            { "Sec-WebSocket-Accept", WebSocketReader::acceptKey(key) } });
    head += "\r\n";
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connection->phase = Connection::Phase::Pusher;
    // Room for one frame, raw or JPEG, and no more.
    connection->webSocket = std::make_unique<WebSocketReader>(std::min(m_maxBodySize, RawFrame::MaxMessageSize));
    m_pushers.append(socket);
    if (!sendPieces(socket, { head }))
        return socket->abort();
    sendReceipt(connection);
    Q_EMIT pusherAdded();
    if (socket->bytesAvailable() > 0)
        readPusher(connection);
}

void RelayServer::readPusher(Connection *pusher)
{
    const QPointer<QTcpSocket> socket = pusher->socket;
    WebSocketReader &reader = *pusher->webSocket;
    char buffer[64 * 1024];
    while (!reader.hasFailed()) {
        if (reader.hasMessage()) {
            if (!handlePusherMessage(pusher, reader.takeMessage()))
                return;
            continue;
        }
        const qint64 n = socket->peek(buffer, sizeof buffer);
        if (n <= 0)
            return;
        socket->skip(reader.feed(QByteArrayView(buffer, n)));
    }
    qCDebug(lcRelay).noquote() << "Closed the page's frame socket:" << reader.failReason();
    closePusher(pusher, reader.failCode());
}

// False once the pusher is closed or gone.
bool RelayServer::handlePusherMessage(Connection *pusher, WebSocketReader::Message message)
{
    const QPointer<QTcpSocket> socket = pusher->socket;
    switch (message.opcode) {
    case WebSocketReader::Opcode::Binary:
        if (RawFrame::hasMagic(message.payload)) {
            takeRawFrame(pusher, std::move(message.payload));
            return true;
        }
        if (!startsLikeJpeg(message.payload)) {
            qCDebug(lcRelay).noquote() << "Closed the page's frame socket: a frame that is not a JPEG";
            closePusher(pusher, WebSocketReader::UnsupportedData);
            return false;
        }
        ++pusher->taken;
        m_relayedNumber = ++m_arrivals;
        relayFrame(std::move(message.payload));
        // Relaying may have dropped viewers, never this connection.
        if (!socket || !m_connections.contains(socket))
            return false;
        sendReceipt(pusher);
        return true;
    case WebSocketReader::Opcode::Ping:
        sendPieces(socket, { WebSocketReader::frame(WebSocketReader::Opcode::Pong, message.payload) });
        return true;
    case WebSocketReader::Opcode::Pong:
        return true;
    case WebSocketReader::Opcode::Close:
        closePusher(pusher, WebSocketReader::NormalClosure);
        return false;
    default:
        closePusher(pusher, WebSocketReader::UnsupportedData);
        return false;
    }
}

// Answers with a close frame and ends the connection; one that does not
// close its side in time is cut off.
void RelayServer::closePusher(Connection *pusher, quint16 code)
{
    QTcpSocket *socket = pusher->socket;
    m_pushers.removeOne(socket);
    pusher->phase = Connection::Phase::Closing;
    pusher->deadline->start(m_idleTimeout);
    if (!sendPieces(socket, { WebSocketReader::closeFrame(code) }))
        return socket->abort();
    socket->disconnectFromHost();
}

void RelayServer::sendReceipt(Connection *pusher)
{
    QTcpSocket *socket = pusher->socket;
    const QByteArray text = "{\"taken\":" + QByteArray::number(pusher->taken)
        + ",\"viewers\":" + QByteArray::number(m_viewers.size()) + '}';
    // A pusher that is gone is noticed, and forgotten, by its socket.
    sendPieces(socket, { WebSocketReader::frame(WebSocketReader::Opcode::Text, text) });
}

// A raw frame goes to the encoder; its receipt follows once it is encoded (or
// replaced by a newer one), so the page never has more frames in flight than
// it allows itself. A malformed one is answered at once and relays nothing.
void RelayServer::takeRawFrame(Connection *pusher, QByteArray message)
{
    const char *reason = "";
    std::optional<RawFrame> frame = RawFrame::parse(std::move(message), &reason);
    if (!frame) {
        qCDebug(lcRelay).noquote() << "Dropped a raw frame:" << reason;
        return answerPush(pusher->socket);
    }
    if (!m_encoder) {
        m_encoder = std::make_unique<FrameEncoder>(
            JpegQuality, [this](QByteArray jpeg, quint64 ticket) { onEncoded(std::move(jpeg), ticket); });
    }
    const quint64 number = ++m_arrivals;
    m_encoding.insert(number, pusher->socket);
    if (const std::optional<quint64> replaced = m_encoder->submit({ std::move(*frame), number }))
        answerPush(m_encoding.take(*replaced));
}

void RelayServer::onEncoded(QByteArray jpeg, quint64 ticket)
{
    const QPointer<QTcpSocket> pusher = m_encoding.take(ticket);
    if (jpeg.isEmpty())
        qCDebug(lcRelay).noquote() << "Could not encode a raw frame";
    else if (ticket > m_relayedNumber) {
        m_relayedNumber = ticket;
        ++m_encodedFrames;
        relayFrame(std::move(jpeg));
    }
    answerPush(pusher);
}

// One more of the pusher's frames is done with: its receipt says so.
void RelayServer::answerPush(const QPointer<QTcpSocket> &socket)
{
    Connection *pusher = socket ? m_connections.value(socket) : nullptr;
    if (!pusher || pusher->phase != Connection::Phase::Pusher)
        return;
    ++pusher->taken;
    sendReceipt(pusher);
}

// The viewers changed: every pusher learns their number.
void RelayServer::sendReceipts()
{
    const QList<QPointer<QTcpSocket>> pushers = m_pushers;
    for (const QPointer<QTcpSocket> &socket : pushers) {
        if (Connection *pusher = socket ? m_connections.value(socket) : nullptr)
            sendReceipt(pusher);
    }
}

// The page's word on the stream: "ended" (it ended as an error) or "live".
void RelayServer::takeState(Connection *connection, const QByteArray &state)
{
    if (state != "ended" && state != "live")
        return answerAndClose(connection, 400);
    const bool ended = state == "ended";
    answerAndClose(connection, 204);
    if (ended == m_streamEnded)
        return;
    m_streamEnded = ended;
    const QByteArray event = stateEvent(ended);
    const QList<QPointer<QTcpSocket>> watchers = m_watchers;
    for (const QPointer<QTcpSocket> &socket : watchers) {
        if (socket && m_connections.contains(socket) && !sendPieces(socket, { event }))
            socket->abort();
    }
    Q_EMIT streamEndedChanged();
}

// Stores the frame and hands it to every viewer at once: no viewer waits on
// another, and the page's next frame does not wait on any viewer.
void RelayServer::relayFrame(QByteArray frame)
{
    if (frame.isEmpty())
        return;
    m_latestFrame = std::move(frame);
    Q_EMIT frameReceived();

    const QList<QPointer<QTcpSocket>> viewers = m_viewers;
    for (const QPointer<QTcpSocket> &socket : viewers) {
        if (Connection *viewer = socket ? m_connections.value(socket) : nullptr)
            offerFrame(viewer);
    }
}

// A viewer whose previous part is still in the socket's buffer gets the frame
// as its one waiting frame (a newer one replaces it); any other viewer gets it
// at once.
void RelayServer::offerFrame(Connection *viewer)
{
    QTcpSocket *socket = viewer->socket;
    if (socket->state() != QAbstractSocket::ConnectedState)
        return dropViewer(socket);
    if (socket->bytesToWrite() > 0) {
        viewer->pending = m_latestFrame;
        return;
    }
    sendFrame(viewer, m_latestFrame);
}

void RelayServer::sendFrame(Connection *viewer, const QByteArray &frame)
{
    QTcpSocket *socket = viewer->socket;
    const bool sent = viewer->browserViewer ? sendPieces(socket, { frame, BrowserPartEnd })
                                            : sendPieces(socket, { partHead(frame.size()), frame, PartEnd });
    if (!sent)
        return dropViewer(socket);
    if (socket->bytesToWrite() > 0 && !viewer->drain->isActive())
        viewer->drain->start();
}

// Part of a viewer's buffered bytes left: it is alive, so its drain time
// starts again; once the buffer is empty its waiting frame goes out.
void RelayServer::onViewerWritten(Connection *viewer)
{
    QTcpSocket *socket = viewer->socket;
    if (socket->bytesToWrite() > 0) {
        viewer->drain->start();
        return;
    }
    viewer->drain->stop();
    if (!viewer->pending.isEmpty())
        sendFrame(viewer, std::exchange(viewer->pending, {}));
}

void RelayServer::dropViewer(QTcpSocket *socket)
{
    // abort() reports the disconnection, which forgets the connection.
    socket->abort();
    forget(socket);
}

} // namespace velmora
