/*
 * Bridges the connections of the listening socket and the service's single handler. listen()
 * creates the server with a callback into dispatch(), which turns each parsed request into an
 * ApiRequest, calls the handler and passes the answer back through respond(), at once or later.
 */
#include "http_frontend.h"

#include "guarded_tcp_server.h"

#include <QPointer>
#include <QUrl>

namespace velmora::service {

HttpFrontend::HttpFrontend(
    const BodyLimits &limits, const ConnectionSettings &settings, Handler handler, QObject *parent)
    : QObject(parent)
    , m_limits(limits)
    , m_settings(settings)
    , m_handler(std::move(handler))
{ }

HttpFrontend::~HttpFrontend() = default;

ApiRequest HttpFrontend::toApiRequest(const HttpRequest &request, const QHostAddress &remote)
{
    ApiRequest r;
    r.method = request.method;
    // The query is cut off before decoding, so an encoded question mark (%3F) in the path stays
    // part of the path.
    r.path = QUrl::fromPercentEncoding(request.path());
    const qsizetype query = request.target.indexOf('?');
    if (query >= 0)
        r.query = QUrlQuery(QString::fromLatin1(request.target.mid(query + 1)));
    for (const auto &[name, value] : request.headers)
        r.headers.insert(name, value);
    r.body = request.body;
    r.remote = remote;
    return r;
}

bool HttpFrontend::listen(const QHostAddress &address, quint16 port, QString *error)
{
    m_tcp = new GuardedTcpServer(
        m_limits, m_settings, [this](HttpConnection *c, HttpRequest r) { dispatch(c, std::move(r)); }, this);
    if (!m_tcp->listen(address, port)) {
        *error
            = QStringLiteral("cannot listen on %1:%2: %3").arg(address.toString()).arg(port).arg(m_tcp->errorString());
        // The error text has to be read before this delete. Clearing the pointer makes port() and
        // openConnections() report 0 after a failed start.
        delete m_tcp;
        m_tcp = nullptr;
        return false;
    }
    return true;
}

quint16 HttpFrontend::port() const
{
    return m_tcp ? m_tcp->serverPort() : 0;
}

int HttpFrontend::openConnections() const
{
    return m_tcp ? m_tcp->openConnections() : 0;
}

void HttpFrontend::dispatch(HttpConnection *connection, HttpRequest request)
{
    ApiResponse response = m_handler(toApiRequest(request, connection->peerAddress()));
    if (!response.isPending()) {
        connection->respond(response);
        return;
    }
    // The client may be gone by the time the answer is ready.
    const auto start = std::move(response.pending);
    // The QPointer turns null when the connection is deleted, so a late answer is then dropped.
    start([target = QPointer<HttpConnection>(connection)](ApiResponse answer) {
        if (target)
            target->respond(answer);
    });
}

} // namespace velmora::service
