/*
 * Turns the parts of a request into checked values, and on failure fills *failure with a 400
 * answer that the caller can send as it is. text() works on the object that object() returns.
 * queryInt() reads the URL query and does not touch the body.
 */
#include "request_input.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace velmora::service {

std::optional<QJsonObject> RequestInput::object(const ApiRequest &request, ApiResponse *failure, bool allowEmpty)
{
    // Without allowEmpty an empty body goes on to the parser, which reports it as an error.
    if (allowEmpty && request.body.trimmed().isEmpty())
        return QJsonObject();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(request.body, &error);
    if (error.error != QJsonParseError::NoError) {
        *failure = ApiResponse::error(400, QStringLiteral("Malformed JSON body: %1.").arg(error.errorString()));
        return std::nullopt;
    }
    if (!doc.isObject()) {
        *failure = ApiResponse::error(400, QStringLiteral("The request body must be a JSON object."));
        return std::nullopt;
    }
    return doc.object();
}

bool RequestInput::text(
    const QJsonObject &object, const QString &key, QString *out, ApiResponse *failure, Presence presence, int maxLength)
{
    const QJsonValue value = object.value(key);
    // Clearing first means a refused or absent field does not leave an older value in *out.
    out->clear();
    if (value.isUndefined() || value.isNull()) {
        if (presence == Presence::Optional)
            return true;
        *failure = ApiResponse::error(400, QStringLiteral("\"%1\" is required.").arg(key));
        return false;
    }
    if (!value.isString()) {
        *failure = ApiResponse::error(400, QStringLiteral("\"%1\" must be a text.").arg(key));
        return false;
    }
    // The length is counted in UTF-16 units, so a character outside the basic plane, such as an
    // emoji, counts as two.
    if (value.toString().size() > maxLength) {
        *failure = ApiResponse::error(
            400, QStringLiteral("\"%1\" is too long (at most %2 characters).").arg(key).arg(maxLength));
        return false;
    }
    *out = value.toString();
    return true;
}

bool RequestInput::queryInt(
    const ApiRequest &request, const QString &name, int fallback, int min, int max, int *out, ApiResponse *failure)
{
    const QString text = request.query.queryItemValue(name, QUrl::FullyDecoded).trimmed();
    if (text.isEmpty()) {
        *out = fallback;
        return true;
    }
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    // The value is parsed as 64 bits and compared with the int limits before the cast, so
    // 3000000000 is refused and not wrapped.
    if (!ok || value < min || value > max) {
        *failure = ApiResponse::error(
            400, QStringLiteral("\"%1\" must be a whole number from %2 to %3.").arg(name).arg(min).arg(max));
        return false;
    }
    *out = int(value);
    return true;
}

} // namespace velmora::service
