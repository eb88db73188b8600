/*
 * Reads a version check's answer into an UpdateInfo. The two required texts are read one after the
 * other, each stopping the parse at once, and the optional fields are then checked together.
 */
#include "models/update_info.h"

#include "models/json_fields.h"

namespace velmora {

std::optional<UpdateInfo> UpdateInfo::fromJson(const QJsonObject &json, QString *error)
{
    // Adds to optionalString() that absent and null fail too. The helper is given the error
    // pointer for a wrong type, so a reason is set here only for a missing key.
    const auto required = [&](QStringView key) -> std::optional<QString> {
        const auto field = json::optionalString(json, key, error);
        if (!field)
            return std::nullopt;
        if (!field->has_value()) {
            if (error)
                *error = QStringLiteral("\"%1\" is missing").arg(key);
            return std::nullopt;
        }
        return **field;
    };
    const auto version = required(u"version");
    if (!version)
        return std::nullopt;
    const auto downloadUrl = required(u"download_url");
    if (!downloadUrl)
        return std::nullopt;
    const auto notes = json::optionalString(json, u"release_notes", error);
    const auto mandatory = json::optionalBool(json, u"mandatory", error);
    // Read for its type only; the record does not keep it.
    const auto platform = json::optionalString(json, u"platform", error);
    if (!notes || !mandatory || !platform)
        return std::nullopt;

    UpdateInfo info;
    info.m_version = *version;
    info.m_downloadUrl = *downloadUrl;
    info.m_releaseNotes = *notes;
    info.m_mandatory = mandatory->value_or(false);
    return info;
}

} // namespace velmora
