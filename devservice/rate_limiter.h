#pragma once

#include <QHash>
#include <QList>
#include <QString>

namespace velmora::service {

// Counts events per key in a sliding window (kept in memory: a restart forgets).
// A key is blocked once it holds maxEvents events younger than the window.
class RateLimiter
{
public:
    RateLimiter(int maxEvents, qint64 windowMs);

    bool blocked(const QString &key, qint64 nowMs);
    // Seconds until the oldest counted event leaves the window (0 when not blocked).
    qint64 retryAfterSecs(const QString &key, qint64 nowMs);
    void record(const QString &key, qint64 nowMs);
    void reset(const QString &key) { m_events.remove(key); }
    // Takes back one event recorded at that time: an attempt counted while it
    // was in progress (so parallel attempts cannot pass the limit together)
    // that turned out not to be a failure.
    void forget(const QString &key, qint64 atMs);

private:
    QList<qint64> &prune(const QString &key, qint64 nowMs);

    int m_maxEvents;
    qint64 m_windowMs;
    QHash<QString, QList<qint64>> m_events;
};

} // namespace velmora::service
