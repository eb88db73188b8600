#pragma once

#include "models/credit_pack.h"
#include "models/payment.h"
#include "screens/billing/payment_instructions.h"
#include "services/api_result.h"
#include "services/auth_provider.h"
#include "services/payment_watcher.h"
#include "widgets/pager.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <optional>

namespace velmora {

// The state of the billing page and of its crypto payment flow: the packs for
// sale, the payment history page by page, the accepted currencies and the one
// chosen, the reference rates for the calculator, the payment started on this
// page while it is pending (the banner), and the two dialogs of the flow
// (instructions, success).
//
// The page polls nothing itself: every payment created here is handed to the
// session's PaymentWatcher at once, and the page shows what the watcher
// learns (the instructions follow their payment, a confirmation opens the
// success dialog, every status change reloads the history).
//
// Created by the page's view, which starts the first load once it is complete.
// Every answer that arrives after it is destroyed is dropped.
class BillingScreenState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)

    Q_PROPERTY(velmora::AuthProvider *auth READ auth WRITE setAuth NOTIFY authChanged)
    Q_PROPERTY(velmora::PaymentWatcher *watcher READ watcher WRITE setWatcher NOTIFY watcherChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)

    Q_PROPERTY(QVariantList packs READ packList NOTIFY dataChanged)
    Q_PROPERTY(QVariantList history READ historyList NOTIFY dataChanged)
    // [{id, label}, ...]
    Q_PROPERTY(QVariantList currencies READ currencyList NOTIFY dataChanged)
    Q_PROPERTY(QString currencyId READ currencyId NOTIFY currencyIdChanged)
    Q_PROPERTY(double creditsPerDollar READ creditsPerDollar NOTIFY dataChanged)
    Q_PROPERTY(double secondsPerCredit READ secondsPerCredit NOTIFY dataChanged)

    // The history's position: the view's pager asks it for a page, and the
    // page changes at once while its rows load.
    Q_PROPERTY(velmora::Pager *pager READ pager CONSTANT)

    // The payment started here and not yet settled (empty: none, no banner).
    // Only an id that can be a path segment is ever pending.
    Q_PROPERTY(QString pendingPaymentId READ pendingPaymentId NOTIFY pendingChanged)
    Q_PROPERTY(bool hasPendingPayment READ hasPendingPayment NOTIFY pendingChanged)
    // The session's watcher follows it.
    Q_PROPERTY(bool polling READ polling NOTIFY pendingChanged)
    // A payment is being created or its instructions are open: price presses
    // do nothing meanwhile.
    Q_PROPERTY(bool buying READ buying NOTIFY buyingChanged)

    Q_PROPERTY(bool instructionsOpen READ instructionsOpen NOTIFY instructionsChanged)
    Q_PROPERTY(velmora::PaymentInstructions instructions READ instructions NOTIFY instructionsChanged)
    // The payment shown ended while its instructions were open: they say so
    // and offer only Close.
    Q_PROPERTY(bool instructionsEnded READ instructionsEnded NOTIFY instructionsChanged)
    Q_PROPERTY(QString instructionsTitle READ instructionsTitle NOTIFY instructionsChanged)
    Q_PROPERTY(QString instructionsMessage READ instructionsMessage NOTIFY instructionsChanged)

    Q_PROPERTY(bool successOpen READ successOpen NOTIFY successChanged)
    Q_PROPERTY(QString successCreditsLine READ successCreditsLine NOTIFY successChanged)
    Q_PROPERTY(QString successBalanceLine READ successBalanceLine NOTIFY successChanged)

