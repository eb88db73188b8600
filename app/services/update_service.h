#pragma once

#include "models/update_info.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace velmora {

class ApiService;

// Asks the service for the newest desktop release of this platform and keeps
// the one that is newer than this build. One object for the whole run
// (instance()); the workspace shell starts a check each time it is built and
// the sidebar's notice follows changed().
//
// The check is silent: a failure of any kind leaves what was known, without a
// message, and is not retried.
class UpdateService : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool hasUpdate READ hasUpdate NOTIFY changed)
    Q_PROPERTY(velmora::UpdateInfo latest READ qmlLatest NOTIFY changed)
    Q_PROPERTY(bool dismissed READ dismissed NOTIFY changed)

public:
    static constexpr std::chrono::milliseconds defaultTimeout{ 10000 };

    explicit UpdateService(ApiService &api, QObject *parent = nullptr);

    static UpdateService &instance();
    // The instance QML sees (tests hand their own; else instance()).
    static void setQmlInstance(UpdateService *service);
    static UpdateService *create(QQmlEngine *, QJSEngine *);

    // This build's version and platform name, as sent to the service.
    static QString currentVersion();
    static QString platformName();

    const std::optional<UpdateInfo> &latest() const { return m_latest; }
    bool hasUpdate() const { return m_latest.has_value(); }
    bool dismissed() const { return m_dismissed; }
    bool isChecking() const { return m_checking; }
    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }

    // Completes when the check is over; a call while one runs returns at once.
    QCoro::Task<> checkForUpdate();
    // For QML and the shell: start a check without waiting.
    Q_INVOKABLE void startCheck();
    Q_INVOKABLE void dismiss();

    // A version text as at least three whole numbers: split at ".", a piece
    // that is not a plain decimal integer counts as 0, zeros appended.
    static QList<qint64> _parts(const QString &version);
    // Whether the service's version is newer than `current`, comparing the
    // first three numbers only.
    static bool _isNewer(const QString &version, const QString &current = currentVersion());

Q_SIGNALS:
    void changed();

private:
    UpdateInfo qmlLatest() const { return m_latest.value_or(UpdateInfo()); }

    ApiService &m_api;
    std::optional<UpdateInfo> m_latest;
    bool m_checking = false;
    bool m_dismissed = false;
    std::chrono::milliseconds m_timeout = defaultTimeout;
};

} // namespace velmora
