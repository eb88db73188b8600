#pragma once

#include "models/maintenance_info.h"
#include "services/auth_provider.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace velmora {

// The state of the maintenance screen: the notice the session held when the
// screen was created (kept for the screen's whole life), a countdown to the
// next automatic health check, and the check itself. When the service answers
// with anything but a maintenance reply, control goes back to the session
// (AuthProvider::clearMaintenance) and the router closes the screen.
//
// Created from QML, the state starts when the component is complete; from C++,
// set the properties and call start().
class MaintenanceScreenState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)

    Q_PROPERTY(velmora::AuthProvider *auth READ auth WRITE setAuth NOTIFY authChanged)
    // Length of one countdown tick in ms (one "second" of the countdown).
    Q_PROPERTY(int tickInterval READ tickInterval WRITE setTickInterval NOTIFY tickIntervalChanged)

    Q_PROPERTY(QString title READ title NOTIFY noticeChanged)
    Q_PROPERTY(QString message READ message NOTIFY noticeChanged)
    Q_PROPERTY(bool hasSchedule READ hasSchedule NOTIFY noticeChanged)
    Q_PROPERTY(bool hasStart READ hasStart NOTIFY noticeChanged)
    Q_PROPERTY(QString startText READ startText NOTIFY noticeChanged)
    Q_PROPERTY(bool hasEnd READ hasEnd NOTIFY noticeChanged)
    Q_PROPERTY(QString endText READ endText NOTIFY noticeChanged)

    Q_PROPERTY(int secondsLeft READ secondsLeft NOTIFY secondsLeftChanged)
    Q_PROPERTY(QString countdownText READ countdownText NOTIFY secondsLeftChanged)
    Q_PROPERTY(bool checking READ checking NOTIFY checkingChanged)
    Q_PROPERTY(QString errorHint READ errorHint NOTIFY errorHintChanged)
    Q_PROPERTY(bool hasErrorHint READ hasErrorHint NOTIFY errorHintChanged)
    // The remaining time of the scheduled window, shown while above zero.
    Q_PROPERTY(bool showsTimeRemaining READ showsTimeRemaining NOTIFY timeUntilEndChanged)
    Q_PROPERTY(QString timeRemainingText READ timeRemainingText NOTIFY timeUntilEndChanged)

public:
    using Clock = std::function<QDateTime()>;

    static constexpr int minWaitSeconds = 10;
    static constexpr int maxWaitSeconds = 3600;
    static constexpr int unreachableWaitSeconds = 60;
    static constexpr int defaultTickIntervalMs = 1000;
    static inline const QString defaultTitle = QStringLiteral("Under Maintenance");
    static inline const QString unreachableHint = QStringLiteral("Could not reach server. Retrying automatically…");

    explicit MaintenanceScreenState(QObject *parent = nullptr);

    AuthProvider *auth() const { return m_auth; }
    void setAuth(AuthProvider *auth);
    int tickInterval() const { return m_tickInterval; }
    void setTickInterval(int ms);
    // The "now" of the remaining-time line (default: the local clock).
    void setClock(Clock clock);
    // The notice to show, given before start(); without one, start() takes the
    // session's (or the default notice when the session holds none).
    void setNotice(const MaintenanceInfo &notice);
    const MaintenanceInfo &notice() const { return m_notice; }

    // Takes the notice (once) and starts the countdown.
    void start();

    QString title() const { return m_notice.title().value_or(defaultTitle); }
    QString message() const { return m_notice.message(); }
    bool hasSchedule() const { return hasStart() || hasEnd(); }
    bool hasStart() const { return m_notice.scheduledStart().has_value(); }
    QString startText() const;
    bool hasEnd() const { return m_notice.scheduledEnd().has_value(); }
    QString endText() const;

    int secondsLeft() const { return m_secondsLeft; }
    QString countdownText() const { return formatCountdown(m_secondsLeft); }
    bool checking() const { return m_checking; }
    QString errorHint() const { return m_errorHint.value_or(QString()); }
    bool hasErrorHint() const { return m_errorHint.has_value(); }
    std::optional<std::chrono::seconds> timeUntilEnd() const { return m_timeUntilEnd; }
    bool showsTimeRemaining() const { return m_timeUntilEnd && m_timeUntilEnd->count() > 0; }
    QString timeRemainingText() const;
    bool countdownRunning() const { return m_countdownTimer.isActive(); }

    // One tick of the countdown (the timer's; public so tests can step it).
    void tick();
    // Checks once whether the service is back; a check already in flight wins.
    QCoro::Task<> checkIfBack();
    // "Check Now": start a check without waiting.
    Q_INVOKABLE void checkNow();

    // The wait before an automatic check: retryAfter clamped to 10 … 3600 s.
    static int clampWait(int retryAfter);
    // mm:ss with uncapped minutes (3600 s → "60:00").
    static QString formatCountdown(int seconds);
    // "2 h 05 min", "5 min 07 s", "42 s".
    static QString formatDuration(std::chrono::seconds duration);
    // "Dec 14, 3:05 PM": local time, English month names and AM/PM whatever
    // the system's locale.
    static QString formatDateTime(const QDateTime &dateTime);

    void classBegin() override { }
    void componentComplete() override { start(); }

Q_SIGNALS:
    void authChanged();
    void tickIntervalChanged();
    void noticeChanged();
    void secondsLeftChanged();
    void checkingChanged();
    void errorHintChanged();
    void timeUntilEndChanged();

private:
    void startCountdown();
    void refreshTimeUntilEnd();
    void setSecondsLeft(int seconds);
    void setChecking(bool checking);
    void setErrorHint(std::optional<QString> hint);

    QPointer<AuthProvider> m_auth;
    int m_tickInterval = defaultTickIntervalMs;
    Clock m_clock;
    MaintenanceInfo m_notice;
    bool m_noticeTaken = false;
    bool m_started = false;

    QTimer m_countdownTimer;
    int m_secondsLeft = maxWaitSeconds;
    bool m_checking = false;
    std::optional<QString> m_errorHint;
    std::optional<std::chrono::seconds> m_timeUntilEnd;
};

} // namespace velmora
