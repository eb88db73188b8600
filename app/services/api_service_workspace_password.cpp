/*
 * Sends a password change and folds the outcome into one object with a boolean "ok", so the caller
 * has no separate error type to handle. A request that fails, or a refusal whose body is no JSON
 * object, is reported as a connection error.
 */
#include "services/api_service.h"

namespace velmora {

QCoro::Task<QJsonObject> ApiService::desktopChangePassword(
    QString currentPassword, QString newPassword, QString confirmPassword)
{
    const QJsonObject connectionError{ { QStringLiteral("ok"), false },
        { QStringLiteral("error"), QStringLiteral("Connection error.") } };
    JsonBody body;
    body.insert(QStringLiteral("current_password"), currentPassword);
    body.insert(QStringLiteral("new_password"), newPassword);
    body.insert(QStringLiteral("confirm_password"), confirmPassword);
    const auto response
        = co_await m_connection.request(QStringLiteral("POST"), QStringLiteral("/auth/desktop/change-password/"), body);
    if (!response)
        co_return connectionError;
    // Read before the status is looked at because both branches use it. On a 200 an unreadable
    // body merely means that no "detail" is passed on.
    const auto object = response->jsonObject();
    // The service changed the password: that holds whatever else the body says.
    if (response->status == 200) {
        QJsonObject result{ { QStringLiteral("ok"), true } };
        if (object && object->contains(u"detail"))
            result.insert(QStringLiteral("detail"), object->value(u"detail"));
        co_return result;
    }
    if (!object)
        co_return connectionError;
    // A missing key reads as undefined, which gets the fixed text below just as null does. Another
    // value keeps its JSON type, so "error" may reach the caller as a list or an object.
    const QJsonValue error = object->value(u"error");
    co_return QJsonObject{ { QStringLiteral("ok"), false },
        { QStringLiteral("error"),
            error.isUndefined() || error.isNull() ? QJsonValue(QStringLiteral("Failed to change password."))
                                                  : error } };
}

} // namespace velmora
