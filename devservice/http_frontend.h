#pragma once

#include "api_request.h"
#include "api_response.h"
#include "body_limits.h"

#include <QHostAddress>
#include <QObject>

#include <functional>

class QHttpServer;

namespace velmora::service {

class GuardedTcpServer;

// The HTTP side: a QHttpServer on a guarded listening socket. Its own router
// stays empty: every request reaches the one handler given here (the service's
// routing, with its exact paths, 404/405 answers and the maintenance gate).
class HttpFrontend : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<ApiResponse(const ApiRequest &)>;

    HttpFrontend(const BodyLimits &limits, Handler handler, QObject *parent = nullptr);
    ~HttpFrontend() override;

    bool listen(const QHostAddress &address, quint16 port, QString *error);
    quint16 port() const;

private:
    BodyLimits m_limits;
    Handler m_handler;
    QHttpServer *m_server = nullptr;
    GuardedTcpServer *m_tcp = nullptr;
};

} // namespace velmora::service
