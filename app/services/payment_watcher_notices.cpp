/*
 * Turns each settlement from the watcher into a snack and, when the window is not in front, a
 * desktop notification. tell() decides the two separately, so a snack can wait in m_held while its
 * notification goes out at once. onLocationChanged() empties m_held after the stream page is left,
 * and a click on the notification ends in openBilling().
 */
#include "services/payment_watcher_notices.h"

#include "main/router.h"
#include "utils/credit_display.h"

#include <QWindow>

#include <utility>

namespace velmora {

namespace {

const QString streamPath = QStringLiteral("/stream");
const QString billingPath = QStringLiteral("/billing");

// For payments that did not succeed only: every outcome but Failed reads as "expired", so callers
// deal with Confirmed first.
QString endedText(const PaymentSettlement &settlement)
{
    const QString how = settlement.outcome == PaymentSettlement::Outcome::Failed ? QStringLiteral("failed")
                                                                                 : QStringLiteral("expired");
    return QStringLiteral("Payment %1 %2. No credits were added.").arg(settlement.paymentId, how);
}

} // namespace

PaymentNotices::PaymentNotices(PaymentWatcher *watcher, Router *router, DesktopNotifier *notifier, QObject *parent)
    : QObject(parent)
    , m_router(router)
    , m_notifier(notifier)
{
    // The watcher is required, while router and notifier may be null: without a router no snack is
    // held back, without a notifier only snacks appear.
    connect(watcher, &PaymentWatcher::settled, this, &PaymentNotices::tell);
    if (router)
        connect(router, &Router::locationChanged, this, &PaymentNotices::onLocationChanged);
    if (notifier)
        connect(notifier, &DesktopNotifier::activated, this, &PaymentNotices::openBilling);
}

void PaymentNotices::setWindow(QWindow *window)
{
    m_window = window;
}

QString PaymentNotices::snackText(const PaymentSettlement &settlement)
{
    if (settlement.outcome != PaymentSettlement::Outcome::Confirmed)
        return endedText(settlement);
    // This tests whether a number is present, not its size: 0 credits still reads "+0 credits".
    if (settlement.credits)
        return QStringLiteral("Payment confirmed: +%1 credits").arg(*settlement.credits);
    return QStringLiteral("Payment confirmed: your credits have been added");
}

SnackQueue::Kind PaymentNotices::snackKind(const PaymentSettlement &settlement)
{
    return settlement.outcome == PaymentSettlement::Outcome::Confirmed ? SnackQueue::Success : SnackQueue::Error;
}

DesktopNotifier::Notice PaymentNotices::notice(const PaymentSettlement &settlement)
{
    switch (settlement.outcome) {
    case PaymentSettlement::Outcome::Confirmed: {
        QString body = settlement.credits ? QStringLiteral("+%1 credits added.").arg(*settlement.credits)
                                          : QStringLiteral("Your credits have been added.");
        // The balance is added only when known, so the body may end after the credits, as in
        // "+1200 credits added."
        if (settlement.balance)
            body += QStringLiteral(" Balance: ") + CreditDisplay::toTime(*settlement.balance) + QLatin1Char('.');
        return { QStringLiteral("Payment confirmed"), body, openBillingLabel };
    }
    case PaymentSettlement::Outcome::Failed:
        return { QStringLiteral("Payment failed"), endedText(settlement), openBillingLabel };
    case PaymentSettlement::Outcome::Expired:
        break;
    }
    return { QStringLiteral("Payment expired"), endedText(settlement), openBillingLabel };
}

void PaymentNotices::tell(const PaymentSettlement &settlement)
{
    const Held snack{ snackText(settlement), snackKind(settlement) };
    if (onStreamPage())
        m_held.append(snack);
    else
        SnackQueue::instance()->show(snack.text, snack.kind);
    if (m_notifier && !windowInFront())
        m_notifier->show(notice(settlement));
}

void PaymentNotices::onLocationChanged()
{
    if (onStreamPage())
        return;
    // The list is emptied before the first snack is shown, so a nested call cannot show one twice.
    // Snacks appear in the order the payments ended.
    const QList<Held> held = std::exchange(m_held, {});
    for (const Held &snack : held)
        SnackQueue::instance()->show(snack.text, snack.kind);
}

void PaymentNotices::openBilling()
{
    if (m_window) {
        // showNormal() is kept for a minimised window, since it would take a maximised one out of
        // that state.
        if (m_window->visibility() == QWindow::Minimized)
            m_window->showNormal();
        else
            m_window->show();
        m_window->raise();
        m_window->requestActivate();
    }
    // A running stream is not ended by a notice: the window only comes forward.
    if (m_router && !onStreamPage())
        m_router->replace(billingPath);
}

bool PaymentNotices::onStreamPage() const
{
    // Without a router this is false, so snacks show at once.
    return m_router && Router::pathOf(m_router->location()) == streamPath;
}

bool PaymentNotices::windowInFront() const
{
    // A minimised window can still count as visible, hence the last test. With no window set the
    // result is false, and each settlement is also sent to the notifier, if there is one.
    return m_window && m_window->isVisible() && m_window->isActive() && m_window->visibility() != QWindow::Minimized;
}

} // namespace velmora
