#pragma once

#include "service_config.h"

#include <QJsonObject>
#include <QString>

namespace velmora::service {

class Clock;
class Database;

struct MaintenanceState {
    bool enabled = false;
    QString message;
    qint64 retryAfterSecs = 300;
    QString scheduledStart; // ISO-8601 or empty
    QString scheduledEnd;
    QString title;

    // The body of the 503 answer.
    QJsonObject toReplyJson() const;
};

// Settings that change while the service runs, kept in the database so an
// admin command in another process takes effect at once: maintenance and the
// latest desktop release per platform.
class RuntimeSettings
{
public:
    static const QString kDefaultMaintenanceMessage;

    RuntimeSettings(Database &db, Clock &clock, ReleaseConfig defaultRelease);

    MaintenanceState maintenance();
    bool setMaintenance(const MaintenanceState &state);

    // The release for a platform: the one set for it, else the configured default.
    ReleaseConfig release(const QString &platform);
    bool setRelease(const QString &platform, const ReleaseConfig &release);

private:
    Database &m_db;
    Clock &m_clock;
    ReleaseConfig m_defaultRelease;
};

} // namespace velmora::service
