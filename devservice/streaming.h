#pragma once

#include <QString>

#include <optional>

namespace velmora::service {

class Clock;
class Database;
class UsageLog;
struct ServiceConfig;

// Stream sessions and their billing. A stream token opens a session (and ends
// the user's earlier ones); each heartbeat bills the time since the previous
// beat (or since the token, for the first) at the configured rate, capped so a
// late beat never bills more than a short gap, and never below a zero balance.
class Streaming
{
public:
    static const QString kUsageEndpoint; // "realtime_token"

    Streaming(Database &db, Clock &clock, const ServiceConfig &config, UsageLog &usage);

    struct Started {
        QString token;
        qint64 balanceMilli = 0;
    };
    enum class Refusal { None, NotEnoughCredits, Failed };
    std::optional<Started> start(qint64 userId, const QString &model, Refusal *refusal, qint64 *balanceMilli);

    struct Beat {
        bool active = false; // there was a running session to bill
        qint64 billedMilli = 0;
        qint64 balanceMilli = 0;
        bool stop = false;
        bool failed = false;
    };
    Beat heartbeat(qint64 userId);

private:
    Database &m_db;
    Clock &m_clock;
    const ServiceConfig &m_config;
    UsageLog &m_usage;
};

} // namespace velmora::service
