/*
 * Stores what users spent and reads it back as lists, pages, counts and daily totals. An entry is
 * inserted once and may grow later, as a stream does with each beat, while keeping its original
 * time. The lists share one select routine that fixes the column order, and the daily totals are
 * summed in code from the raw rows. Times are UTC milliseconds and amounts are thousandths of a
 * credit.
 */
#include "usage_log.h"

#include "clock.h"
#include "credits.h"
#include "database.h"

#include <QDateTime>
#include <QTimeZone>

namespace velmora::service {

QJsonObject UsageEntry::toJson() const
{
    QJsonObject o{
        { QStringLiteral("id"), id },
        { QStringLiteral("endpoint"), endpoint },
        { QStringLiteral("credits_used"), Credits::toJson(creditsMilli) },
        { QStringLiteral("timestamp"), Clock::iso(createdAt) },
    };
    // Without a model the key is left out: readers take an absent model as "none".
    if (!model.isEmpty())
        o.insert(QStringLiteral("model_used"), model);
    return o;
}

UsageLog::UsageLog(Database &db)
    : m_db(db)
{ }

qint64 UsageLog::record(qint64 userId, const QString &endpoint, const QString &model, qint64 creditsMilli, qint64 at)
{
    QSqlQuery q = m_db.query();
    // An empty model is stored as NULL, which reads back as an empty string, so toJson() leaves
    // the key out.
    if (!m_db.run(q,
            QStringLiteral("INSERT INTO usage_log (user_id, endpoint, model_used, credits_milli, created_at) "
                           "VALUES (?, ?, ?, ?, ?)"),
            { userId, endpoint, model.isEmpty() ? QVariant() : QVariant(model), creditsMilli, at }))
        return 0;
    return q.lastInsertId().toLongLong();
}

bool UsageLog::addCredits(qint64 entryId, qint64 creditsMilli)
{
    QSqlQuery q = m_db.query();
    // An update that matches no row still runs without error, so the row count is what reveals an
    // unknown entry id.
    return m_db.run(q, QStringLiteral("UPDATE usage_log SET credits_milli = credits_milli + ? WHERE id = ?"),
               { creditsMilli, entryId })
        && q.numRowsAffected() == 1;
}

QList<UsageEntry> UsageLog::select(const QString &sqlTail, std::initializer_list<QVariant> values)
{
    QSqlQuery q = m_db.query();
    QList<UsageEntry> entries;
    // The tail becomes part of the SQL text, so it must be a fixed string with user values bound
    // through placeholders. Its columns must keep the order read below. A failed query gives an
    // empty list, just like a user without entries.
    if (!m_db.run(q,
            QStringLiteral("SELECT id, endpoint, model_used, credits_milli, created_at FROM usage_log ") + sqlTail,
            values))
        return entries;
    while (q.next()) {
        entries.append({ q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(), q.value(3).toLongLong(),
            q.value(4).toLongLong() });
    }
    return entries;
}

QList<UsageEntry> UsageLog::all(qint64 userId)
{
    // The id settles the order of entries with the same time.
    return select(QStringLiteral("WHERE user_id = ? ORDER BY created_at DESC, id DESC"), { userId });
}

QList<UsageEntry> UsageLog::page(qint64 userId, int page, int pageSize)
{
    // Page 3 with 20 entries per page skips 40. The id in the ordering keeps entries of equal time
    // from moving between pages, and the widening comes before the multiplication so that large
    // pages do not overflow an int.
    return select(QStringLiteral("WHERE user_id = ? ORDER BY created_at DESC, id DESC LIMIT ? OFFSET ?"),
        { userId, pageSize, qint64(page - 1) * pageSize });
}

int UsageLog::count(qint64 userId)
{
    return m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM usage_log WHERE user_id = ?"), { userId }).toInt();
}

QList<UsageLog::Day> UsageLog::daily(qint64 userId, QDate fromDate, QDate toDate)
{
    QList<Day> days;
    // The days are laid out before the query, so a failed query returns them with zeros. A
    // fromDate after toDate gives an empty list.
    for (QDate d = fromDate; d <= toDate; d = d.addDays(1))
        days.append({ d, 0, 0 });
    if (days.isEmpty())
        return days;
    const qint64 from = QDateTime(fromDate, QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch();
    // The end is exclusive: 1 to 3 March covers everything before 4 March 00:00 UTC, including the
    // last millisecond of the 3rd.
    const qint64 to = QDateTime(toDate.addDays(1), QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch();
    QSqlQuery q = m_db.query();
    if (!m_db.run(q,
            QStringLiteral("SELECT created_at, credits_milli FROM usage_log WHERE user_id = ? AND created_at >= ? "
                           "AND created_at < ?"),
            { userId, from, to }))
        return days;
    while (q.next()) {
        const QDate date = QDateTime::fromMSecsSinceEpoch(q.value(0).toLongLong(), QTimeZone::utc()).date();
        // The distance in days is the position in the list: from 1 March, an entry of 3 March goes
        // to index 2.
        const qint64 index = fromDate.daysTo(date);
        if (index >= 0 && index < days.size()) {
            days[index].creditsMilli += q.value(1).toLongLong();
            // A stream counts as one call, with all its credits on the day it was created, even if
            // it ran past midnight.
            days[index].calls += 1;
        }
    }
    return days;
}

} // namespace velmora::service
