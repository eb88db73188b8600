#include "stream/relay_server.h"

#include "stream/http_request_reader.h"

#include <QDebug>
#include <QFile>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <utility>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <sys/socket.h>
#include <sys/uio.h>
#endif

namespace velmora {

namespace {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

constexpr QByteArrayView PartEnd("\r\n");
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
        qWarning().noquote() << "[RelayServer] Missing resource" << path;
        return {};
    }
    return file.readAll();
}

const QByteArray &popoutPage()
{
    static const QByteArray page = loadResource(QStringLiteral(":/qt/qml/Velmora/stream/popout.html"));
    return page;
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
    return "--frame\r\nContent-Type: image/jpeg\r\nContent-Length: " + QByteArray::number(frameSize) + "\r\n\r\n";
}

// "image/jpeg", in any case, with or without parameters.
bool isJpegType(const QByteArray &contentType)
{
    const qsizetype semicolon = contentType.indexOf(';');
    return (semicolon < 0 ? contentType : contentType.first(semicolon)).trimmed().toLower() == "image/jpeg";
}

} // namespace

// One accepted connection. It reads one request; the answer either closes the
// connection or, for /stream, keeps it as a viewer.
struct RelayServer::Connection {
    enum class Phase { Reading, Viewer, Closing };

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
    m_server = std::make_unique<QTcpServer>();
    connect(m_server.get(), &QTcpServer::newConnection, this, &RelayServer::onNewConnection);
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
          "Feature-Policy: camera *; microphone *\r\n"
          "Permissions-Policy: camera=(*), microphone=(*)\r\n"
          "Cross-Origin-Opener-Policy: same-origin\r\n"
          "Cross-Origin-Embedder-Policy: require-corp\r\n";
    qDebug().noquote() << "[RelayServer] Listening on" << m_origin;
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
        if (candidate != 0 && m_server->listen(QHostAddress::LocalHost, candidate))
            return m_server->serverPort();
    }
    if (m_server->listen(QHostAddress::LocalHost, 0))
        return m_server->serverPort();
    return 0;
}

void RelayServer::closeNow()
{
    const QList<QTcpSocket *> sockets = m_connections.keys();
    for (QTcpSocket *socket : sockets) {
        socket->disconnect(this);
        socket->abort();
        forget(socket);
    }
    m_viewers.clear();
    if (m_server) {
        m_server->close();
        m_server.reset();
    }
}

void RelayServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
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
    if (connection->phase == Connection::Phase::Viewer)
        m_viewers.removeOne(socket);
    connection->idle->stop();
    connection->deadline->stop();
    if (connection->drain)
        connection->drain->stop();
    delete connection;
    socket->disconnect(this);
    socket->deleteLater();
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
        qDebug().noquote() << "[RelayServer] Rejected request:" << reader.errorReason();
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
        qDebug().noquote() << "[RelayServer] Rejected request for another host";
        answerAndClose(connection, 403);
        return false;
    }
    if (request.path == "/push" && request.method == "POST") {
        // Frames come from the page, which is served from this origin. A
        // browser names the page that sends a request in Origin; programs
        // that are no web page (ffmpeg, curl) send none.
        const QByteArray origin = request.header("origin");
        if (!origin.isNull() && origin != m_origin) {
            qDebug().noquote() << "[RelayServer] Rejected a push from another origin";
            answerAndClose(connection, 403);
            return false;
        }
        // An empty push changes nothing, whatever it says it holds.
        if (reader.announcedBodySize() > 0 && !isJpegType(request.header("content-type"))) {
            qDebug().noquote() << "[RelayServer] Rejected a push that is not a JPEG";
            answerAndClose(connection, 415, { { "Accept-Post", "image/jpeg" } });
            return false;
        }
    }
    if (reader.state() == HttpRequestReader::State::ReadingBody) {
        // A body is on its way: it may take its share of the upload limits.
        const qsizetype announced = reader.announcedBodySize();
        if (m_uploads >= m_maxUploads || announced > m_maxUploadBytes - m_uploadBytes) {
            qDebug().noquote() << "[RelayServer] Refused a body: too many uploads at once";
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
    if (path == "/push") {
        if (method != "POST")
            return answerAndClose(connection, 405, { { "Allow", "POST, OPTIONS" } });
        return relayFrame(connection, std::move(request.body));
    }
    if (path == "/stream")
        return startViewer(connection, headOnly);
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

void RelayServer::startViewer(Connection *connection, bool headOnly)
{
    QTcpSocket *socket = connection->socket;
    QByteArray head = responseHead(200,
        { { "Content-Type", "multipart/x-mixed-replace; boundary=frame" }, { "Cache-Control", "no-cache" },
            { "Connection", "keep-alive" } });
    head += "\r\n";
    if (headOnly) {
        connection->phase = Connection::Phase::Closing;
        connection->deadline->start(m_idleTimeout);
        socket->write(head);
        socket->disconnectFromHost();
        return;
    }
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, ViewerSendBufferSize);
    connection->phase = Connection::Phase::Viewer;
    connection->drain = new QTimer(socket);
    connection->drain->setSingleShot(true);
    connection->drain->setInterval(m_drainTimeout);
    connect(connection->drain, &QTimer::timeout, this, [this, socket] {
        qDebug().noquote() << "[RelayServer] Dropped a stalled viewer";
        dropViewer(socket);
    });
    // The latest frame goes first, into the socket's buffer: any frame relayed
    // from now on waits behind it.
    socket->write(head);
    if (!m_latestFrame.isEmpty()) {
        socket->write(partHead(m_latestFrame.size()));
        socket->write(m_latestFrame);
        socket->write(PartEnd.data(), PartEnd.size());
    }
    m_viewers.append(socket);
    socket->flush();
    if (!m_connections.contains(socket))
        return; // the flush found the viewer gone
    if (socket->bytesToWrite() > 0)
        connection->drain->start();
    Q_EMIT viewerAdded();
}

// Hands a frame to every viewer and answers the push at once: no viewer
// waits on another, and the page's next frame does not wait on any viewer.
void RelayServer::relayFrame(Connection *connection, QByteArray frame)
{
    if (frame.isEmpty())
        return answerAndClose(connection, 204);
    const QPointer<QTcpSocket> pusher = connection->socket;
    m_latestFrame = std::move(frame);
    Q_EMIT frameReceived();

    const QList<QPointer<QTcpSocket>> viewers = m_viewers;
    for (const QPointer<QTcpSocket> &socket : viewers) {
        if (Connection *viewer = socket ? m_connections.value(socket) : nullptr)
            offerFrame(viewer);
    }
    if (Connection *c = pusher ? m_connections.value(pusher) : nullptr)
        answerAndClose(c, 204);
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
    if (!sendPieces(socket, { partHead(frame.size()), frame, PartEnd }))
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
    m_viewers.removeOne(socket);
    // abort() reports the disconnection, which forgets the connection.
    socket->abort();
    forget(socket);
}

} // namespace velmora
