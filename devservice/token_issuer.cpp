/*
 * Issues, checks and revokes the tokens of sign-in sessions. Opening a session stores a row with
 * the refresh token's digest and a first access token tied to it; refreshing adds further access
 * tokens to the same row. Checking an access token joins it to its session, so revoking the
 * session row is enough to disable all its tokens. The plain tokens exist only in the returned
 * values and cannot be read back from the database.
 */
#include "token_issuer.h"

#include "clock.h"
#include "crypto.h"
#include "database.h"
#include "service_config.h"

#include <algorithm>

namespace velmora::service {

namespace {
const qint64 kPurgeGraceMs = 24LL * 3600 * 1000;
}

TokenIssuer::TokenIssuer(Database &db, Clock &clock, const ServiceConfig &config)
    : m_db(db)
    , m_clock(clock)
    , m_config(config)
{ }

std::optional<TokenPair> TokenIssuer::openSession(qint64 userId)
{
    const qint64 now = m_clock.nowMs();
    QSqlQuery purge = m_db.query();
    // Rows stay for a day past their expiry. Access tokens go first: none expires later than its
    // session, so a purged session leaves none behind when both deletes succeed. The results are
    // ignored, so a failed purge does not block a sign-in.
    m_db.run(purge, QStringLiteral("DELETE FROM access_tokens WHERE expires_at < ?"), { now - kPurgeGraceMs });
    m_db.run(purge, QStringLiteral("DELETE FROM sessions WHERE expires_at < ?"), { now - kPurgeGraceMs });

    TokenPair pair;
    pair.refresh = Crypto::randomToken();
    const qint64 expiresAt = now + m_config.refreshTokenTtlSecs * 1000;
    Database::Transaction tx(m_db);
    QSqlQuery q = m_db.query();
    if (!tx.ok()
        || !m_db.run(q,
            QStringLiteral("INSERT INTO sessions (user_id, refresh_hash, created_at, expires_at) "
                           "VALUES (?, ?, ?, ?)"),
            { userId, Crypto::digest(pair.refresh), now, expiresAt }))
        return std::nullopt;
    pair.sessionId = q.lastInsertId().toLongLong();
    // This runs inside the open transaction, so the session and its first access token are
    // committed together.
    const auto access = issueAccess(pair.sessionId, expiresAt);
    if (!access || !tx.commit())
        return std::nullopt;
    pair.access = *access;
    return pair;
}

std::optional<QString> TokenIssuer::issueAccess(qint64 sessionId, qint64 sessionExpiresAt)
{
    const QString token = Crypto::randomToken();
    // An access token is cut to its session's end: with a lifetime of 3600 s and 600 s of session
    // left, it lasts 600 s.
    const qint64 expiresAt = std::min(m_clock.nowMs() + m_config.accessTokenTtlSecs * 1000, sessionExpiresAt);
    QSqlQuery q = m_db.query();
    if (!m_db.run(q, QStringLiteral("INSERT INTO access_tokens (token_hash, session_id, expires_at) VALUES (?, ?, ?)"),
            { Crypto::digest(token), sessionId, expiresAt }))
        return std::nullopt;
    return token;
}

std::optional<QString> TokenIssuer::refresh(const QString &refreshToken)
{
    const QByteArray digest = Crypto::digest(refreshToken);
    QSqlQuery q = m_db.query();
    if (!m_db.run(q,
            QStringLiteral("SELECT id, refresh_hash, expires_at, revoked_at FROM sessions WHERE refresh_hash = ?"),
            { digest })
        || !q.next())
        return std::nullopt;
    const qint64 sessionId = q.value(0).toLongLong();
    const qint64 expiresAt = q.value(2).toLongLong();
    // A session that expires exactly now already counts as expired.
    if (!Crypto::equal(q.value(1).toByteArray(), digest) || !q.value(3).isNull() || expiresAt <= m_clock.nowMs())
        return std::nullopt;
    // The refresh token stays the same and the session's end is not extended, so the user must
    // sign in again once it passes.
    return issueAccess(sessionId, expiresAt);
}

std::optional<AccessGrant> TokenIssuer::checkAccess(const QString &accessToken)
{
    const QByteArray digest = Crypto::digest(accessToken);
    QSqlQuery q = m_db.query();
    if (!m_db.run(q,
            QStringLiteral("SELECT a.token_hash, a.expires_at, s.id, s.user_id, s.revoked_at, s.expires_at "
                           "FROM access_tokens a JOIN sessions s ON s.id = a.session_id WHERE a.token_hash = ?"),
            { digest })
        || !q.next())
        return std::nullopt;
    const qint64 now = m_clock.nowMs();
    // Both the token and its session must be unexpired, and the session not revoked.
    if (!Crypto::equal(q.value(0).toByteArray(), digest) || q.value(1).toLongLong() <= now || !q.value(4).isNull()
        || q.value(5).toLongLong() <= now)
        return std::nullopt;
    return AccessGrant{ q.value(3).toLongLong(), q.value(2).toLongLong() };
}

void TokenIssuer::revokeSessions(qint64 userId, qint64 keepSessionId)
{
    QSqlQuery q = m_db.query();
    // Sessions revoked earlier keep their first revocation time.
    m_db.run(q,
        QStringLiteral("UPDATE sessions SET revoked_at = ? WHERE user_id = ? AND id != ? AND revoked_at IS NULL"),
        { m_clock.nowMs(), userId, keepSessionId });
}

} // namespace velmora::service
