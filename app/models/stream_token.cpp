/*
 * Reads the answer to a stream token request. The token is checked first and is required; the
 * balance and the rate may be unknown, but not of a wrong type.
 */
#include "models/stream_token.h"

#include "models/json_fields.h"

namespace velmora {

std::optional<StreamToken> StreamToken::fromJson(const QJsonObject &json, QString *error)
{
    const QJsonValue token = json.value(u"token");
    if (!token.isString()) {
        if (error)
            *error = QStringLiteral("the answer holds no stream token");
        return std::nullopt;
    }
    // No error pointer is passed, as one shared reason for both numbers is written below.
    const auto remaining = json::optionalNumber(json, u"credits_remaining", nullptr);
    const auto perSecond = json::optionalNumber(json, u"credits_per_second", nullptr);
    if (!remaining || !perSecond) {
        if (error)
            *error = QStringLiteral("the balance or the rate is not a number");
        return std::nullopt;
    }
    StreamToken reply;
    reply.m_token = token.toString();
    reply.m_creditsRemaining = *remaining;
    reply.m_creditsPerSecond = *perSecond;
    return reply;
}

} // namespace velmora
