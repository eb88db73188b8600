#pragma once

#include "body_limits.h"
#include "http_connection.h"

#include <QHostAddress>
#include <QObject>

class QSocketNotifier;

namespace velmora::service {

// The listening socket. Each accepted connection becomes an HttpConnection,
// which reads requests strictly and refuses a malformed, oversized or slow
// one itself (400/413/431/408, ...) before any of it is buffered past its
// limit.
//
// It accepts by itself rather than through QTcpServer, whose loop retries a
// failing accept at once (with no descriptor free it spins on EMFILE) and
// offers no way to wait. Here at most ConnectionSettings::maxConnections are
// open at once: at the cap it stops accepting, and further clients wait in the
// listen queue until one closes. When accepting fails (out of descriptors) it
// logs that, waits a moment and tries again, so the service answers as soon
// as descriptors are free again.
class GuardedTcpServer : public QObject
{
    Q_OBJECT
public:
    GuardedTcpServer(const BodyLimits &limits, const ConnectionSettings &settings, HttpConnection::Dispatch dispatch,
        QObject *parent = nullptr);
    ~GuardedTcpServer() override;

    bool listen(const QHostAddress &address, quint16 port);
    QString errorString() const { return m_error; }
    quint16 serverPort() const { return m_port; }

    int openConnections() const { return m_open; }
    int maxConnections() const { return m_settings.maxConnections; }

    // The cap when none is configured: what the descriptor limit leaves after
    // a reserve for the database, files and the event loop.
    static int defaultMaxConnections();

private:
    void acceptConnections();
    void backOff(int error);
    void updateAccepting();

    BodyLimits m_limits;
    ConnectionSettings m_settings;
    HttpConnection::Dispatch m_dispatch;
    int m_fd = -1;
    quint16 m_port = 0;
    QString m_error;
    QSocketNotifier *m_notifier = nullptr;
    int m_open = 0;
    bool m_backingOff = false; // accepting failed a moment ago
    bool m_acceptFailing = false; // nothing accepted since the last failure
};

} // namespace velmora::service
