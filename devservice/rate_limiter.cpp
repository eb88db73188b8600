/*
 * Keeps event times per key, and drops the expired ones when a key is checked or recorded, before
 * the count is compared with the limit.
 */
#include "rate_limiter.h"

#include <algorithm>

namespace velmora::service {

RateLimiter::RateLimiter(int maxEvents, qint64 windowMs)
    : m_maxEvents(maxEvents)
    , m_windowMs(windowMs)
{ }

QList<qint64> &RateLimiter::prune(const QString &key, qint64 nowMs)
{
    QList<qint64> &events = m_events[key];
    events.removeIf([&](qint64 at) { return at <= nowMs - m_windowMs; });
    return events;
}

bool RateLimiter::blocked(const QString &key, qint64 nowMs)
{
    // prune() inserts a missing key, so asking about an unknown one stops here.
    if (!m_events.contains(key))
        return false;
    const bool full = prune(key, nowMs).size() >= m_maxEvents;
    if (m_events.value(key).isEmpty())
        m_events.remove(key);
    return full;
}

qint64 RateLimiter::retryAfterSecs(const QString &key, qint64 nowMs)
{
    if (!blocked(key, nowMs))
        return 0;
    const QList<qint64> &events = m_events[key];
    const qint64 oldest = *std::min_element(events.begin(), events.end());
    // Rounds up to whole seconds: with an event at 10000, a window of 60000 and now at 68500, 1500
    // ms are left and the answer is 2.
    return std::max<qint64>(1, (oldest + m_windowMs - nowMs + 999) / 1000);
}

void RateLimiter::record(const QString &key, qint64 nowMs)
{
    // Drop keys whose events have all expired now and then, so the table stays small.
    if (m_events.size() > 10000) {
        for (auto it = m_events.begin(); it != m_events.end();) {
            it->removeIf([&](qint64 at) { return at <= nowMs - m_windowMs; });
            it = it->isEmpty() ? m_events.erase(it) : std::next(it);
        }
    }
    prune(key, nowMs).append(nowMs);
}

void RateLimiter::forget(const QString &key, qint64 atMs)
{
    const auto it = m_events.find(key);
    if (it == m_events.end())
        return;
    // Removes a single entry, so a parallel event of the same millisecond still counts.
    it->removeOne(atMs);
    if (it->isEmpty())
        m_events.erase(it);
}

} // namespace velmora::service
