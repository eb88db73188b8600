#include "stream/relay_server.h"

#include "stream/http_request_reader.h"

#include <QDebug>
#include <QFile>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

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
// viewer that keeps up never makes the relay wait on the event loop.
constexpr int ViewerSendBufferSize = 2 * 1024 * 1024;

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
    case 431:
        return "Request Header Fields Too Large";
    case 501:
        return "Not Implemented";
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

// Sends the pieces of one part to a viewer. While the socket's own buffer is
// empty they go straight to the kernel in one call, without copying the frame;
// whatever the kernel does not take yet is queued in the socket, behind which
// Qt goes on writing. Returns false when the viewer is gone.
bool sendPart(QTcpSocket *socket, std::initializer_list<QByteArrayView> pieces)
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

} // namespace

// One accepted connection. It reads one request; the answer either closes the
// connection or, for /stream, keeps it as a viewer.
struct RelayServer::Connection {
    enum class Phase { Reading, Relaying, Viewer, Closing };

    Connection(QTcpSocket *s, qsizetype maxHead, qsizetype maxBody)
        : socket(s)
        , reader(maxHead, maxBody)
    { }

    QPointer<QTcpSocket> socket;
    HttpRequestReader reader;
    QTimer timer;
    Phase phase = Phase::Reading;
    bool headChecked = false;
};

// One frame on its way to the viewers, one viewer after the other.
struct RelayServer::RelayJob {
    QByteArray head; // the part's head, built once for every viewer
    QByteArray frame;
    QList<QPointer<QTcpSocket>> viewers;
    qsizetype index = 0;
    bool written = false;
    QList<QPointer<QTcpSocket>> dead;
    QPointer<QTcpSocket> pusher;
    // While waiting for a viewer to drain: the deadline and the context that
    // owns the wait's signal connections.
    bool waiting = false;
    QTimer deadline;
    std::unique_ptr<QObject> waitContext;
};

RelayServer::RelayServer(QObject *parent)
    : QObject(parent)
    , m_morePorts(&RelayServer::randomPorts)
    , m_maxHeadSize(HttpRequestReader::DefaultMaxHeadSize)
    , m_maxBodySize(HttpRequestReader::DefaultMaxBodySize)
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

void RelayServer::setDrainTimeout(std::chrono::milliseconds timeout)
{
    m_drainTimeout = timeout;
}

void RelayServer::setRequestLimits(qsizetype maxHeadSize, qsizetype maxBodySize)
{
    m_maxHeadSize = maxHeadSize;
    m_maxBodySize = maxBodySize;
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
    const QByteArray origin = this->origin().toLatin1();
    m_commonHeaders = "Access-Control-Allow-Origin: " + origin
        + "\r\n"
          "Access-Control-Allow-Methods: GET, POST, OPTIONS\r\n"
          "Access-Control-Allow-Headers: Content-Type\r\n"
          "Feature-Policy: camera *; microphone *\r\n"
          "Permissions-Policy: camera=(*), microphone=(*)\r\n"
          "Cross-Origin-Opener-Policy: same-origin\r\n"
          "Cross-Origin-Embedder-Policy: require-corp\r\n";
    qDebug().noquote() << "[RelayServer] Listening on" << origin;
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
    m_jobs.clear();
    const QList<QPointer<QTcpSocket>> viewers = std::exchange(m_viewers, {});
    const QHash<QTcpSocket *, Connection *> connections = std::exchange(m_connections, {});
    for (auto it = connections.cbegin(); it != connections.cend(); ++it) {
        QTcpSocket *socket = it.key();
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
        delete it.value();
    }
    if (m_server) {
        m_server->close();
        m_server.reset();
    }
}

void RelayServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        auto *connection = new Connection(socket, m_maxHeadSize, m_maxBodySize);
        m_connections.insert(socket, connection);
        connection->timer.setSingleShot(true);
        connection->timer.setInterval(m_idleTimeout);
        connect(&connection->timer, &QTimer::timeout, socket, [socket] { socket->abort(); });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            if (Connection *c = m_connections.value(socket))
                onReadyRead(c);
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { onDisconnected(socket); });
        connection->timer.start();
        if (socket->bytesAvailable() > 0)
            onReadyRead(connection);
    }
}

void RelayServer::onDisconnected(QTcpSocket *socket)
{
    Connection *connection = m_connections.take(socket);
    if (!connection)
        return;
    if (connection->phase == Connection::Phase::Viewer)
        m_viewers.removeOne(socket);
    delete connection;
    socket->deleteLater();
}

