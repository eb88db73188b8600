#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace velmora {

// Shows the service's ISO-8601 dates the one way the client writes dates:
// the day, the English month name cut to three letters and the year
// ("5 Mar 2025"), with the time as a 24-hour clock when it matters
// ("5 Mar 2025, 14:30"). No local time-zone conversion is made: a time with
// a numeric offset is taken to UTC, one in Z or without a zone is shown as
// written. A text that is not an ISO date comes back unchanged.
class DateDisplay : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit DateDisplay(QObject *parent = nullptr);

    Q_INVOKABLE static QString date(const QString &iso);
    Q_INVOKABLE static QString dateTime(const QString &iso);
    // A moment already in the zone it is to be read in (e.g. this computer's).
    static QString dateTime(const QDateTime &moment);

    // The date and time an ISO text names, in UTC (or as written when it has
    // no zone); none when it is not an ISO date or date and time.
    static std::optional<QDateTime> parse(const QString &iso);
};

} // namespace velmora
