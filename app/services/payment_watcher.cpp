/*
 * Polls the service for payments that have not ended, driven by one single-shot timer and a few
 * coroutines. Ids enter through add(), from watch() or the history page, and schedule() arms the
 * timer for the entry due first. checkNext() drops entries followed too long and hands the
 * earliest due one to check(), which sets a new due time or ends the payment in settle(), by way
 * of confirm() when it was paid. Each coroutine notes m_session before it waits and drops the
 * answer if the number has moved.
 */
#include "services/payment_watcher.h"

#include "models/json_fields.h"
#include "models/payment.h"
#include "models/user_profile.h"
#include "services/api_service.h"
#include "services/auth_provider.h"
#include "services/url_path.h"
#include "utils/logging.h"

#include <QCoreApplication>
#include <QDebug>
#include <QJSEngine>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

namespace velmora {

namespace {

QPointer<PaymentWatcher> qmlWatcher;

// A field's value, or nothing when it is absent, null or of the wrong type.
template <typename T> std::optional<T> readable(const json::Field<T> &field)
{
    return field && *field ? std::optional<T>(**field) : std::nullopt;
}

} // namespace

PaymentWatcher::PaymentWatcher(ApiService &api, AuthProvider *auth, QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_auth(auth)
{
    qRegisterMetaType<PaymentSettlement>();
    // Entry times are readings of this clock, so it has to run before onSessionChanged() below can
    // lead to an add().
    m_clock.start();
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &PaymentWatcher::checkNext);
    if (auth) {
        connect(auth, &AuthProvider::changed, this, &PaymentWatcher::onSessionChanged);
        // The user may be signed in already, and then no signal would come to start the watcher.
        onSessionChanged();
    }
}

PaymentWatcher::~PaymentWatcher()
{
    if (qmlWatcher == this)
        qmlWatcher = nullptr;
}

void PaymentWatcher::setQmlInstance(PaymentWatcher *watcher)
{
    qmlWatcher = watcher;
}

PaymentWatcher *PaymentWatcher::qmlInstance()
{
    return qmlWatcher;
}

PaymentWatcher *PaymentWatcher::create(QQmlEngine *, QJSEngine *)
{
    PaymentWatcher *watcher = qmlWatcher;
    if (!watcher) {
        // Follows no session, so it never asks anything.
        static auto *idle = new PaymentWatcher(ApiService::instance(), nullptr, QCoreApplication::instance());
        watcher = idle;
    }
    // Without this the QML engine would take ownership of what create() returns and delete an
    // object that C++ code holds.
    QJSEngine::setObjectOwnership(watcher, QJSEngine::CppOwnership);
    return watcher;
}

QStringList PaymentWatcher::watched() const
{
    QStringList ids;
    for (const Entry &entry : m_entries)
        ids.append(entry.id);
    return ids;
}

bool PaymentWatcher::isWatching(const QString &paymentId) const
{
    return std::any_of(m_entries.cbegin(), m_entries.cend(), [&](const Entry &entry) { return entry.id == paymentId; });
}

void PaymentWatcher::watch(const QString &paymentId, const QString &status)
{
    add(paymentId, status.isEmpty() ? Payment::waiting : status);
}

// ---- schedule -----------------------------------------------------------------

void PaymentWatcher::setFirstInterval(int ms)
{
    // Zero is refused because a payment would be due again the moment it was answered. A new value
    // counts from the next due time worked out; those already set stay.
    if (ms <= 0 || ms == m_firstInterval)
        return;
    m_firstInterval = ms;
    Q_EMIT scheduleChanged();
}

void PaymentWatcher::setFirstPeriod(int ms)
{
    // Zero is allowed: no age is below it, so intervalFor() gives the later interval from the
    // first answer on.
    if (ms < 0 || ms == m_firstPeriod)
        return;
    m_firstPeriod = ms;
    Q_EMIT scheduleChanged();
}

void PaymentWatcher::setLaterInterval(int ms)
{
    if (ms <= 0 || ms == m_laterInterval)
        return;
    m_laterInterval = ms;
    Q_EMIT scheduleChanged();
}

void PaymentWatcher::setGiveUpAfter(int ms)
{
    if (ms <= 0 || ms == m_giveUpAfter)
        return;
    m_giveUpAfter = ms;
    Q_EMIT scheduleChanged();
}

int PaymentWatcher::intervalFor(const Entry &entry) const
{
    // With the defaults, a payment followed for 29 minutes is asked again after 30 s, and one at
    // exactly 30 minutes after 2 minutes.
    return now() - entry.since < m_firstPeriod ? m_firstInterval : m_laterInterval;
}

// The pointer leads into m_entries and holds only until the list changes.
PaymentWatcher::Entry *PaymentWatcher::entry(const QString &paymentId)
{
    for (Entry &entry : m_entries) {
        if (entry.id == paymentId)
            return &entry;
    }
    return nullptr;
}

// ---- the session ----------------------------------------------------------

void PaymentWatcher::onSessionChanged()
{
    // Comparing with m_running makes repeated signals harmless: only a real change between signed
    // in and signed out starts or stops anything.
    const bool signedIn = m_auth && m_auth->isLoggedIn();
    if (signedIn && !m_running)
        start();
    else if (!signedIn && m_running)
        stop();
}

void PaymentWatcher::start()
{
    m_running = true;
    ++m_session;
    readHistory();
}

void PaymentWatcher::stop()
{
    m_running = false;
    ++m_session; // answers still on their way are dropped
    m_timer.stop();
    // A request cut off by the new session number returns without clearing this flag, so the next
    // session would never ask if it stayed set.
    m_checking = false;
    m_settled.clear();
    if (m_entries.isEmpty())
        return;
    m_entries.clear();
    Q_EMIT watchedChanged();
}

QCoro::Task<> PaymentWatcher::readHistory()
{
    QPointer self(this);
    const quint64 session = m_session;
    const auto history = co_await m_api.getPaymentHistory(1);
    // `self` is tested first, because m_session cannot be read once the watcher is gone.
    if (!self || session != m_session)
        co_return;
    if (!history) {
        qCDebug(lcPayments).noquote() << "The payment history could not be read:" << history.error().message;
        co_return;
    }
    const QJsonValue results = history->value(u"results");
    if (!results.isArray()) {
        qCDebug(lcPayments).noquote() << "The payment history holds no list of payments";
        co_return;
    }
    for (const QJsonValue &item : results.toArray()) {
        // A row that does not read as a payment is skipped, not the page.
        const auto payment = item.isObject() ? Payment::fromJson(item.toObject()) : std::nullopt;
        if (payment && payment->canUploadProof())
            add(payment->paymentId(), payment->status());
    }
}

void PaymentWatcher::add(const QString &paymentId, const QString &status)
{
    // m_settled also covers a race: a history page requested before a payment settled may still
    // list it as pending.
    if (!m_running || !isPathSegment(paymentId) || m_settled.contains(paymentId) || isWatching(paymentId))
        return;
    Entry added{ paymentId, status, now(), 0 };
    added.due = added.since + m_firstInterval;
    m_entries.append(added);
    Q_EMIT watchedChanged();
    schedule();
}

void PaymentWatcher::schedule()
{
    if (!m_running || m_checking || m_entries.isEmpty()) {
        m_timer.stop();
        return;
    }
    const auto next = std::min_element(
        m_entries.cbegin(), m_entries.cend(), [](const Entry &a, const Entry &b) { return a.due < b.due; });
    // An overdue entry gives a negative wait, which becomes 0: due at 35000 and now 36200 means
    // the timer fires on the next pass of the event loop.
    m_timer.start(int(std::max<qint64>(0, next->due - now())));
}

void PaymentWatcher::checkNext()
{
    if (!m_running || m_checking || m_entries.isEmpty())
        return;
    const qint64 at = now();
    // Payments followed for too long are given up first.
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        // The limit is tested before asking, so a payment that reaches it gets no last request.
        // Its id does not enter m_settled, so watch() can take it up again.
        if (at - it->since >= m_giveUpAfter) {
            qCDebug(lcPayments).noquote() << QStringLiteral("Gave up on payment %1 after %2 h without a final answer")
                                                 .arg(it->id)
                                                 .arg(double(m_giveUpAfter) / 3600000.0, 0, 'g', 3);
            it = m_entries.erase(it);
            Q_EMIT watchedChanged();
        } else {
            ++it;
        }
    }
    const auto next = std::min_element(
        m_entries.cbegin(), m_entries.cend(), [](const Entry &a, const Entry &b) { return a.due < b.due; });
    // The list may be empty by now, or the timer may have fired a little early, as Qt's coarse
    // timers can. schedule() stops the timer or waits out the rest.
    if (next == m_entries.cend() || next->due > at)
        return schedule();
    check(next->id);
}

