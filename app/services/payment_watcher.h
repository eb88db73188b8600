#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <optional>

class QJsonObject;
class QQmlEngine;
class QJSEngine;

namespace velmora {

class ApiService;
class AuthProvider;

// How a watched payment ended, with what the service told about it. Credits
// and balance are empty when the answer did not carry them readably (and,
// for the balance, the profile could not be read either).
struct PaymentSettlement {
    Q_GADGET
public:
    enum class Outcome { Confirmed, Failed, Expired };
    Q_ENUM(Outcome)

    QString paymentId;
    Outcome outcome = Outcome::Confirmed;
    std::optional<qint64> credits;
    std::optional<double> balance;

    bool operator==(const PaymentSettlement &) const = default;
};

// Follows every payment of the signed-in user that is known to be pending:
// the ones created in this run (watch()) and the pending ones on the first
// page of the payment history, read once each time a user becomes signed in
// (a sign-in, or a start with a stored session). Follows the session by
// itself: it starts when a user is signed in and forgets everything when
// nobody is.
//
// One status request is out at a time across all payments. Each payment is
// first asked one interval after it joins; then every `firstInterval` during
// its first `firstPeriod`, every `laterInterval` after that, and it is given
// up (with a log line) once it has been followed for `giveUpAfter` without a
// final answer. Only exactly "confirmed", "failed" and "expired" are final;
// any other answer, or none, keeps the payment followed.
//
// A confirmation sets the session's balance at once: the answer's
// "credits_balance", else the balance of a fresh profile. Each payment
// settles once.
class PaymentWatcher : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(QStringList watched READ watched NOTIFY watchedChanged)
    // The schedule in milliseconds (tests shorten it).
    Q_PROPERTY(int firstInterval READ firstInterval WRITE setFirstInterval NOTIFY scheduleChanged)
    Q_PROPERTY(int firstPeriod READ firstPeriod WRITE setFirstPeriod NOTIFY scheduleChanged)
    Q_PROPERTY(int laterInterval READ laterInterval WRITE setLaterInterval NOTIFY scheduleChanged)
    Q_PROPERTY(int giveUpAfter READ giveUpAfter WRITE setGiveUpAfter NOTIFY scheduleChanged)

public:
    static constexpr int defaultFirstInterval = 30 * 1000;
    static constexpr int defaultFirstPeriod = 30 * 60 * 1000;
    static constexpr int defaultLaterInterval = 2 * 60 * 1000;
    static constexpr int defaultGiveUpAfter = 24 * 60 * 60 * 1000;

    PaymentWatcher(ApiService &api, AuthProvider *auth, QObject *parent = nullptr);
    ~PaymentWatcher() override;

    // The instance QML sees as the PaymentWatcher singleton. Without one (a
    // view shown on its own) QML gets a watcher that follows no session.
    static void setQmlInstance(PaymentWatcher *watcher);
    static PaymentWatcher *qmlInstance();
    static PaymentWatcher *create(QQmlEngine *, QJSEngine *);

    QStringList watched() const;
    bool isWatching(const QString &paymentId) const;
    // A user is signed in: payments are followed.
    bool isRunning() const { return m_running; }

    // Follows a payment created in this run, from now on. Ignored while
    // nobody is signed in, for a payment already followed or settled in this
    // session, and for an id that cannot name it in a path.
    void watch(const QString &paymentId, const QString &status = QString());

    int firstInterval() const { return m_firstInterval; }
    void setFirstInterval(int ms);
    int firstPeriod() const { return m_firstPeriod; }
    void setFirstPeriod(int ms);
    int laterInterval() const { return m_laterInterval; }
    void setLaterInterval(int ms);
    int giveUpAfter() const { return m_giveUpAfter; }
    void setGiveUpAfter(int ms);

Q_SIGNALS:
    void watchedChanged();
    void scheduleChanged();
    // A followed payment answered with a status other than the one known
    // before (and not a final one), e.g. "waiting" became "confirming".
    void statusChanged(const QString &paymentId, const QString &status);
    // A followed payment ended; it is no longer followed.
    void settled(const velmora::PaymentSettlement &settlement);

private:
    struct Entry {
        QString id;
        QString status; // the last status learnt
        qint64 since = 0; // when it joined (on m_clock)
        qint64 due = 0; // when it is asked next
    };

    void onSessionChanged();
    void start();
    void stop();
    QCoro::Task<> readHistory();
    void add(const QString &paymentId, const QString &status);
    void schedule();
    void checkNext();
    QCoro::Task<> check(QString paymentId);
    QCoro::Task<> confirm(QString paymentId, QJsonObject answer);
    void settle(const PaymentSettlement &settlement);
    int intervalFor(const Entry &entry) const;
    Entry *entry(const QString &paymentId);
    qint64 now() const { return m_clock.elapsed(); }

    ApiService &m_api;
    QPointer<AuthProvider> m_auth;
    bool m_running = false;
    // Counts the sessions: an answer belongs to the one its request went out in.
    quint64 m_session = 0;
    QList<Entry> m_entries;
    QSet<QString> m_settled;
    bool m_checking = false;
    QTimer m_timer;
    QElapsedTimer m_clock;
    int m_firstInterval = defaultFirstInterval;
    int m_firstPeriod = defaultFirstPeriod;
    int m_laterInterval = defaultLaterInterval;
    int m_giveUpAfter = defaultGiveUpAfter;
};

} // namespace velmora

Q_DECLARE_METATYPE(velmora::PaymentSettlement)
