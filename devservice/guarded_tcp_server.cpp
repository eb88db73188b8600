#include "guarded_tcp_server.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

namespace velmora::service {

namespace {
const qint64 kMaxDrainBytes = 64LL * 1024 * 1024;
const int kDrainTimeoutMs = 30000;
} // namespace

GuardedTcpServer::GuardedTcpServer(const BodyLimits &limits, QObject *parent)
    : QTcpServer(parent)
    , m_limits(limits)
{ }

void GuardedTcpServer::incomingConnection(qintptr handle)
{
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(handle)) {
        delete socket;
        return;
    }
    m_connections.insert(socket, Connection());
    // Connected before the HTTP server's own handlers, so these run first.
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
    connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { onBytesWritten(socket); });
    connect(socket, &QObject::destroyed, this, [this, socket] { m_connections.remove(socket); });
    addPendingConnection(socket);
}

void GuardedTcpServer::onReadyRead(QTcpSocket *socket)
{
    auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    Connection &c = *it;
    if (c.rejected) {
        swallow(socket, c);
        return;
    }
    if (!c.headDone) {
        readHead(socket, c);
        return;
    }
    c.bodyReceived += socket->bytesAvailable();
    // Chunk framing counts too; allow it a little room.
    const qint64 allowed = c.chunked ? c.limit + c.limit / 32 + 1024 : c.limit;
    if (c.bodyReceived > allowed)
        reject(socket, c, 413, "Payload Too Large", QStringLiteral("The request body is too large."), 0);
}

void GuardedTcpServer::readHead(QTcpSocket *socket, Connection &c)
{
    // Only look: the HTTP server reads the same bytes after this.
    const QByteArray fresh = socket->peek(socket->bytesAvailable());
    c.head.append(fresh);
    const qsizetype end = c.head.indexOf("\r\n\r\n");
    if (end < 0) {
        if (c.head.size() > BodyLimits::kMaxHeadBytes) {
            reject(socket, c, 431, "Request Header Fields Too Large",
                QStringLiteral("The request line and headers are too large."), 0);
        }
        return;
    }
    if (end > BodyLimits::kMaxHeadBytes) {
        reject(socket, c, 431, "Request Header Fields Too Large",
            QStringLiteral("The request line and headers are too large."), 0);
        return;
    }
    const QList<QByteArray> lines = c.head.left(end).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    QByteArray target = requestLine.value(1);
    if (const qsizetype query = target.indexOf('?'); query >= 0)
        target.truncate(query);
    c.limit = m_limits.forPath(QString::fromLatin1(target));

    qint64 contentLength = 0;
    bool lengthOk = true;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length")
            contentLength = value.toLongLong(&lengthOk);
        else if (name == "transfer-encoding" && value.toLower().contains("chunked"))
            c.chunked = true;
    }
    c.headDone = true;
    c.bodyReceived = c.head.size() - (end + 4);
    c.head.clear();
    if (lengthOk && contentLength > c.limit) {
        reject(socket, c, 413, "Payload Too Large",
            QStringLiteral("The request body is too large (at most %1 bytes here).").arg(c.limit),
            contentLength - c.bodyReceived);
        return;
    }
    if (c.bodyReceived > c.limit && !c.chunked)
        reject(socket, c, 413, "Payload Too Large", QStringLiteral("The request body is too large."), 0);
}

void GuardedTcpServer::onBytesWritten(QTcpSocket *socket)
{
    auto it = m_connections.find(socket);
    if (it == m_connections.end() || it->rejected || socket->bytesToWrite() > 0)
        return;
    // A whole answer has gone out: what arrives next is a new request.
    *it = Connection();
}

void GuardedTcpServer::reject(
    QTcpSocket *socket, Connection &c, int status, const QByteArray &reason, const QString &message, qint64 drain)
{
    c.rejected = true;
    c.drainLeft = std::clamp<qint64>(drain, 0, kMaxDrainBytes);
    const QByteArray body
        = QJsonDocument(QJsonObject{ { QStringLiteral("error"), message } }).toJson(QJsonDocument::Compact);
    socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason
        + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\nConnection: close\r\n\r\n" + body);
    swallow(socket, c);
    // A client that stops sending is not waited for.
    QTimer::singleShot(kDrainTimeoutMs, socket, [socket] { socket->abort(); });
}

void GuardedTcpServer::swallow(QTcpSocket *socket, Connection &c)
{
    // Read the refused bytes here so the HTTP server never sees them. Ending
    // its read transaction first lets the socket forget them.
    if (socket->isTransactionStarted())
        socket->commitTransaction();
    c.drainLeft -= socket->readAll().size();
    if (c.drainLeft <= 0 && socket->state() == QAbstractSocket::ConnectedState)
        socket->disconnectFromHost();
}

} // namespace velmora::service
