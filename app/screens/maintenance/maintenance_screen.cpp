/*
 * Counts down to the next health check while the service is in maintenance and repeats the cycle
 * until a check succeeds. start() settles which notice is shown, takes the first wait from it and
 * starts the timer; each tick lowers the count, and the tick that finds it at zero stops the timer
 * and starts a check. A failed check picks a new wait and restarts the countdown, while a
 * successful one hands over to the auth object. The time until the announced end is tracked
 * separately from the notice and the clock.
 */
#include "screens/maintenance/maintenance_screen.h"

#include "services/api_service.h"
#include "services/auth_provider.h"
#include "utils/date_display.h"

#include <algorithm>

namespace velmora {

MaintenanceScreenState::MaintenanceScreenState(QObject *parent)
    : QObject(parent)
    , m_countdownTimer(this)
{
    m_countdownTimer.setInterval(m_tickInterval);
    // The timer is only wired up here; ticks begin with start(), or after a failed check.
    connect(&m_countdownTimer, &QTimer::timeout, this, &MaintenanceScreenState::tick);
}

void MaintenanceScreenState::setAuth(AuthProvider *auth)
{
    if (m_auth == auth)
        return;
    m_auth = auth;
    Q_EMIT authChanged();
}

void MaintenanceScreenState::setTickInterval(int ms)
{
    if (ms <= 0 || ms == m_tickInterval)
        return;
    m_tickInterval = ms;
    m_countdownTimer.setInterval(ms);
    Q_EMIT tickIntervalChanged();
}

void MaintenanceScreenState::setClock(Clock clock)
{
    m_clock = std::move(clock);
    // The remaining time depends on the clock, so it is worked out again without waiting for a
    // tick.
    refreshTimeUntilEnd();
}

void MaintenanceScreenState::setNotice(const MaintenanceInfo &notice)
{
    if (m_noticeTaken)
        return; // the first notice stays for the screen's whole life
    m_notice = notice;
    m_noticeTaken = true;
    Q_EMIT noticeChanged();
}

void MaintenanceScreenState::start()
{
    if (m_started)
        return;
    m_started = true;
    // A notice set before start() wins; otherwise the auth object's is used, and a default one if
    // there is none. This must precede the next lines, which read the wait and the end time from
    // it.
    if (!m_noticeTaken)
        setNotice(m_auth && m_auth->maintenance() ? *m_auth->maintenance() : MaintenanceInfo());
    setSecondsLeft(clampWait(m_notice.retryAfter()));
    refreshTimeUntilEnd();
    startCountdown();
}

// ---- countdown and check --------------------------------------------------

void MaintenanceScreenState::startCountdown()
{
    // Restarting gives the new count a full interval before its first tick.
    m_countdownTimer.stop();
    m_countdownTimer.start();
}

void MaintenanceScreenState::tick()
{
    // From 2, the ticks show 1 and then 0, and the third one starts the check.
    if (m_secondsLeft < 1) {
        // The display has shown 00:00 for one tick: check now. A check already
        // in flight (from "Check Now") restarts the countdown when it fails.
        m_countdownTimer.stop();
        checkIfBack();
    } else {
        setSecondsLeft(m_secondsLeft - 1);
    }
    refreshTimeUntilEnd();
}

QCoro::Task<> MaintenanceScreenState::checkIfBack()
{
    // The timer and the button share this guard, so at most one health check runs at a time.
    if (m_checking)
        co_return;
    QPointer self(this);
    setChecking(true);
    setErrorHint(std::nullopt);
    const VoidResult result = co_await ApiService::instance().healthCheck();
    if (!self)
        co_return; // the screen has been closed
    if (result) {
        // Back: the session takes over (splash, profile) and the router closes
        // this screen. `checking` stays set until then.
        if (m_auth)
            m_auth->clearMaintenance();
        co_return;
    }
    const ApiError &error = result.error();
    // Both conditions are needed: a maintenance error without details has no wait to read and is
    // handled like an unreachable service.
    if (error.kind == ApiError::Kind::Maintenance && error.maintenance) {
        // Still in maintenance: the new wait, but the first notice stays shown.
        setSecondsLeft(clampWait(error.maintenance->retryAfter()));
    } else {
        setErrorHint(unreachableHint);
        setSecondsLeft(unreachableWaitSeconds);
    }
    setChecking(false);
    // Restarts the timer even if it was still running, as it can be when the check came from the
    // button.
    startCountdown();
}

void MaintenanceScreenState::checkNow()
{
    checkIfBack();
}

// ---- shown values ---------------------------------------------------------

QString MaintenanceScreenState::startText() const
{
    return m_notice.scheduledStart() ? formatDateTime(*m_notice.scheduledStart()) : QString();
}

QString MaintenanceScreenState::endText() const
{
    return m_notice.scheduledEnd() ? formatDateTime(*m_notice.scheduledEnd()) : QString();
}

QString MaintenanceScreenState::timeRemainingText() const
{
    return m_timeUntilEnd ? formatDuration(*m_timeUntilEnd) : QString();
}

void MaintenanceScreenState::refreshTimeUntilEnd()
{
    // Without a clock of its own the screen uses the system time.
    const auto left = m_notice.timeUntilEnd(m_clock ? m_clock() : QDateTime::currentDateTime());
    // Compares optionals, so gaining or losing an end time also counts as a change.
    if (left == m_timeUntilEnd)
        return;
    m_timeUntilEnd = left;
    Q_EMIT timeUntilEndChanged();
}

void MaintenanceScreenState::setSecondsLeft(int seconds)
{
    if (m_secondsLeft == seconds)
        return;
    m_secondsLeft = seconds;
    Q_EMIT secondsLeftChanged();
}

void MaintenanceScreenState::setChecking(bool checking)
{
    if (m_checking == checking)
        return;
    m_checking = checking;
    Q_EMIT checkingChanged();
}

void MaintenanceScreenState::setErrorHint(std::optional<QString> hint)
{
    if (m_errorHint == hint)
        return;
    m_errorHint = std::move(hint);
    Q_EMIT errorHintChanged();
}

// ---- formatting -----------------------------------------------------------

int MaintenanceScreenState::clampWait(int retryAfter)
{
    return std::clamp(retryAfter, minWaitSeconds, maxWaitSeconds);
}

QString MaintenanceScreenState::formatCountdown(int seconds)
{
    const int total = std::max(0, seconds); // the countdown stops at zero
    // Two digits are a minimum: 125 gives "02:05", and 6000 gives "100:00" because minutes are not
    // carried into hours.
    return QStringLiteral("%1:%2").arg(total / 60, 2, 10, QLatin1Char('0')).arg(total % 60, 2, 10, QLatin1Char('0'));
}

QString MaintenanceScreenState::formatDuration(std::chrono::seconds duration)
{
    const qint64 seconds = duration.count();
    const qint64 hours = seconds / 3600;
    // Total minutes, not the remainder within the hour; the hour form reduces them below. 3725
    // seconds gives "1 h 02 min" with the seconds dropped, 125 gives "2 min 05 s", and 45 gives
    // "45 s".
    const qint64 minutes = seconds / 60;
    if (hours > 0)
        return QStringLiteral("%1 h %2 min").arg(hours).arg(minutes % 60, 2, 10, QLatin1Char('0'));
    if (minutes < 1)
        return QStringLiteral("%1 s").arg(seconds);
    return QStringLiteral("%1 min %2 s").arg(minutes).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString MaintenanceScreenState::formatDateTime(const QDateTime &dateTime)
{
    // The user's own clock: when the service is expected back here.
    return DateDisplay::dateTime(dateTime.toLocalTime());
}

} // namespace velmora
