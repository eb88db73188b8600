#pragma once

#include "platform/desktop_notifier.h"
#include "services/payment_watcher.h"
#include "widgets/snack_queue.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QWindow;

namespace velmora {

class Router;

// Tells the user how a watched payment ended, wherever they are: a snack bar
// on the workspace page that is open (held back while the stream page fills
// the window, so nothing covers a live stream, and shown on the next page),
// and a desktop notification when the window is not in front. Taking the
// notification's action brings the window to the front on the billing page
// (or only to the front while a stream runs).
class PaymentNotices : public QObject
{
    Q_OBJECT
public:
    static inline const QString openBillingLabel = QStringLiteral("Open Billing");

    PaymentNotices(PaymentWatcher *watcher, Router *router, DesktopNotifier *notifier, QObject *parent = nullptr);

    // The main window: whether it is in front, and what the action raises.
    void setWindow(QWindow *window);

    // "Payment confirmed: +1200 credits", "Payment pay_… failed. No credits were added.", ...
    static QString snackText(const PaymentSettlement &settlement);
    static SnackQueue::Kind snackKind(const PaymentSettlement &settlement);
    static DesktopNotifier::Notice notice(const PaymentSettlement &settlement);

    // Tells the user how a payment ended (the watcher's settled()).
    void tell(const PaymentSettlement &settlement);
    // The user took the notification's action.
    void openBilling();

private:
    void onLocationChanged();
    bool onStreamPage() const;
    bool windowInFront() const;

    QPointer<Router> m_router;
    QPointer<DesktopNotifier> m_notifier;
    QPointer<QWindow> m_window;
    struct Held {
        QString text;
        SnackQueue::Kind kind;
    };
    QList<Held> m_held;
};

} // namespace velmora
