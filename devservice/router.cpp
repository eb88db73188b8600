/*
 * Each pattern becomes an anchored regular expression when it is added. dispatch() tries the
 * routes in that order, and the first to match both path and method answers. Methods of routes
 * matching the path alone are collected for the 405 reply.
 */
#include "router.h"

namespace velmora::service {

void Router::add(const QByteArray &method, const QString &pattern, Handler handler)
{
    QString regex = QStringLiteral("^");
    const QStringList pieces = pattern.split(QStringLiteral("{}"));
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        // Splitting "/a/{}/b" gives two pieces, and the group goes between them: ^/a/([^/]+)/b$,
        // leaving out the escapes.
        if (i > 0)
            regex += QStringLiteral("([^/]+)");
        regex += QRegularExpression::escape(pieces.at(i));
    }
    regex += u'$';
    m_routes.append({ method, pattern, QRegularExpression(regex), std::move(handler) });
}

ApiResponse Router::dispatch(ApiRequest request) const
{
    QByteArrayList allowed;
    for (const Route &route : m_routes) {
        const QRegularExpressionMatch match = route.regex.match(request.path);
        if (!match.hasMatch())
            continue;
        if (route.method != request.method) {
            if (!allowed.contains(route.method))
                allowed.append(route.method);
            continue;
        }
        // Entry 0 is the whole path, so the parameters start at 1.
        request.params = match.capturedTexts().mid(1);
        return route.handler(request);
    }
    if (!allowed.isEmpty()) {
        return ApiResponse::error(
            405, QStringLiteral("Method %1 is not allowed here.").arg(QString::fromLatin1(request.method.left(16))))
            .withHeader("Allow", allowed.join(", "));
    }
    return ApiResponse::error(404, QStringLiteral("Not found."));
}

} // namespace velmora::service
