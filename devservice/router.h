#pragma once

#include "api_request.h"
#include "api_response.h"

#include <QList>
#include <QRegularExpression>

#include <functional>

namespace velmora::service {

// Maps a method and an exact path to a handler. A pattern is a literal path in
// which "{}" stands for one non-empty path segment, handed to the handler in
// ApiRequest::params. An unknown path answers 404, a known path with another
// method 405 (with an Allow header), both as JSON.
class Router
{
public:
    using Handler = std::function<ApiResponse(const ApiRequest &)>;

    void add(const QByteArray &method, const QString &pattern, Handler handler);
    ApiResponse dispatch(ApiRequest request) const;

private:
    struct Route {
        QByteArray method;
        QString pattern;
        QRegularExpression regex;
        Handler handler;
    };
    QList<Route> m_routes;
};

} // namespace velmora::service
