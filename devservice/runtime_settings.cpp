/*
 * Stores maintenance as one JSON value in the settings table and each platform's release as a row
 * in the releases table. Reads go to the database on every call with nothing cached here, so the
 * next call sees a change made elsewhere. Missing data falls back to defaults: maintenance is off,
 * and a platform gets the configured release. Both setters insert or overwrite in a single
 * statement.
 */
#include "runtime_settings.h"

#include "clock.h"
#include "database.h"

#include <QJsonDocument>

namespace velmora::service {

const QString RuntimeSettings::kDefaultMaintenanceMessage
    = QStringLiteral("We are under maintenance. Please check back soon.");

namespace {
const QString kMaintenanceKey = QStringLiteral("maintenance");

// Empty texts become JSON null, so the client gets one form of "not set".
QJsonValue textOrNull(const QString &text)
{
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}
} // namespace

// Sets "maintenance" to true without looking at enabled, so call it only when enabled is set. An
// empty message is replaced here and not when stored, so the stored value stays empty.
QJsonObject MaintenanceState::toReplyJson() const
{
    const QString text = message.isEmpty() ? RuntimeSettings::kDefaultMaintenanceMessage : message;
    return QJsonObject{
        { QStringLiteral("maintenance"), true },
        { QStringLiteral("message"), text },
        { QStringLiteral("retry_after"), retryAfterSecs },
        { QStringLiteral("scheduled_start"), textOrNull(scheduledStart) },
        { QStringLiteral("scheduled_end"), textOrNull(scheduledEnd) },
        { QStringLiteral("title"), textOrNull(title) },
        // Callers that do not look for maintenance show this like any error.
        { QStringLiteral("error"), text },
    };
}

RuntimeSettings::RuntimeSettings(Database &db, Clock &clock, ReleaseConfig defaultRelease)
    : m_db(db)
    , m_clock(clock)
    , m_defaultRelease(std::move(defaultRelease))
{ }

MaintenanceState RuntimeSettings::maintenance()
{
    MaintenanceState state;
    const QVariant stored
        = m_db.scalar(QStringLiteral("SELECT value FROM settings WHERE key = ?"), { kMaintenanceKey });
    if (!stored.isValid())
        return state;
    // A value that is not a JSON object gives an empty object here, so it reads as maintenance off
    // with the other defaults.
    const QJsonObject o = QJsonDocument::fromJson(stored.toByteArray()).object();
    state.enabled = o.value(QStringLiteral("enabled")).toBool();
    state.message = o.value(QStringLiteral("message")).toString();
    state.retryAfterSecs = o.value(QStringLiteral("retry_after")).toInteger(300);
    state.scheduledStart = o.value(QStringLiteral("scheduled_start")).toString();
    state.scheduledEnd = o.value(QStringLiteral("scheduled_end")).toString();
    state.title = o.value(QStringLiteral("title")).toString();
    return state;
}

bool RuntimeSettings::setMaintenance(const MaintenanceState &state)
{
    // The whole value is replaced, so to change one field, read the state with maintenance() and
    // pass it back altered.
    const QJsonObject o{
        { QStringLiteral("enabled"), state.enabled },
        { QStringLiteral("message"), state.message },
        { QStringLiteral("retry_after"), state.retryAfterSecs },
        { QStringLiteral("scheduled_start"), state.scheduledStart },
        { QStringLiteral("scheduled_end"), state.scheduledEnd },
        { QStringLiteral("title"), state.title },
    };
    QSqlQuery q = m_db.query();
    return m_db.run(q,
        QStringLiteral("INSERT INTO settings (key, value) VALUES (?, ?) "
                       "ON CONFLICT(key) DO UPDATE SET value = excluded.value"),
        { kMaintenanceKey, QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)) });
}

ReleaseConfig RuntimeSettings::release(const QString &platform)
{
    QSqlQuery q = m_db.query();
    // A failed query and a platform without a row both lead to the default below.
    if (m_db.run(q,
            QStringLiteral("SELECT version, download_url, release_notes, mandatory FROM releases WHERE platform = ?"),
            { platform })
        && q.next()) {
        return { q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toBool() };
    }
    return m_defaultRelease;
}

bool RuntimeSettings::setRelease(const QString &platform, const ReleaseConfig &release)
{
    QSqlQuery q = m_db.query();
    // The upsert keeps one row per platform and relies on a unique key on that column; mandatory
    // is stored as 1 or 0 and read back with toBool().
    return m_db.run(q,
        QStringLiteral("INSERT INTO releases (platform, version, download_url, release_notes, mandatory, "
                       "updated_at) VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT(platform) DO UPDATE SET "
                       "version = excluded.version, download_url = excluded.download_url, "
                       "release_notes = excluded.release_notes, mandatory = excluded.mandatory, "
                       "updated_at = excluded.updated_at"),
        { platform, release.version, release.downloadUrl, release.releaseNotes, release.mandatory ? 1 : 0,
            m_clock.nowMs() });
}

} // namespace velmora::service
