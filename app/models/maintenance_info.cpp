/*
 * Reads a maintenance notice from JSON, strict about the text and integer fields but lenient about
 * dates, and tells how long the maintenance still lasts. fromJson() passes both dates through
 * parseUtc(), and timeUntilEnd() later measures against the end date kept there.
 */
#include "models/maintenance_info.h"

#include "models/json_fields.h"

#include <algorithm>
#include <climits>

namespace velmora {

std::optional<QDateTime> MaintenanceInfo::parseUtc(const QString &text)
{
    // A date takes ten characters, so index 10 is the separator; the size check keeps a bare date
    // from being indexed past its end.
    QString iso = text.trimmed();
    // Accept "2026-12-14 15:05:00Z" as well as the "T" form.
    if (iso.size() > 10 && iso.at(10) == u' ')
        iso[10] = u'T';
    const QDateTime parsed = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed.toLocalTime();
}

std::optional<MaintenanceInfo> MaintenanceInfo::fromJson(const QJsonObject &json, QString *error)
{
    MaintenanceInfo info;
    const auto message = json::optionalString(json, u"message", error);
    const auto retryAfter = json::optionalInteger(json, u"retry_after", error);
    const auto title = json::optionalString(json, u"title", error);
    if (!message || !retryAfter || !title)
        return std::nullopt;
    if (message->has_value())
        info.m_message = **message;
    // Clamped before narrowing: 3000000000 becomes 2147483647 instead of wrapping to a negative
    // number.
    if (retryAfter->has_value())
        info.m_retryAfter = int(std::clamp<qint64>(**retryAfter, INT_MIN, INT_MAX));
    info.m_title = *title;

    const auto dateAt = [&json](QStringView key) -> std::optional<QDateTime> {
        const QJsonValue value = json.value(key);
        return value.isString() ? parseUtc(value.toString()) : std::nullopt;
    };
    info.m_scheduledStart = dateAt(u"scheduled_start");
    info.m_scheduledEnd = dateAt(u"scheduled_end");
    return info;
}

std::optional<std::chrono::seconds> MaintenanceInfo::timeUntilEnd(const QDateTime &now) const
{
    if (!m_scheduledEnd)
        return std::nullopt;
    // secsTo() is negative once the end has passed: an end 90 seconds ago gives -90, returned as
    // 0.
    const qint64 left = now.secsTo(*m_scheduledEnd);
    return std::chrono::seconds(qMax<qint64>(0, left));
}

} // namespace velmora
