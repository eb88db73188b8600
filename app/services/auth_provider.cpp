/*
 * Holds the signed-in user, the loading, error and maintenance state, and the two timers that keep
 * them current. A session begins through init, which loads stored tokens and then the profile, or
 * through login and registerUser, which take the user from the answer. Once a user is set, a
 * repeating timer polls the balance; a failed profile load is retried by a single-shot timer until
 * the retries run out and logout follows. State is changed first and notify called afterwards.
 * Methods that touch members after a co_await hold a QPointer to the object and stop if it was
 * destroyed meanwhile.
 */
#include "services/auth_provider.h"

#include "models/json_fields.h"
#include "services/api_service.h"
#include "utils/logging.h"

#include <QDebug>
#include <QJSEngine>
#include <QJsonArray>
#include <QQmlEngine>

namespace velmora {

namespace {

// Does not own the provider, and turns null by itself when the object is destroyed.
QPointer<AuthProvider> qmlProvider;

void logLine(const QString &line)
{
    qCDebug(lcSession).noquote() << line;
}

// The message a failed sign-in or registration shows, or nullopt when the answer
// is malformed (which counts as a connection failure). `lists` are the keys
// whose first element wins, in order, before "error".
std::optional<QString> failureMessage(const QJsonObject &result, const QStringList &lists, const QString &fallback)
{
    // With "email" an empty list and "password" a list of two entries, the first entry of
    // "password" is returned. A key that is present but is no list makes the whole answer
    // malformed, even if a later key holds a usable message.
    for (const QString &key : lists) {
        const QJsonValue value = result.value(key);
        if (value.isUndefined() || value.isNull())
            continue;
        if (!value.isArray())
            return std::nullopt;
        if (!value.toArray().isEmpty())
            return json::textForm(value.toArray().first());
    }
    const QJsonValue error = result.value(u"error");
    if (error.isUndefined() || error.isNull())
        return fallback;
    if (!error.isString())
        return std::nullopt;
    return error.toString();
}

} // namespace

AuthProvider::AuthProvider(ApiService &api, Lifecycle *lifecycle, Timing timing, QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_lifecycle(lifecycle)
    , m_timing(timing)
{
    // The constructor sets up the timers without starting them; polling waits for a user, and the
    // retry timer for a failed profile load.
    m_pollTimer.setInterval(seconds(pollIntervalSeconds));
    connect(&m_pollTimer, &QTimer::timeout, this, [this] { pollOnce(); });
    // Single-shot, so each further retry has to be scheduled by the load that failed.
    m_profileRetryTimer.setSingleShot(true);
    connect(&m_profileRetryTimer, &QTimer::timeout, this, [this] { _loadProfile(); });
    connect(&api.notices(), &ApiNotices::maintenanceMet, this, &AuthProvider::enterMaintenance);
}

AuthProvider::~AuthProvider()
{
    // The check keeps the destruction of an older provider from unsetting a newer one that has
    // been registered since.
    if (qmlProvider == this)
        qmlProvider = nullptr;
}

void AuthProvider::setQmlInstance(AuthProvider *provider)
{
    qmlProvider = provider;
}

AuthProvider *AuthProvider::qmlInstance()
{
    return qmlProvider;
}

AuthProvider *AuthProvider::create(QQmlEngine *, QJSEngine *)
{
    Q_ASSERT_X(qmlProvider, "AuthProvider", "the entry point (or the test) sets the instance before QML uses it");
    // Without this the QML engine could take ownership of the object and delete it while C++ code
    // still holds it.
    QJSEngine::setObjectOwnership(qmlProvider, QJSEngine::CppOwnership);
    return qmlProvider;
}

// ---- start-up and profile -------------------------------------------------

QCoro::Task<> AuthProvider::init()
{
    QPointer self(this);
    // The lifecycle may be null, in which case pauses and resumes go unnoticed. UniqueConnection
    // keeps a second init from connecting the slot twice.
    if (m_lifecycle)
        connect(m_lifecycle, &Lifecycle::stateChanged, this, &AuthProvider::didChangeAppLifecycleState,
            Qt::UniqueConnection);
    m_isInitializing = true;
    notify();
    co_await m_api.loadTokens();
    if (!self)
        co_return;
    if (!m_api.hasAccessToken()) {
        m_isInitializing = false;
        notify();
        co_return;
    }
    co_await _loadProfile();
}

QCoro::Task<> AuthProvider::_loadProfile()
{
    QPointer self(this);
    if (!m_api.hasAccessToken()) {
        co_await _handleUnauthenticated();
        co_return;
    }
    const auto profile = co_await m_api.getMe();
    if (!self)
        co_return;
    // Checked again because the session can end while the request is under way; a profile that
    // still arrives is then discarded.
    if (!m_api.hasAccessToken()) {
        co_await _handleUnauthenticated();
        co_return;
    }
    if (profile) {
        QString parseError;
        if (const auto user = UserProfile::fromJson(profile.value(), &parseError)) {
            m_user = *user;
            m_profileRetryCount = 0;
            m_isInitializing = false;
            m_maintenance.reset();
            m_error.reset();
            notify();
            _startPolling();
            co_return;
        }
        _scheduleProfileRetry(QStringLiteral("parse/server"));
        co_return;
    }

    const ApiError &error = profile.error();
    switch (error.kind) {
    case ApiError::Kind::Maintenance:
        // Dereferenced without a check, so an error of kind Maintenance must carry its notice.
        enterMaintenance(*error.maintenance);
        co_return;
    case ApiError::Kind::Network:
        _scheduleProfileRetry(QStringLiteral("network"));
        co_return;
    case ApiError::Kind::Tls:
        _scheduleProfileRetry(QStringLiteral("tls"));
        co_return;
    case ApiError::Kind::Timeout:
        _scheduleProfileRetry(QStringLiteral("timeout"));
        co_return;
    default:
        break;
    }
    // A token lost on the way (its refresh failed) is a sign-out, not a retry.
    if (!m_api.hasAccessToken()) {
        co_await _handleUnauthenticated();
        co_return;
    }
    _scheduleProfileRetry(QStringLiteral("parse/server"));
}

void AuthProvider::_scheduleProfileRetry(const QString &reason)
{
    if (m_profileRetryCount < maxProfileRetries) {
        // The clamp keeps the index within 0 to 3: the first failure uses entry 0, the fourth and
        // later ones entry 3. The table therefore needs at least four entries.
        const int delay = profileRetryDelaysSeconds[qBound(0, m_profileRetryCount, 3)];
        ++m_profileRetryCount;
        logLine(QStringLiteral("_loadProfile failed (%1) — retry %2/%3 in %4s")
                    .arg(reason)
                    .arg(m_profileRetryCount)
                    .arg(maxProfileRetries)
                    .arg(delay));
        // Starting a timer that is already running restarts it, so at most one retry is pending.
        m_profileRetryTimer.start(seconds(delay));
        return;
    }
    logLine(QStringLiteral("_loadProfile failed (%1) after %2 retries — clearing session.")
                .arg(reason)
                .arg(maxProfileRetries));
    m_isInitializing = false;
    // Not awaited: the task runs on by itself after this function returns, so the user may still
    // be set at that point.
    logout();
}

QCoro::Task<> AuthProvider::_handleUnauthenticated()
{
    m_isInitializing = false;
    co_await logout();
}

// ---- sign-in, registration, sign-out --------------------------------------

void AuthProvider::signedIn(const UserProfile &user)
{
    m_user = user;
    m_profileRetryCount = 0;
    _startPolling();
    m_isLoading = false;
    notify();
}

QCoro::Task<bool> AuthProvider::login(QString email, QString password)
{
    QPointer self(this);
    m_isLoading = true;
    m_error.reset();
    notify();

    const auto result = co_await m_api.login(email, password);
    if (!self)
        co_return false;
    // Stays empty when the request failed or a 200 answer has no usable user; signInFailed then
    // shows the connection error.
    std::optional<QString> message;
    if (result) {
        // Compared as a JSON number, so a missing "statusCode" or the string "200" does not count
        // as success.
        if (result->value(u"statusCode") == QJsonValue(200)) {
            const QJsonValue userJson = result->value(u"user");
            if (const auto user = userJson.isObject() ? UserProfile::fromJson(userJson.toObject()) : std::nullopt) {
                signedIn(*user);
                co_return true;
            }
        } else {
            message = failureMessage(result.value(), {}, loginFailedMessage);
        }
    }
    co_await signInFailed(message);
    co_return false;
}

QCoro::Task<bool> AuthProvider::registerUser(QString email, QString username, QString password)
{
    QPointer self(this);
    m_isLoading = true;
    m_error.reset();
    notify();

    const auto result = co_await m_api.registerUser(email, username, password);
    if (!self)
        co_return false;
    std::optional<QString> message;
    if (result) {
        if (result->value(u"statusCode") == QJsonValue(201)) {
            const QJsonValue userJson = result->value(u"user");
            if (const auto user = userJson.isObject() ? UserProfile::fromJson(userJson.toObject()) : std::nullopt) {
                signedIn(*user);
                co_return true;
            }
        } else {
            // "email" comes before "password", so when both lists have entries the email problem
            // is the one shown.
            message = failureMessage(
                result.value(), { QStringLiteral("email"), QStringLiteral("password") }, registrationFailedMessage);
        }
    }
    co_await signInFailed(message);
    co_return false;
}

QCoro::Task<> AuthProvider::signInFailed(std::optional<QString> message)
{
    QPointer self(this);
    // The tokens of an answer that was not taken (a body whose "statusCode"
    // says otherwise): the next start must not sign in from them.
    if (m_api.hasAccessToken() || m_api.hasRefreshToken()) {
        co_await m_api.clearTokens();
        if (!self)
            co_return;
    }
    m_error = message.value_or(connectionErrorMessage);
    m_isLoading = false;
    notify();
}

QCoro::Task<> AuthProvider::logout()
{
    QPointer self(this);
    // Both timers stop before the first co_await, so no poll or retry fires while the sign-out is
    // under way.
    _stopPolling();
    m_profileRetryTimer.stop();
    m_profileRetryCount = 0;
    m_isInitializing = false;
    const VoidResult cleared = co_await m_api.logout();
    if (!self)
        co_return;
    // Happens whether or not clearing succeeded: a failure leads to the warning below, not to a
    // user who stays signed in.
    m_user.reset();
    notify();
    // The store keeps the session from coming back; the user is told once a
    // run that something of it is still in the keychain.
    if (!cleared && !m_warnedKeychainNotCleared) {
        m_warnedKeychainNotCleared = true;
        Q_EMIT warning(keychainNotClearedMessage);
    }
}

void AuthProvider::signOut()
{
    logout();
}

void AuthProvider::clearError()
{
    if (!m_error)
        return;
    m_error.reset();
    notify();
}

// ---- balance --------------------------------------------------------------

void AuthProvider::updateCredits(double credits)
{
    if (!m_user)
        return;
    m_user = m_user->copyWith(credits);
    notify();
}

void AuthProvider::_startPolling()
{
    // Restarts the interval if the timer is already running, so the next poll is a full interval
    // away.
    m_pollTimer.start(seconds(pollIntervalSeconds));
}

void AuthProvider::_stopPolling()
{
    m_pollTimer.stop();
}

QCoro::Task<> AuthProvider::pollOnce()
{
    QPointer self(this);
    if (!m_user)
        co_return;
    const auto result = co_await m_api.poll();
    if (!self)
        co_return;
    // A failed request gives a null value here, which would pass as a readable balance; that is
    // why the next line tests the result as well.
    const QJsonValue credits = result ? result->value(u"credits") : QJsonValue();
    const bool readable = result && (credits.isDouble() || credits.isNull() || credits.isUndefined());
    if (!readable) {
        // Only a lost session matters; anything else waits for the next tick.
        if (!m_api.hasAccessToken())
            co_await logout();
        co_return;
    }
    // Null or absent credits become 0, so such an answer takes a balance of 12 down to 0.
    const double balance = credits.toDouble(0);
    // The user is tested again because a sign-out may have finished during the poll. An unchanged
    // balance sends no notification.
    if (m_user && balance != m_user->credits()) {
        m_user = m_user->copyWith(balance);
        notify();
    }
}

// ---- maintenance and lifecycle --------------------------------------------

void AuthProvider::enterMaintenance(const MaintenanceInfo &notice)
{
    // A second notice is ignored while one is held; clearMaintenance or a successful profile load
    // releases it.
    if (m_maintenance)
        return;
    logLine(QStringLiteral("Maintenance mode: ") + notice.message());
    m_maintenance = notice;
    m_isInitializing = false;
    // Nothing runs against a service in maintenance; clearMaintenance loads
    // the profile again (and polls once signed in).
    _stopPolling();
    m_profileRetryTimer.stop();
    notify();
}

QCoro::Task<> AuthProvider::clearMaintenance()
{
    m_maintenance.reset();
    // Stays true until the profile load succeeds, signs out or meets maintenance again, so it also
    // spans the retries.
    m_isInitializing = true;
    notify();
    co_await _loadProfile();
}

void AuthProvider::didChangeAppLifecycleState(LifecycleState state)
{
    switch (state) {
    case LifecycleState::Resumed:
        // A token without a user means the profile was never loaded, for example because a pause
        // stopped the retry timer. The count goes back to 0 so that the load gets its full set of
        // retries.
        if (!m_user && m_api.hasAccessToken()) {
            m_profileRetryCount = 0;
            m_isInitializing = true;
            notify();
            _loadProfile();
        } else if (m_user) {
            _startPolling();
        }
        break;
    case LifecycleState::Paused:
    case LifecycleState::Hidden:
        _stopPolling();
        m_profileRetryTimer.stop();
        break;
    case LifecycleState::Inactive:
        // Inactive leaves both timers as they are, so polling goes on.
        break;
    }
}

} // namespace velmora
