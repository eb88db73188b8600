#pragma once

#include "api_request.h"
#include "api_response.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace velmora::service {

// Reads a request's JSON body, its fields and its query parameters, turning
// every wrong shape into a clear 400 answer instead of a crash or a 500.
class RequestInput
{
public:
    // The body as a JSON object. An empty body counts as {} when allowEmpty.
    static std::optional<QJsonObject> object(const ApiRequest &request, ApiResponse *failure, bool allowEmpty = false);

    enum class Presence { Required, Optional };
    // A text field. Absent or null optional fields leave *out empty. A value of
    // another type, a missing required field or a text longer than maxLength
    // sets *failure and returns false.
    static bool text(const QJsonObject &object, const QString &key, QString *out, ApiResponse *failure,
        Presence presence, int maxLength);

    // A whole-number query parameter; absent or empty gives the fallback.
    static bool queryInt(
        const ApiRequest &request, const QString &name, int fallback, int min, int max, int *out, ApiResponse *failure);
};

} // namespace velmora::service