void RelayServer::onReadyRead(Connection *connection)
{
    QTcpSocket *socket = connection->socket;
    if (connection->phase != Connection::Phase::Reading) {
        // A viewer or a finished request has nothing more to say; drop what it sends.
        socket->skip(socket->bytesAvailable());
        return;
    }
    connection->timer.start();
    HttpRequestReader &reader = connection->reader;
    char buffer[16 * 1024];
    while (socket->bytesAvailable() > 0) {
        if (reader.state() == HttpRequestReader::State::ReadingBody) {
            const qint64 n = socket->read(reader.bodyWritePointer(), reader.bodyRemaining());
            if (n <= 0)
                break;
            reader.bodyWritten(n);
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
    const QByteArray host = connection->reader.request().header("host").toLower();
    const QByteArray port = QByteArray::number(m_port);
    if (host == "127.0.0.1:" + port || host == "localhost:" + port)
        return true;
    qDebug().noquote() << "[RelayServer] Rejected request for another host";
    answerAndClose(connection, 403);
    return false;
}

void RelayServer::handleRequest(Connection *connection, HttpRequest request)
{
    connection->timer.stop();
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
    // The answer may not take longer than a request would to arrive.
    connection->timer.start();
    socket->write(head);
    if (!body.isEmpty() && !headOnly && status != 204)
        socket->write(body);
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
        connection->timer.start();
        socket->write(head);
        socket->disconnectFromHost();
        return;
    }
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, ViewerSendBufferSize);
    connection->phase = Connection::Phase::Viewer;
    socket->write(head);
    if (!m_latestFrame.isEmpty()) {
        socket->write("--frame\r\nContent-Type: image/jpeg\r\nContent-Length: "
            + QByteArray::number(m_latestFrame.size()) + "\r\n\r\n");
        socket->write(m_latestFrame);
        socket->write(PartEnd.data(), PartEnd.size());
    }
    socket->flush();
    // Writing the first part into the socket before joining keeps the order:
    // any frame relayed from now on is queued behind it.
    m_viewers.append(socket);
    Q_EMIT viewerAdded();
}

void RelayServer::relayFrame(Connection *connection, QByteArray frame)
{
    if (frame.isEmpty())
        return answerAndClose(connection, 204);
    connection->phase = Connection::Phase::Relaying;
    m_latestFrame = frame;
    Q_EMIT frameReceived();

    auto job = std::make_shared<RelayJob>();
    job->pusher = connection->socket;
    job->head = partHead(frame.size());
    job->frame = std::move(frame);
    // A copy of the list: viewers that join while this frame is on its way
    // got it as their first part already.
    job->viewers = m_viewers;
    job->deadline.setSingleShot(true);
    job->deadline.setInterval(m_drainTimeout);
    m_jobs.append(job);
    advanceRelay(job.get());
}

void RelayServer::advanceRelay(RelayJob *job)
{
    while (job->index < job->viewers.size()) {
        QTcpSocket *socket = job->viewers.at(job->index);
        if (!socket || socket->state() != QAbstractSocket::ConnectedState) {
            job->dead.append(socket);
            ++job->index;
            job->written = false;
            continue;
        }
        if (!job->written) {
            job->written = true;
            if (!sendPart(socket, { job->head, job->frame, PartEnd })) {
                job->dead.append(socket);
                ++job->index;
                job->written = false;
                continue;
            }
        }
        if (socket->bytesToWrite() == 0) {
            ++job->index;
            job->written = false;
            continue;
        }

        // The kernel did not take the whole part yet: wait for this viewer to
        // drain, but never longer than the drain time-out. The wait goes on
        // from a queued call, so no signal's sender is deleted in its own
        // emission when the job ends.
        std::weak_ptr<RelayJob> weak;
        for (const auto &owned : std::as_const(m_jobs)) {
            if (owned.get() == job)
                weak = owned;
        }
        auto next = [this, job, weak](bool alive) {
            if (!job->waiting)
                return;
            job->waiting = false;
            job->deadline.stop();
            if (!alive)
                job->dead.append(job->viewers.at(job->index));
            ++job->index;
            job->written = false;
            QMetaObject::invokeMethod(
                this,
                [this, weak] {
                    if (const auto locked = weak.lock()) {
                        locked->waitContext.reset();
                        advanceRelay(locked.get());
                    }
                },
                Qt::QueuedConnection);
        };
        QPointer<QTcpSocket> guarded(socket);
        job->waiting = true;
        job->waitContext = std::make_unique<QObject>();
        QObject *context = job->waitContext.get();
        connect(socket, &QTcpSocket::bytesWritten, context, [guarded, next](qint64) {
            if (guarded && guarded->bytesToWrite() == 0)
                next(true);
        });
        connect(socket, &QTcpSocket::disconnected, context, [next] { next(false); });
        connect(socket, &QObject::destroyed, context, [next] { next(false); });
        connect(&job->deadline, &QTimer::timeout, context, [next] { next(false); });
        job->deadline.start();
        return;
    }
    finishRelay(job);
}

void RelayServer::finishRelay(RelayJob *job)
{
    const QList<QPointer<QTcpSocket>> dead = job->dead;
    const QPointer<QTcpSocket> pusher = job->pusher;
    m_jobs.removeIf([job](const std::shared_ptr<RelayJob> &owned) { return owned.get() == job; });
    for (const QPointer<QTcpSocket> &socket : dead) {
        if (socket)
            dropViewer(socket);
    }
    if (pusher) {
        if (Connection *connection = m_connections.value(pusher))
            answerAndClose(connection, 204);
    }
}

void RelayServer::dropViewer(QTcpSocket *socket)
{
    m_viewers.removeOne(socket);
    // abort() reports the disconnection, which forgets the connection.
    socket->abort();
    if (Connection *connection = m_connections.take(socket)) {
        delete connection;
        socket->deleteLater();
    }
}

} // namespace velmora
