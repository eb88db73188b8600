#pragma once

#include "models/maintenance_info.h"
#include "models/user_profile.h"
#include "platform/lifecycle.h"
#include "services/api_result.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <array>
#include <chrono>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace velmora {

class ApiService;

// The session's clock. Everything is counted in "seconds" of this length, so
// tests can run the real schedule (and read the real log lines) fast.
struct SessionTiming {
    std::chrono::milliseconds second{ 1000 };
};

// The observable session: who is signed in, and whether the application is
// starting up, signed out, signed in or held by the service's maintenance.
// Every change emits changed() once ("notify"); the router and the screens
// follow it.
class AuthProvider : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(velmora::UserProfile user READ qmlUser NOTIFY changed)
    Q_PROPERTY(bool isLoggedIn READ isLoggedIn NOTIFY changed)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
    Q_PROPERTY(QString error READ errorText NOTIFY changed)
    Q_PROPERTY(bool hasError READ hasError NOTIFY changed)
    Q_PROPERTY(bool isInitializing READ isInitializing NOTIFY changed)
    Q_PROPERTY(bool hasMaintenance READ hasMaintenance NOTIFY changed)
    Q_PROPERTY(velmora::MaintenanceInfo maintenance READ qmlMaintenance NOTIFY changed)

public:
    using Timing = SessionTiming;

    static constexpr int pollIntervalSeconds = 15;
    static constexpr std::array<int, 4> profileRetryDelaysSeconds{ 2, 4, 8, 16 };
    static constexpr int maxProfileRetries = 4;
    static inline const QString connectionErrorMessage = QStringLiteral("Connection error. Check your internet.");
    static inline const QString loginFailedMessage = QStringLiteral("Login failed.");
    static inline const QString registrationFailedMessage = QStringLiteral("Registration failed.");
    static inline const QString keychainNotClearedMessage
        = QStringLiteral("Signed out, but the system keychain could not be cleared. The saved login will not be "
                         "used again.");

    explicit AuthProvider(
        ApiService &api, Lifecycle *lifecycle = nullptr, Timing timing = {}, QObject *parent = nullptr);
    ~AuthProvider() override;

    // The instance QML sees as the AuthProvider singleton.
    static void setQmlInstance(AuthProvider *provider);
    static AuthProvider *qmlInstance();
    static AuthProvider *create(QQmlEngine *, QJSEngine *);

    const std::optional<UserProfile> &user() const { return m_user; }
    bool isLoggedIn() const { return m_user.has_value(); }
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString> &error() const { return m_error; }
    const std::optional<MaintenanceInfo> &maintenance() const { return m_maintenance; }
    bool isInitializing() const { return m_isInitializing; }
    int profileRetryCount() const { return m_profileRetryCount; }
    bool isPolling() const { return m_pollTimer.isActive(); }
    bool hasPendingProfileRetry() const { return m_profileRetryTimer.isActive(); }

    QCoro::Task<> init();
    QCoro::Task<bool> login(QString email, QString password);
    QCoro::Task<bool> registerUser(QString email, QString username, QString password);
    QCoro::Task<> logout();
    void updateCredits(double credits);
    QCoro::Task<> clearMaintenance();
    void didChangeAppLifecycleState(LifecycleState state);

    // For QML: sign out without waiting.
    Q_INVOKABLE void signOut();
    // Drops the message of the last failed sign-in or registration (the
    // banner does not follow the user to another form).
    Q_INVOKABLE void clearError();

Q_SIGNALS:
    void changed();
    // One line the user should read, however the window looks (shown in a
    // snack bar): the keychain could not be cleared at a sign-out (once a run).
    void warning(const QString &message);

private:
    QCoro::Task<> _loadProfile();
    void _scheduleProfileRetry(const QString &reason);
    QCoro::Task<> _handleUnauthenticated();
    void _startPolling();
    void _stopPolling();
    QCoro::Task<> pollOnce();
    void signedIn(const UserProfile &user);
    // A failed sign-in or registration: nothing of a session may stay stored.
    QCoro::Task<> signInFailed(std::optional<QString> message);
    // Any call met the maintenance reply: the whole client waits for the
    // service (the first notice stays the one shown).
    void enterMaintenance(const MaintenanceInfo &notice);
    void notify() { Q_EMIT changed(); }

    UserProfile qmlUser() const { return m_user.value_or(UserProfile()); }
    QString errorText() const { return m_error.value_or(QString()); }
    bool hasError() const { return m_error.has_value(); }
    bool hasMaintenance() const { return m_maintenance.has_value(); }
    MaintenanceInfo qmlMaintenance() const { return m_maintenance.value_or(MaintenanceInfo()); }
    std::chrono::milliseconds seconds(int count) const { return m_timing.second * count; }

    ApiService &m_api;
    QPointer<Lifecycle> m_lifecycle;
    Timing m_timing;

    std::optional<UserProfile> m_user;
    bool m_isLoading = false;
    std::optional<QString> m_error;
    std::optional<MaintenanceInfo> m_maintenance;
    bool m_isInitializing = false;
    QTimer m_pollTimer;
    QTimer m_profileRetryTimer;
    int m_profileRetryCount = 0;
    bool m_warnedKeychainNotCleared = false;
};

} // namespace velmora
