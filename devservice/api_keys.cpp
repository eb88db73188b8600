/*
 * Issues, lists, revokes and checks API keys kept as rows of the api_keys table. create() draws a
 * random secret and stores its digest; use() later digests what a caller presents and looks for
 * that digest. Revoking sets revoked_at and leaves the row in place, so the list, the count, the
 * check and revoke() itself filter on revoked_at IS NULL.
 */
#include "api_keys.h"

#include "clock.h"
#include "crypto.h"
#include "database.h"

namespace velmora::service {

const QString ApiKeys::kKeyStart = QStringLiteral("vk_");

QJsonObject ApiKey::toJson() const
{
    return QJsonObject{
        { QStringLiteral("id"), id },
        { QStringLiteral("name"), name },
        { QStringLiteral("prefix"), prefix },
        { QStringLiteral("created_at"), Clock::iso(createdAt) },
        { QStringLiteral("last_used_at"),
            lastUsedAt < 0 ? QJsonValue(QJsonValue::Null) : QJsonValue(Clock::iso(lastUsedAt)) },
    };
}

ApiKeys::ApiKeys(Database &db, Clock &clock)
    : m_db(db)
    , m_clock(clock)
{ }

std::optional<ApiKeys::Created> ApiKeys::create(qint64 userId, const QString &name)
{
    Created created;
    created.secret = kKeyStart + Crypto::randomToken();
    created.key.name = name;
    // "vk_" and the first 8 characters of the random token, kept readable so that a list can show
    // which key is which.
    created.key.prefix = created.secret.left(kPrefixLength);
    created.key.createdAt = m_clock.nowMs();
    QSqlQuery q = m_db.query();
    if (!m_db.run(q,
            QStringLiteral("INSERT INTO api_keys (user_id, name, prefix, key_hash, created_at) VALUES (?, ?, ?, ?, ?)"),
            { userId, name, created.key.prefix, Crypto::digest(created.secret), created.key.createdAt }))
        return std::nullopt;
    created.key.id = q.lastInsertId().toLongLong();
    return created;
}

QList<ApiKey> ApiKeys::list(qint64 userId)
{
    QSqlQuery q = m_db.query();
    QList<ApiKey> keys;
    if (!m_db.run(q,
            QStringLiteral("SELECT id, name, prefix, created_at, last_used_at FROM api_keys "
                           "WHERE user_id = ? AND revoked_at IS NULL ORDER BY id DESC"),
            { userId }))
        return keys;
    while (q.next()) {
        // A NULL last_used_at becomes -1, which toJson() turns back into null.
        keys.append({ q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(), q.value(3).toLongLong(),
            q.value(4).isNull() ? -1 : q.value(4).toLongLong() });
    }
    return keys;
}

int ApiKeys::liveCount(qint64 userId)
{
    return m_db
        .scalar(QStringLiteral("SELECT COUNT(*) FROM api_keys WHERE user_id = ? AND revoked_at IS NULL"), { userId })
        .toInt();
}

bool ApiKeys::revoke(qint64 userId, qint64 keyId)
{
    // The user id in the condition keeps one user from revoking another's key. An unknown, foreign
    // or already revoked key changes 0 rows and gives false, as a database failure does.
    QSqlQuery q = m_db.query();
    return m_db.run(q,
               QStringLiteral("UPDATE api_keys SET revoked_at = ? WHERE id = ? AND user_id = ? AND revoked_at IS NULL"),
               { m_clock.nowMs(), keyId, userId })
        && q.numRowsAffected() == 1;
}

std::optional<ApiKeys::Use> ApiKeys::use(const QString &secret)
{
    // Turns away other text before a digest or a query is spent on it.
    if (!secret.startsWith(kKeyStart))
        return std::nullopt;
    const QByteArray digest = Crypto::digest(secret);
    QSqlQuery q = m_db.query();
    if (!m_db.run(q,
            QStringLiteral("SELECT id, user_id, key_hash FROM api_keys WHERE key_hash = ? AND revoked_at IS NULL"),
            { digest })
        || !q.next() || !Crypto::equal(q.value(2).toByteArray(), digest))
        return std::nullopt;
    const Use found{ q.value(1).toLongLong(), q.value(0).toLongLong() };
    QSqlQuery touch = m_db.query();
    // The result is not looked at: failing to note the time does not refuse the key.
    m_db.run(
        touch, QStringLiteral("UPDATE api_keys SET last_used_at = ? WHERE id = ?"), { m_clock.nowMs(), found.keyId });
    return found;
}

} // namespace velmora::service
