#include "clock.h"

#include <QTimeZone>

namespace velmora::service {

qint64 Clock::nowMs() const
{
    return (m_frozenAtMs >= 0 ? m_frozenAtMs : QDateTime::currentMSecsSinceEpoch()) + m_offsetMs;
}

void Clock::freeze()
{
    m_frozenAtMs = nowMs();
    m_offsetMs = 0;
}

QDateTime Clock::now() const
{
    return QDateTime::fromMSecsSinceEpoch(nowMs(), QTimeZone::utc());
}

QString Clock::iso(qint64 ms)
{
    // toUTC() (rather than a UTC time zone) makes Qt write the zone as "Z".
    return QDateTime::fromMSecsSinceEpoch(ms).toUTC().toString(Qt::ISODate);
}

qint64 Clock::parseIso(const QString &text)
{
    const QDateTime parsed = QDateTime::fromString(text.trimmed(), Qt::ISODate);
    if (!parsed.isValid())
        return -1;
    // A text without a zone is read as UTC, never as the machine's local time.
    if (parsed.timeSpec() == Qt::LocalTime)
        return QDateTime(parsed.date(), parsed.time(), QTimeZone::utc()).toMSecsSinceEpoch();
    return parsed.toMSecsSinceEpoch();
}

} // namespace velmora::service
