#include "http_frontend.h"

#include "guarded_tcp_server.h"

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QHttpServerResponse>
#include <QMetaEnum>

namespace velmora::service {

namespace {

QByteArray methodName(QHttpServerRequest::Method method)
{
    const char *key = QMetaEnum::fromType<QHttpServerRequest::Method>().valueToKey(int(method));
    return key ? QByteArray(key).toUpper() : QByteArrayLiteral("UNKNOWN");
}

ApiRequest toApiRequest(const QHttpServerRequest &request)
{
    ApiRequest r;
    r.method = methodName(request.method());
    r.path = request.url().path();
    r.query = request.query();
    for (const auto &header : request.headers())
        r.headers.insert(header.first.toLower(), header.second);
    r.body = request.body();
    r.remote = request.remoteAddress();
    return r;
}

} // namespace

HttpFrontend::HttpFrontend(const BodyLimits &limits, Handler handler, QObject *parent)
    : QObject(parent)
    , m_limits(limits)
    , m_handler(std::move(handler))
    , m_server(new QHttpServer(this))
{
    m_server->setMissingHandler([this](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
        const ApiResponse answer = m_handler(toApiRequest(request));
        QHttpServerResponse response(
            answer.contentType, answer.body, static_cast<QHttpServerResponse::StatusCode>(answer.status));
        for (const auto &header : answer.headers)
            response.addHeader(header.first, header.second);
        response.write(std::move(responder));
    });
}

HttpFrontend::~HttpFrontend() = default;

bool HttpFrontend::listen(const QHostAddress &address, quint16 port, QString *error)
{
    m_tcp = new GuardedTcpServer(m_limits, this);
    if (!m_tcp->listen(address, port)) {
        *error
            = QStringLiteral("cannot listen on %1:%2: %3").arg(address.toString()).arg(port).arg(m_tcp->errorString());
        delete m_tcp;
        m_tcp = nullptr;
        return false;
    }
    m_server->bind(m_tcp);
    return true;
}

quint16 HttpFrontend::port() const
{
    return m_tcp ? m_tcp->serverPort() : 0;
}

} // namespace velmora::service
