/*
 * Opens a non-blocking TCP socket on the loopback address and hands each accepted connection to
 * whoever receives accepted(). A notifier wakes acceptAll(), which takes waiting clients until the
 * queue is empty; an error that is not one client's own goes to backOff(), which mutes the
 * notifier for a while. m_fd is set only once the socket listens, so a failed listen() leaves the
 * object closed.
 */
#include "stream/relay_listener.h"

#include "platform/descriptor.h"
#include "utils/logging.h"

#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velmora {

namespace {

constexpr int ListenBacklog = 128;

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

void setCloseOnExec(int fd)
{
    ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
}

int acceptOne(int listener)
{
#if defined(SOCK_CLOEXEC) && defined(Q_OS_LINUX)
    // The flag is set in the same call, so a process started from another thread cannot inherit
    // the descriptor in between.
    return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
#else
    const int fd = ::accept(listener, nullptr, nullptr);
    if (fd >= 0)
        setCloseOnExec(fd);
    return fd;
#endif
}

} // namespace

RelayListener::RelayListener(QObject *parent)
    : QObject(parent)
{ }

RelayListener::~RelayListener()
{
    close();
}

bool RelayListener::listen(quint16 port)
{
    close();
    m_error.clear();
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        m_error = systemError(errno);
        return false;
    }
    setCloseOnExec(fd);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    // As QTcpServer does: a port whose last connections wait in TIME_WAIT can
    // be bound again at once.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(fd, ListenBacklog) != 0) {
        // The text is taken before the descriptor is closed, which may change errno.
        m_error = systemError(errno);
        closeDescriptor(fd);
        return false;
    }
    // For port 0 the system picks the number at bind, so the real one is read back from the
    // socket.
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    m_port = ntohs(address.sin_port);
    m_fd = fd;
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &RelayListener::acceptAll);
    return true;
}

void RelayListener::close()
{
    // The notifier goes first, so it never watches a closed descriptor or one whose number has
    // been reused.
    delete m_notifier;
    m_notifier = nullptr;
    if (m_fd >= 0)
        closeDescriptor(m_fd);
    m_fd = -1;
    m_failing = false;
}

void RelayListener::acceptAll()
{
    const QPointer<RelayListener> self(this);
    const int listener = m_fd;
    // A receiver of accepted() may close or delete this listener; self is tested first because
    // m_fd is gone with the object.
    while (self && m_fd == listener) {
        const int fd = acceptOne(listener);
        if (fd < 0) {
            const int error = errno;
            if (error == EAGAIN || error == EWOULDBLOCK)
                return;
            // That one client's trouble (it left before it was accepted): the next.
            if (error == EINTR || error == ECONNABORTED || error == EPROTO)
                continue;
            return backOff(error);
        }
        if (m_failing) {
            qCDebug(lcRelay).noquote() << "Accepting connections again";
            m_failing = false;
        }
        Q_EMIT accepted(fd);
    }
}

void RelayListener::backOff(int error)
{
    if (!m_failing)
        qCWarning(lcRelay).noquote() << "Cannot accept connections:" << systemError(error) << "- retrying";
    m_failing = true;
    // Waiting clients keep the socket readable, so an enabled notifier would fire again at once.
    // The timer is bound to the notifier: close() deletes it, and the pending resume with it.
    m_notifier->setEnabled(false);
    // Level-triggered: once enabled again, clients still waiting wake it at once.
    QTimer::singleShot(m_retryDelay, m_notifier, [notifier = m_notifier] { notifier->setEnabled(true); });
}

} // namespace velmora
