#pragma once

#include "api_request.h"
#include "api_response.h"
#include "body_limits.h"
#include "http_connection.h"

#include <QHostAddress>
#include <QObject>

#include <functional>

namespace velmora::service {

class GuardedTcpServer;

// The HTTP side: the guarded listening socket and its connections on one end,
// the service's one handler (its routing, with its exact paths, 404/405
// answers and the maintenance gate) on the other. A handler may answer later
// (ApiResponse::later); the connection waits for that answer before it reads
// the client's next request, so answers always go out in order.
class HttpFrontend : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<ApiResponse(const ApiRequest &)>;

    HttpFrontend(
        const BodyLimits &limits, const ConnectionSettings &settings, Handler handler, QObject *parent = nullptr);
    ~HttpFrontend() override;

    bool listen(const QHostAddress &address, quint16 port, QString *error);
    quint16 port() const;
    int openConnections() const;

    // The request as the routes see it: the path percent-decoded, header names in lower case.
    static ApiRequest toApiRequest(const HttpRequest &request, const QHostAddress &remote);

private:
    void dispatch(HttpConnection *connection, HttpRequest request);

    BodyLimits m_limits;
    ConnectionSettings m_settings;
    Handler m_handler;
    GuardedTcpServer *m_tcp = nullptr;
};

} // namespace velmora::service
