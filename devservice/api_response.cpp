/*
 * Builds HTTP answers for the routes: json() and error() end in raw(), while later() wraps work
 * whose answer comes afterwards.
 */
#include "api_response.h"

#include <QJsonDocument>

namespace velmora::service {

namespace {
const QByteArray kJsonType = QByteArrayLiteral("application/json");
}

ApiResponse ApiResponse::json(int status, const QJsonObject &object)
{
    return raw(status, kJsonType, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

ApiResponse ApiResponse::json(int status, const QJsonArray &array)
{
    return raw(status, kJsonType, QJsonDocument(array).toJson(QJsonDocument::Compact));
}

ApiResponse ApiResponse::error(int status, const QString &message)
{
    return json(status, QJsonObject{ { QStringLiteral("error"), message } });
}

ApiResponse ApiResponse::raw(int status, const QByteArray &contentType, const QByteArray &body)
{
    ApiResponse r;
    r.status = status;
    r.contentType = contentType;
    r.body = body;
    return r;
}

// The status stays at its default 200 and the body empty, so isPending() has to be checked before
// the other fields mean anything.
ApiResponse ApiResponse::later(std::function<void(Deliver)> start)
{
    ApiResponse r;
    r.pending = std::move(start);
    return r;
}

// Appends without replacing: a name added twice is kept twice, and headerValue() returns the
// first. Returning *this lets calls be chained.
ApiResponse &ApiResponse::withHeader(const QByteArray &name, const QByteArray &value)
{
    headers.append({ name, value });
    return *this;
}

QByteArray ApiResponse::headerValue(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

} // namespace velmora::service
