/*
 * Reads the signed-in user's record and makes copies of it with a new balance. fromJson() tells a
 * wrong type, which rejects the record, from an absent or null key, which takes a default.
 */
#include "models/user_profile.h"

#include "models/json_fields.h"

namespace velmora {

std::optional<UserProfile> UserProfile::fromJson(const QJsonObject &json, QString *error)
{
    const auto id = json::optionalInteger(json, u"id", error);
    const auto email = json::optionalString(json, u"email", error);
    const auto username = json::optionalString(json, u"username", error);
    const auto credits = json::optionalNumber(json, u"credits", error);
    const auto plan = json::optionalString(json, u"plan", error);
    const auto isVerified = json::optionalBool(json, u"is_verified", error);
    const auto createdAt = json::optionalString(json, u"created_at", error);
    // Tests the outer optionals only: a balance of 0 or an empty email passes, since it was read
    // without a type error.
    if (!id || !email || !username || !credits || !plan || !isVerified || !createdAt)
        return std::nullopt;

    UserProfile user;
    user.m_id = id->value_or(0);
    user.m_email = email->value_or(QString());
    user.m_username = username->value_or(QString());
    user.m_credits = credits->value_or(0.0);
    // The same default as the member's own, so a reply without a plan matches a default-built
    // profile.
    user.m_plan = plan->value_or(QStringLiteral("free"));
    user.m_isVerified = isVerified->value_or(false);
    user.m_createdAt = createdAt->value_or(QString());
    return user;
}

// Changes the balance alone; this record stays as it is, so holders of the old value must take the
// returned one.
UserProfile UserProfile::copyWith(double credits) const
{
    UserProfile copy = *this;
    copy.m_credits = credits;
    return copy;
}

} // namespace velmora
