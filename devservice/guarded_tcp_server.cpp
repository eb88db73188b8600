/*
 * Listens on a raw non-blocking socket and turns accepted descriptors into HttpConnection objects.
 * listen() prepares the socket and a read notifier, which calls acceptConnections() when clients
 * are waiting. That loop runs until the queue is empty, the cap is reached or accepting fails.
 * Whether the notifier is enabled depends on m_open and m_backingOff, so a change to either has to
 * be followed by updateAccepting().
 */
#include "guarded_tcp_server.h"

#include <QDebug>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velmora::service {

namespace {
const int kAcceptRetryMs = 200;
const int kDescriptorReserve = 32;
const int kMaxDefaultConnections = 256;
const int kListenBacklog = 128;

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}
} // namespace

GuardedTcpServer::GuardedTcpServer(
    const BodyLimits &limits, const ConnectionSettings &settings, HttpConnection::Dispatch dispatch, QObject *parent)
    : QObject(parent)
    , m_limits(limits)
    , m_settings(settings)
    , m_dispatch(std::move(dispatch))
{
    // Zero or less means that no cap is configured. It is replaced here once, so the rest of the
    // class can rely on a positive cap.
    if (m_settings.maxConnections <= 0)
        m_settings.maxConnections = defaultMaxConnections();
}

GuardedTcpServer::~GuardedTcpServer()
{
    // The notifier goes first, because it must not go on watching a descriptor that is already
    // closed.
    delete m_notifier;
    if (m_fd >= 0)
        ::close(m_fd);
}

int GuardedTcpServer::defaultMaxConnections()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return kMaxDefaultConnections;
    const auto available = qint64(limit.rlim_cur) - kDescriptorReserve;
    // A limit of 1024 leaves 992 and is cut to 256; 200 gives 168; 20 would give -12 and is raised
    // to 4, so the service can still answer.
    return int(std::clamp<qint64>(available, 4, kMaxDefaultConnections));
}

bool GuardedTcpServer::listen(const QHostAddress &address, quint16 port)
{
    // sockaddr_storage is large enough and suitably aligned for either family. Zeroing it also
    // clears the fields that are not set below.
    sockaddr_storage storage{};
    socklen_t length = 0;
    const bool v4 = address.protocol() == QAbstractSocket::IPv4Protocol;
    if (v4) {
        auto *in = reinterpret_cast<sockaddr_in *>(&storage);
        in->sin_family = AF_INET;
        in->sin_port = htons(port);
        in->sin_addr.s_addr = htonl(address.toIPv4Address());
        length = sizeof(sockaddr_in);
    } else {
        // IPv6, or any address (both families through one IPv6 socket).
        auto *in6 = reinterpret_cast<sockaddr_in6 *>(&storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        if (address.protocol() == QAbstractSocket::IPv6Protocol) {
            const Q_IPV6ADDR bytes = address.toIPv6Address();
            std::memcpy(&in6->sin6_addr, bytes.c, sizeof(bytes.c));
        } else {
            in6->sin6_addr = in6addr_any;
        }
        length = sizeof(sockaddr_in6);
    }

    // Non-blocking, so that the accept loop gets EAGAIN on an empty queue instead of halting the
    // event loop.
    m_fd = ::socket(v4 ? AF_INET : AF_INET6, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_fd < 0) {
        m_error = systemError(errno);
        return false;
    }
    const int on = 1;
    ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    // The system default may limit an IPv6 socket to IPv6 clients. Switching that off lets IPv4
    // clients in too, and it has to happen before bind().
    if (!v4 && address.protocol() != QAbstractSocket::IPv6Protocol) {
        const int off = 0;
        ::setsockopt(m_fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof(off));
    }
    if (::bind(m_fd, reinterpret_cast<sockaddr *>(&storage), length) != 0 || ::listen(m_fd, kListenBacklog) != 0) {
        // Read before close(), which may overwrite errno.
        m_error = systemError(errno);
        ::close(m_fd);
        m_fd = -1;
        return false;
    }
    // With port 0 the kernel picks a free port, so the actual number is asked for rather than
    // copied from the argument.
    sockaddr_storage bound{};
    socklen_t boundLength = sizeof(bound);
    ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&bound), &boundLength);
    m_port = ntohs(bound.ss_family == AF_INET ? reinterpret_cast<sockaddr_in *>(&bound)->sin_port
                                              : reinterpret_cast<sockaddr_in6 *>(&bound)->sin6_port);

    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &GuardedTcpServer::acceptConnections);
    return true;
}

void GuardedTcpServer::acceptConnections()
{
    while (m_open < m_settings.maxConnections && !m_backingOff) {
        const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            // Kept at once, since later calls may change errno.
            const int error = errno;
            if (error == EAGAIN || error == EWOULDBLOCK)
                break;
            // That one client's trouble (it left before being accepted, ...): go on with the next.
            if (error == EINTR || error == ECONNABORTED || error == EPROTO || error == ENETDOWN || error == ENOPROTOOPT
                || error == EHOSTDOWN || error == ENONET || error == EHOSTUNREACH || error == ENETUNREACH)
                continue;
            backOff(error);
            return;
        }
        if (m_acceptFailing) {
            qInfo().noquote() << "[Service] accepting connections again";
            m_acceptFailing = false;
        }
        auto *socket = new QTcpSocket;
        // On success the socket owns the descriptor and closes it. On failure it is still ours and
        // has to be closed here.
        if (!socket->setSocketDescriptor(fd)) {
            delete socket;
            ::close(fd);
            continue;
        }
        // The limits are copied into the callback, so it does not refer back to this server. The
        // path is percent-decoded before its limit is looked up.
        const BodyLimits limits = m_limits;
        auto *connection = new HttpConnection(
            socket, m_settings,
            [limits](const QByteArray &path) { return limits.forPath(QUrl::fromPercentEncoding(path)); }, m_dispatch,
            this);
        ++m_open;
        // finished() comes once per connection, so each increment is matched by one decrement.
        // Going below the cap enables the notifier again.
        connect(connection, &HttpConnection::finished, this, [this] {
            --m_open;
            updateAccepting();
        });
    }
    updateAccepting();
}

void GuardedTcpServer::backOff(int error)
{
    // Only the first failure of a series is logged; the flag is cleared by the next successful
    // accept.
    if (!m_acceptFailing) {
        qWarning().noquote() << QStringLiteral("[Service] cannot accept connections (%1, %2 open); retrying")
                                    .arg(systemError(error))
                                    .arg(m_open);
        m_acceptFailing = true;
    }
    // Disabling the notifier matters here: the waiting client keeps the socket readable, so it
    // would otherwise fire again at once and keep the processor busy.
    m_backingOff = true;
    updateAccepting();
    QTimer::singleShot(kAcceptRetryMs, this, [this] {
        m_backingOff = false;
        updateAccepting();
    });
}

void GuardedTcpServer::updateAccepting()
{
    // Level-triggered: while enabled, clients waiting in the queue wake it again.
    if (m_notifier)
        m_notifier->setEnabled(!m_backingOff && m_open < m_settings.maxConnections);
}

} // namespace velmora::service
