#pragma once

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace velmora::service {

class Database;

struct UsageEntry {
    qint64 id = 0;
    QString endpoint;
    QString model; // empty: none
    qint64 creditsMilli = 0;
    qint64 createdAt = 0;

    // {id, endpoint, model_used (only when there is one), credits_used, timestamp}
    QJsonObject toJson() const;
};

// What each user spent, one entry per billed call or stream session.
class UsageLog
{
public:
    explicit UsageLog(Database &db);

    // The new entry's id, or 0 on failure.
    qint64 record(qint64 userId, const QString &endpoint, const QString &model, qint64 creditsMilli, qint64 at);
    bool addCredits(qint64 entryId, qint64 creditsMilli);

    QList<UsageEntry> all(qint64 userId); // newest first
    QList<UsageEntry> page(qint64 userId, int page, int pageSize); // page counted from 1
    int count(qint64 userId);

    struct Day {
        QDate date;
        qint64 creditsMilli = 0;
        int calls = 0;
    };
    // One entry per UTC day from fromDate to toDate inclusive, empty days included.
    QList<Day> daily(qint64 userId, QDate fromDate, QDate toDate);

private:
    QList<UsageEntry> select(const QString &sqlTail, std::initializer_list<QVariant> values);

    Database &m_db;
};

} // namespace velmora::service
