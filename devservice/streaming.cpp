/*
 * Opens stream sessions and charges for them while they run. A start checks the balance, ends the
 * user's open rows and inserts a new one holding only the token's digest; each heartbeat then
 * finds the open row by user id, bills the time since the last mark and moves the mark to now.
 * Each does its reads and writes in one transaction with a single commit at the end, so credits,
 * usage entry and session row belong together. Amounts are thousandths of a credit, times are
 * milliseconds.
 */
#include "streaming.h"

#include "clock.h"
#include "crypto.h"
#include "database.h"
#include "service_config.h"
#include "usage_log.h"

#include <algorithm>

namespace velmora::service {

const QString Streaming::kUsageEndpoint = QStringLiteral("realtime_token");

Streaming::Streaming(Database &db, Clock &clock, const ServiceConfig &config, UsageLog &usage)
    : m_db(db)
    , m_clock(clock)
    , m_config(config)
    , m_usage(usage)
{ }

std::optional<Streaming::Started> Streaming::start(
    qint64 userId, const QString &model, Refusal *refusal, qint64 *balanceMilli)
{
    *refusal = Refusal::Failed;
    Database::Transaction tx(m_db);
    if (!tx.ok())
        return std::nullopt;
    const QVariant balance = m_db.scalar(QStringLiteral("SELECT credits_milli FROM users WHERE id = ?"), { userId });
    if (!balance.isValid())
        return std::nullopt;
    *balanceMilli = balance.toLongLong();
    // The minimum is set in whole credits: with a minimum of 5, a balance of 4999 is refused and
    // 5000 passes. Nothing is deducted here; billing starts with the first heartbeat.
    if (*balanceMilli < qint64(m_config.minStreamCredits) * 1000) {
        *refusal = Refusal::NotEnoughCredits;
        return std::nullopt;
    }
    const qint64 now = m_clock.nowMs();
    Started started{ Crypto::randomToken(), *balanceMilli };
    QSqlQuery q = m_db.query();
    // Open rows are ended before the insert; in the other order the new session would be ended
    // too.
    if (!m_db.run(q, QStringLiteral("UPDATE stream_sessions SET ended_at = ? WHERE user_id = ? AND ended_at IS NULL"),
            { now, userId })
        || !m_db.run(q,
            QStringLiteral("INSERT INTO stream_sessions (user_id, token_hash, model, created_at) VALUES (?, ?, ?, ?)"),
            { userId, Crypto::digest(started.token), model, now })
        || !tx.commit())
        return std::nullopt;
    *refusal = Refusal::None;
    return started;
}

Streaming::Beat Streaming::heartbeat(qint64 userId)
{
    Beat beat;
    beat.failed = true;
    Database::Transaction tx(m_db);
    if (!tx.ok())
        return beat;
    const QVariant balance = m_db.scalar(QStringLiteral("SELECT credits_milli FROM users WHERE id = ?"), { userId });
    if (!balance.isValid())
        return beat;
    beat.balanceMilli = balance.toLongLong();

    QSqlQuery session = m_db.query();
    if (!m_db.run(session,
            QStringLiteral("SELECT id, model, created_at, last_beat_at, usage_id FROM stream_sessions "
                           "WHERE user_id = ? AND ended_at IS NULL ORDER BY id DESC LIMIT 1"),
            { userId }))
        return beat;
    // Having no open session is a normal answer, not a failure, so the caller can tell "stop" from
    // a database error.
    if (!session.next()) {
        beat.failed = false;
        beat.stop = true; // nothing is running that may go on
        return beat;
    }
    const qint64 sessionId = session.value(0).toLongLong();
    const QString model = session.value(1).toString();
    const qint64 createdAt = session.value(2).toLongLong();
    const bool firstBeat = session.value(3).isNull();
    const qint64 since = firstBeat ? createdAt : session.value(3).toLongLong();
    qint64 usageId = session.value(4).isNull() ? 0 : session.value(4).toLongLong();

    // The first beat comes one interval after the stream started, which may be
    // well after the token was issued: it bills at most one interval.
    const qint64 now = m_clock.nowMs();
    const qint64 capMs = (firstBeat ? m_config.heartbeatIntervalSecs : m_config.heartbeatMaxGapSecs) * 1000;
    // A clock that went backwards counts as 0 ms. With a 30 s interval, a first beat 45 s after
    // the token bills 30000 ms.
    const qint64 elapsedMs = std::clamp<qint64>(now - since, 0, capMs);
    // creditsPerSecond credits per second are creditsPerSecond thousandths per millisecond.
    const qint64 cost = elapsedMs * m_config.creditsPerSecond;
    // At 2 credits per second, 30000 ms cost 60000 thousandths; a balance of 50000 is then billed
    // 50000, leaving 0 and stopping the stream.
    const qint64 billed = std::min(cost, beat.balanceMilli);
    const qint64 remaining = beat.balanceMilli - billed;
    const bool stop = remaining <= 0;

    QSqlQuery q = m_db.query();
    if (!m_db.run(
            q, QStringLiteral("UPDATE users SET credits_milli = credits_milli - ? WHERE id = ?"), { billed, userId }))
        return beat;
    // The first beat that costs something creates the usage entry, dated at the session's
    // creation; later beats add to it through the id kept in the session row. A beat that costs
    // nothing creates no entry.
    if (billed > 0) {
        if (usageId == 0) {
            usageId = m_usage.record(userId, kUsageEndpoint, model, billed, createdAt);
            if (usageId == 0)
                return beat;
        } else if (!m_usage.addCredits(usageId, billed)) {
            return beat;
        }
    }
    // The mark moves even when nothing was billed. Setting ended_at on a stop makes the next
    // heartbeat find no open session.
    if (!m_db.run(q,
            QStringLiteral("UPDATE stream_sessions SET last_beat_at = ?, usage_id = ?, ended_at = ? WHERE id = ?"),
            { now, usageId == 0 ? QVariant() : QVariant(usageId), stop ? QVariant(now) : QVariant(), sessionId })
        || !tx.commit())
        return beat;

    beat.failed = false;
    beat.active = true;
    beat.billedMilli = billed;
    beat.balanceMilli = remaining;
    beat.stop = stop;
    return beat;
}

} // namespace velmora::service