// The id is taken by value because the list entry it came from can move or vanish during the wait.
QCoro::Task<> PaymentWatcher::check(QString paymentId)
{
    // Set before the wait, so that an add() meanwhile only appends its entry and leaves the timer
    // stopped.
    m_checking = true;
    QPointer self(this);
    const quint64 session = m_session;
    const auto answer = co_await m_api.getPaymentStatus(paymentId);
    if (!self || session != m_session)
        co_return; // signed out meanwhile: nothing of this answer counts

    const QString status = answer ? answer->value(u"status").toString() : QString();
    if (answer && status == Payment::confirmed) {
        // m_checking stays set through confirm(), so no other payment is asked while the profile
        // is being read.
        co_await confirm(paymentId, answer.value());
        co_return;
    }
    if (answer && (status == Payment::failed || status == Payment::expired)) {
        // Cleared before settle(), whose call to schedule() would otherwise stop the timer and
        // leave the other payments unasked.
        m_checking = false;
        settle({ paymentId,
            status == Payment::failed ? PaymentSettlement::Outcome::Failed : PaymentSettlement::Outcome::Expired,
            std::nullopt, std::nullopt });
        co_return;
    }

    // Anything else, a failed request included: ask again later.
    m_checking = false;
    if (Entry *watched = entry(paymentId)) {
        // The interval counts from the answer, not the request: asked at 30000 and answered at
        // 31200, the payment is next due at 61200 with the default first interval.
        watched->due = now() + intervalFor(*watched);
        // A failed request or a status that is not a string leaves the last known status in place.
        const bool changed = answer && answer->value(u"status").isString() && status != watched->status;
        if (changed)
            watched->status = status;
        schedule();
        // Emitted last, so a slot that calls back finds the entry updated and the timer armed, and
        // `watched` is not used after it.
        if (changed)
            Q_EMIT statusChanged(paymentId, status);
    } else {
        schedule();
    }
}

