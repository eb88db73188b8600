#include "utils/date_display.h"

#include <QLocale>
#include <QTimeZone>

namespace velmora {

namespace {
const QLocale &english()
{
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale;
}
} // namespace

DateDisplay::DateDisplay(QObject *parent)
    : QObject(parent)
{ }

std::optional<QDateTime> DateDisplay::parse(const QString &iso)
{
    const QString text = iso.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (parsed.isValid() && parsed.timeSpec() != Qt::LocalTime)
        return parsed.toUTC();
    // No zone: the time as written, whatever this computer's zone (read as
    // UTC, so that a local daylight-saving gap neither shifts nor loses it).
    const QDateTime asWritten = QDateTime::fromString(text + u'Z', Qt::ISODateWithMs);
    if (asWritten.isValid())
        return asWritten;
    if (parsed.isValid())
        return QDateTime(parsed.date(), parsed.time(), QTimeZone::utc());
    return std::nullopt;
}

QString DateDisplay::date(const QString &iso)
{
    const auto parsed = parse(iso);
    return parsed ? english().toString(parsed->date(), QStringLiteral("d MMM yyyy")) : iso;
}

QString DateDisplay::dateTime(const QString &iso)
{
    const auto parsed = parse(iso);
    if (!parsed)
        return iso;
    // A bare date has no time to show.
    if (iso.trimmed().size() <= 10)
        return date(iso);
    return dateTime(*parsed);
}

QString DateDisplay::dateTime(const QDateTime &moment)
{
    return english().toString(moment, QStringLiteral("d MMM yyyy, HH:mm"));
}

} // namespace velmora
