/*
 * Keeps answers in the idempotency table by user and key, with the time they were stored. find()
 * ignores rows older than kKeepMs and store() deletes them, so expiry needs no separate job.
 */
#include "idempotency_store.h"

#include "clock.h"
#include "database.h"

namespace velmora::service {

IdempotencyStore::IdempotencyStore(Database &db, Clock &clock)
    : m_db(db)
    , m_clock(clock)
{ }

bool IdempotencyStore::isValidKey(const QByteArray &key)
{
    if (key.size() < 8 || key.size() > 128)
        return false;
    for (char c : key) {
        const bool ok
            = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

std::optional<IdempotencyStore::Stored> IdempotencyStore::find(qint64 userId, const QString &key)
{
    QSqlQuery q = m_db.query();
    // A failed query, an unknown key and an expired row all look the same to the caller.
    if (!m_db.run(q,
            QStringLiteral("SELECT scope, status, body FROM idempotency WHERE user_id = ? AND idem_key = ? "
                           "AND created_at >= ?"),
            { userId, key, m_clock.nowMs() - kKeepMs })
        || !q.next())
        return std::nullopt;
    return Stored{ q.value(0).toString(),
        ApiResponse::raw(q.value(1).toInt(), QByteArrayLiteral("application/json"), q.value(2).toByteArray()) };
}

bool IdempotencyStore::store(qint64 userId, const QString &key, const QString &scope, const ApiResponse &response)
{
    const qint64 now = m_clock.nowMs();
    QSqlQuery q = m_db.query();
    // The cutoff complements the one in find(): a row exactly kKeepMs old is still found and kept.
    // A failed cleanup does not stop the insert.
    m_db.run(q, QStringLiteral("DELETE FROM idempotency WHERE created_at < ?"), { now - kKeepMs });
    return m_db.run(q,
        QStringLiteral("INSERT OR REPLACE INTO idempotency (user_id, idem_key, scope, status, body, created_at) "
                       "VALUES (?, ?, ?, ?, ?, ?)"),
        { userId, key, scope, response.status, response.body, now });
}

} // namespace velmora::service
