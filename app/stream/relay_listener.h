#pragma once

#include <QObject>
#include <QString>

#include <chrono>

class QSocketNotifier;

namespace velmora {

// The relay's listening socket on 127.0.0.1.
//
// It accepts by itself rather than through QTcpServer, whose loop (Qt 6.4)
// retries a failing accept at once: with no descriptor free it spins on
// EMFILE, a whole core, and the process never gets a moment to recover. Here
// a failed accept (out of descriptors or memory) is said once on the console,
// accepting rests for the retry delay and then resumes, so the relay answers
// again as soon as descriptors are free.
class RelayListener : public QObject
{
    Q_OBJECT
public:
    explicit RelayListener(QObject *parent = nullptr);
    ~RelayListener() override;

    // Binds 127.0.0.1 at the port (0: one the system picks). On failure
    // returns false and errorString() says why.
    bool listen(quint16 port);
    void close();
    bool isListening() const { return m_fd >= 0; }
    quint16 port() const { return m_port; }
    QString errorString() const { return m_error; }

    void setRetryDelay(std::chrono::milliseconds delay) { m_retryDelay = delay; }

Q_SIGNALS:
    // A new connection; the receiver owns the descriptor.
    void accepted(int descriptor);

private:
    void acceptAll();
    void backOff(int error);

    int m_fd = -1;
    quint16 m_port = 0;
    QString m_error;
    QSocketNotifier *m_notifier = nullptr;
    std::chrono::milliseconds m_retryDelay{ 200 };
    bool m_failing = false; // accepting failed, and nothing was accepted since
};

} // namespace velmora