QCoro::Task<> PaymentWatcher::confirm(QString paymentId, QJsonObject answer)
{
    PaymentSettlement settlement{ paymentId, PaymentSettlement::Outcome::Confirmed,
        readable(json::optionalInteger(answer, u"credits", nullptr)),
        readable(json::optionalNumber(answer, u"credits_balance", nullptr)) };
    if (!settlement.balance) {
        // The answer does not say the new balance: the profile does. Until it
        // has answered, no old balance shows beside the new credits.
        QPointer self(this);
        const quint64 session = m_session;
        const auto profile = co_await m_api.getMe();
        if (!self || session != m_session)
            co_return;
        const auto user = profile ? UserProfile::fromJson(profile.value()) : std::nullopt;
        if (user)
            settlement.balance = user->credits();
        else
            qCDebug(lcPayments).noquote() << "The balance after payment" << paymentId << "could not be read";
    }
    // The balance is set before settle(), so slots of settled() run after the session has been
    // given it. If no balance could be read, the payment still settles and the session's balance
    // is left alone.
    if (settlement.balance && m_auth)
        m_auth->updateCredits(*settlement.balance);
    m_checking = false;
    settle(settlement);
}

void PaymentWatcher::settle(const PaymentSettlement &settlement)
{
    // The id is recorded before any signal goes out, so a slot that calls watch() with it again is
    // ignored.
    m_settled.insert(settlement.paymentId);
    m_entries.removeIf([&](const Entry &entry) { return entry.id == settlement.paymentId; });
    Q_EMIT watchedChanged();
    schedule();
    Q_EMIT settled(settlement);
}

} // namespace velmora
