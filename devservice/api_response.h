#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>

namespace velmora::service {

// One HTTP answer: status, content type, body and any extra headers.
class ApiResponse
{
public:
    int status = 200;
    QByteArray contentType;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;

    // An answer that is not known yet because work runs off the event loop
    // (a password hash): the frontend calls `pending` once with a function
    // that takes the real answer, to be called later on the service's thread.
    using Deliver = std::function<void(ApiResponse)>;
    std::function<void(Deliver)> pending;
    bool isPending() const { return bool(pending); }
    static ApiResponse later(std::function<void(Deliver)> start);

    static ApiResponse json(int status, const QJsonObject &object);
    static ApiResponse json(int status, const QJsonArray &array);
    // {"error": message}
    static ApiResponse error(int status, const QString &message);
    static ApiResponse raw(int status, const QByteArray &contentType, const QByteArray &body);

    ApiResponse &withHeader(const QByteArray &name, const QByteArray &value);
    QByteArray headerValue(const QByteArray &name) const;
};

} // namespace velmora::service