public:
    static inline const QString initialCurrencyId = QStringLiteral("usdttrc20");
    static inline const QString paymentFailedMessage = QStringLiteral("Payment failed. Try again.");
    static inline const QString pendingTitle = QStringLiteral("Payment Pending");
    static inline const QString pendingMessage = QStringLiteral(
        "Send the exact amount to the wallet address below. Once we verify your transfer, your credits will be "
        "added and you'll receive a confirmation email.");
    static inline const QString failedTitle = QStringLiteral("Payment Failed");
    static inline const QString failedMessage
        = QStringLiteral("This payment failed. No credits were added. Do not send funds for it; buy a pack again to "
                         "top up.");
    static inline const QString expiredTitle = QStringLiteral("Payment Expired");
    static inline const QString expiredMessage
        = QStringLiteral("This payment expired. No credits were added. Do not send funds for it; buy a pack again "
                         "to top up.");

    struct Rates {
        double creditsPerDollar = 100.0;
        double secondsPerCredit = 0.5;
    };
    struct Currency {
        QString id;
        QString label;
    };

    explicit BillingScreenState(QObject *parent = nullptr);
    ~BillingScreenState() override;

    // The calculator's rates from the cheapest pack that has credits, minutes
    // and a decimal price above 0 (the first of equal prices); 100 credits per
    // dollar and 0.5 s per credit without one.
    static Rates referenceRates(const QList<CreditPack> &packs);
    // The entries of a currencies answer's "crypto" list, without those whose
    // id is empty; nullopt when the list or an entry has the wrong shape.
    static std::optional<QList<Currency>> currencyEntries(const QJsonObject &currencies);
    // The success dialog's lines: "+42 credits added" and
    // "Balance: 8m 13s  ·  988 cr". What is not known is not guessed: "Credits
    // added" without a count, and no balance line (empty) without a balance.
    static QString creditsAddedLine(std::optional<qint64> credits);
    static QString balanceLine(std::optional<double> balance);
    // A currency's name for the user: its label in the accepted list, else
    // its id in upper case.
    static QString currencyName(const QList<Currency> &currencies, const QString &id);

    AuthProvider *auth() const { return m_auth; }
    void setAuth(AuthProvider *auth);
    PaymentWatcher *watcher() const { return m_watcher; }
    void setWatcher(PaymentWatcher *watcher);
    bool loading() const { return m_loading; }

    const QList<CreditPack> &packs() const { return m_packs; }
    const QList<Payment> &history() const { return m_history; }
    const QList<Currency> &currencies() const { return m_currencies; }
    QVariantList packList() const;
    QVariantList historyList() const;
    QVariantList currencyList() const;
    QString currencyId() const { return m_currencyId; }
    double creditsPerDollar() const { return m_rates.creditsPerDollar; }
    double secondsPerCredit() const { return m_rates.secondsPerCredit; }

    Pager *pager() const { return m_pager; }

    QString pendingPaymentId() const { return m_pendingPaymentId; }
    bool hasPendingPayment() const { return !m_pendingPaymentId.isEmpty(); }
    bool polling() const;
    bool buying() const { return m_buying; }

    bool instructionsOpen() const { return m_instructionsOpen; }
    PaymentInstructions instructions() const { return m_instructions; }
    bool instructionsEnded() const { return m_instructionsOutcome.has_value(); }
    QString instructionsTitle() const;
    QString instructionsMessage() const;
    bool successOpen() const { return m_successOpen; }
    QString successCreditsLine() const { return m_successCreditsLine; }
    QString successBalanceLine() const { return m_successBalanceLine; }

    // Loads packs, history page and currencies at once. Only the latest load
    // applies its answers, and only when all three read whole; a failed load
    // changes nothing on screen but puts back the page number it was for.
    QCoro::Task<> loadData();
    // Reads the history page again without the loading view (after a payment
    // is made, a proof sent, a status learnt). The newest history answer
    // wins, whichever load asked for it; a failure changes nothing.
    QCoro::Task<> refreshHistory();
    // Creates a payment for the pack in the chosen currency and opens its
    // instructions. Does nothing while another creation or its instructions
    // are open.
    QCoro::Task<> buyPack(CreditPack pack);

    // For the view.
    Q_INVOKABLE void reload();
    Q_INVOKABLE void selectCurrency(const QString &id);
    // The price button of the pack at this position of `packs`.
    Q_INVOKABLE void buy(int packIndex);
    // The instructions closed: "Submit Payment Proof" (submitProof true) or
    // "I'll submit proof later" / "Close".
    Q_INVOKABLE void closeInstructions(bool submitProof);
    // Opens the instructions of a pending payment of the history again.
    Q_INVOKABLE void showInstructions(const QString &paymentId);
    // The proof dialog sent a proof: the history shows the new status.
    Q_INVOKABLE void proofSent();
    Q_INVOKABLE void closeSuccess();
    // Asks the view to open the proof dialog for a payment (never for an id
    // that cannot be a path segment: empty, "." or "..").
    Q_INVOKABLE void showPaymentProofDialog(const QString &paymentId);

    void classBegin() override { }
    void componentComplete() override;

Q_SIGNALS:
    void authChanged();
    void watcherChanged();
    void loadingChanged();
    void dataChanged();
    void currencyIdChanged();
    void pendingChanged();
    void buyingChanged();
    void instructionsChanged();
    void successChanged();
    // The view opens the payment proof dialog for this payment.
    void proofRequested(const QString &paymentId);

private:
    struct Loaded;
    struct HistoryPage {
        QList<Payment> payments;
        int pageCount = 1;
    };
    static std::optional<Loaded> parse(const ApiResult<QJsonArray> &packs, const ApiResult<QJsonObject> &history,
        const ApiResult<QJsonObject> &currencies);
    static std::optional<HistoryPage> parseHistory(const ApiResult<QJsonObject> &history);
    // Puts a history answer on screen unless a newer one is there already.
    void applyHistory(quint64 sequence, int page, const HistoryPage &history);

    void onSettled(const PaymentSettlement &settlement);
    void openInstructions(const PaymentInstructions &instructions);

    void setLoading(bool loading);
    // The pager asked for another page of the history.
    void goToPage(int page);
    void setPending(const QString &paymentId);
    void setBuying(bool buying);
    void setCurrencyId(const QString &id);

    QPointer<AuthProvider> m_auth;
    QPointer<PaymentWatcher> m_watcher;
    bool m_loading = true;
    QList<CreditPack> m_packs;
    QList<Payment> m_history;
    QList<Currency> m_currencies;
    QString m_currencyId = initialCurrencyId;
    Rates m_rates;
    Pager *m_pager;
    int m_shownPage = 1; // the page whose answer is on screen
    quint64 m_loadSequence = 0;
    // Every history request (a load's or a refresh's) takes the next number.
    quint64 m_historySequence = 0;
    quint64 m_shownHistory = 0;

    QString m_pendingPaymentId;
    bool m_buying = false;

    bool m_instructionsOpen = false;
    PaymentInstructions m_instructions;
    std::optional<PaymentSettlement::Outcome> m_instructionsOutcome;
    bool m_successOpen = false;
    QString m_successCreditsLine;
    QString m_successBalanceLine;
};

} // namespace velmora
