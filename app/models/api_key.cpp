/*
 * Builds a key record from one JSON object, reading every field first and filling the record only
 * if all have an acceptable type.
 */
#include "models/api_key.h"

#include "models/json_fields.h"

namespace velmora {

std::optional<ApiKey> ApiKey::fromJson(const QJsonObject &json, QString *error)
{
    const auto id = json::optionalInteger(json, u"id", error);
    const auto name = json::optionalString(json, u"name", error);
    const auto prefix = json::optionalString(json, u"prefix", error);
    const auto createdAt = json::optionalString(json, u"created_at", error);
    const auto lastUsedAt = json::optionalString(json, u"last_used_at", error);
    // Only checked: the list never holds full keys.
    const auto key = json::optionalString(json, u"key", error);
    // Since all reads run before this test, *error describes the last bad field read, not the
    // first.
    if (!id || !name || !prefix || !createdAt || !lastUsedAt || !key)
        return std::nullopt;

    ApiKey record;
    record.m_id = id->value_or(0);
    record.m_name = name->value_or(QStringLiteral("My Key"));
    record.m_prefix = prefix->value_or(QString());
    record.m_createdAt = createdAt->value_or(QString());
    // The inner optional is copied as it is, so "never used" stays distinct from an empty text.
    record.m_lastUsedAt = *lastUsedAt;
    return record;
}

} // namespace velmora
