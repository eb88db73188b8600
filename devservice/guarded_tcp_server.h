#pragma once

#include "body_limits.h"

#include <QHash>
#include <QTcpServer>

class QTcpSocket;

namespace velmora::service {

// The listening socket under the HTTP server. It watches each connection's
// bytes before the HTTP server reads them and refuses, with a JSON answer, a
// request whose head is too large (431) or whose body would pass the limit of
// its path (413) — before the body is buffered. QHttpServer 6.4 has no limits
// of its own.
class GuardedTcpServer : public QTcpServer
{
    Q_OBJECT
public:
    explicit GuardedTcpServer(const BodyLimits &limits, QObject *parent = nullptr);

protected:
    void incomingConnection(qintptr handle) override;

private:
    struct Connection {
        QByteArray head; // the request line and headers read so far
        bool headDone = false;
        bool chunked = false;
        qint64 limit = 0;
        qint64 bodyReceived = 0;
        bool rejected = false;
        qint64 drainLeft = 0; // bytes of a refused body still to swallow before closing
    };

    void onReadyRead(QTcpSocket *socket);
    void onBytesWritten(QTcpSocket *socket);
    void readHead(QTcpSocket *socket, Connection &c);
    void reject(
        QTcpSocket *socket, Connection &c, int status, const QByteArray &reason, const QString &message, qint64 drain);
    void swallow(QTcpSocket *socket, Connection &c);

    BodyLimits m_limits;
    QHash<QTcpSocket *, Connection> m_connections;
};

} // namespace velmora::service
