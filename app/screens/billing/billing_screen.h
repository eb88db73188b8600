#pragma once

#include "models/credit_pack.h"
#include "models/payment.h"
#include "screens/billing/payment_instructions.h"
#include "services/auth_provider.h"
#include "utils/api_result.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <optional>

namespace velmora {

// The state of the billing page and of its crypto payment flow: the packs for
// sale, the payment history page by page, the accepted currencies and the one
// chosen, the reference rates for the calculator, the payment started on this
// page while it is pending (the banner and its status poll), and the two
// dialogs of the flow (instructions, success).
//
// Created by the page's view, which starts the first load once it is complete;
// destroyed with it, which stops the poll. Every answer that arrives after
// that is dropped.
class BillingScreenState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)

    Q_PROPERTY(velmora::AuthProvider *auth READ auth WRITE setAuth NOTIFY authChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)

    Q_PROPERTY(QVariantList packs READ packList NOTIFY dataChanged)
    Q_PROPERTY(QVariantList history READ historyList NOTIFY dataChanged)
    // [{id, label}, ...]
    Q_PROPERTY(QVariantList currencies READ currencyList NOTIFY dataChanged)
    Q_PROPERTY(QString currencyId READ currencyId NOTIFY currencyIdChanged)
    Q_PROPERTY(double creditsPerDollar READ creditsPerDollar NOTIFY dataChanged)
    Q_PROPERTY(double secondsPerCredit READ secondsPerCredit NOTIFY dataChanged)

    Q_PROPERTY(int page READ page NOTIFY pageChanged)
    Q_PROPERTY(int pageCount READ pageCount NOTIFY pageChanged)
    Q_PROPERTY(bool pagerShown READ pagerShown NOTIFY pageChanged)
    Q_PROPERTY(bool canGoPrevious READ canGoPrevious NOTIFY pageChanged)
    Q_PROPERTY(bool canGoNext READ canGoNext NOTIFY pageChanged)
    Q_PROPERTY(QString pageLabel READ pageLabel NOTIFY pageChanged)

    // The payment started here and not yet settled (empty: none, no banner).
    // Only an id that can be a path segment is ever pending.
    Q_PROPERTY(QString pendingPaymentId READ pendingPaymentId NOTIFY pendingChanged)
    Q_PROPERTY(bool hasPendingPayment READ hasPendingPayment NOTIFY pendingChanged)
    Q_PROPERTY(bool polling READ polling NOTIFY pendingChanged)
    Q_PROPERTY(int pollInterval READ pollInterval WRITE setPollInterval NOTIFY pollIntervalChanged)
    // A payment is being created or its instructions are open: price presses
    // do nothing meanwhile.
    Q_PROPERTY(bool buying READ buying NOTIFY buyingChanged)

    Q_PROPERTY(bool instructionsOpen READ instructionsOpen NOTIFY instructionsChanged)
    Q_PROPERTY(velmora::PaymentInstructions instructions READ instructions NOTIFY instructionsChanged)

    Q_PROPERTY(bool successOpen READ successOpen NOTIFY successChanged)
    Q_PROPERTY(QString successCreditsLine READ successCreditsLine NOTIFY successChanged)
    Q_PROPERTY(QString successBalanceLine READ successBalanceLine NOTIFY successChanged)

public:
    static constexpr int defaultPollIntervalMs = 30000;
    static inline const QString initialCurrencyId = QStringLiteral("usdttrc20");
    static inline const QString paymentFailedMessage = QStringLiteral("Payment failed. Try again.");
    static inline const QString failedStatusMessage = QStringLiteral("Payment failed. No credits were added.");
    static inline const QString expiredStatusMessage = QStringLiteral("Payment expired. No credits were added.");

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
    // "Balance: 8m 13s  ·  988 cr".
    static QString creditsAddedLine(qint64 credits);
    static QString balanceLine(double balance);

    AuthProvider *auth() const { return m_auth; }
    void setAuth(AuthProvider *auth);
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

    int page() const { return m_page; }
    int pageCount() const { return m_pageCount; }
    bool pagerShown() const { return m_pageCount > 1; }
    bool canGoPrevious() const { return m_page >= 2; }
    bool canGoNext() const { return m_page < m_pageCount; }
    QString pageLabel() const;

    QString pendingPaymentId() const { return m_pendingPaymentId; }
    bool hasPendingPayment() const { return !m_pendingPaymentId.isEmpty(); }
    bool polling() const { return m_statusPoll.isActive(); }
    int pollInterval() const { return m_pollInterval; }
    void setPollInterval(int ms);
    bool buying() const { return m_buying; }

    bool instructionsOpen() const { return m_instructionsOpen; }
    PaymentInstructions instructions() const { return m_instructions; }
    bool successOpen() const { return m_successOpen; }
    QString successCreditsLine() const { return m_successCreditsLine; }
    QString successBalanceLine() const { return m_successBalanceLine; }

    // Loads packs, history page and currencies at once. Only the latest load
    // applies its answers, and only when all three read whole; a failed load
    // changes nothing on screen but puts back the page number it was for.
    QCoro::Task<> loadData();
    // Creates a payment for the pack in the chosen currency and opens its
    // instructions. Does nothing while another creation or its instructions
    // are open.
    QCoro::Task<> buyPack(CreditPack pack);

    // For the view.
    Q_INVOKABLE void reload();
    Q_INVOKABLE void previousPage();
    Q_INVOKABLE void nextPage();
    Q_INVOKABLE void selectCurrency(const QString &id);
    // The price button of the pack at this position of `packs`.
    Q_INVOKABLE void buy(int packIndex);
    // The instructions closed: "Submit Payment Proof" (submitProof true) or
    // "I'll submit proof later". The status poll starts now.
    Q_INVOKABLE void closeInstructions(bool submitProof);
    Q_INVOKABLE void closeSuccess();
    // Asks the view to open the proof dialog for a payment (never for an id
    // that cannot be a path segment: empty, "." or "..").
    Q_INVOKABLE void showPaymentProofDialog(const QString &paymentId);

    void classBegin() override { }
    void componentComplete() override;

Q_SIGNALS:
    void authChanged();
    void loadingChanged();
    void dataChanged();
    void currencyIdChanged();
    void pageChanged();
    void pendingChanged();
    void pollIntervalChanged();
    void buyingChanged();
    void instructionsChanged();
    void successChanged();
    // The view opens the payment proof dialog for this payment.
    void proofRequested(const QString &paymentId);

private:
    struct Loaded;
    static std::optional<Loaded> parse(const ApiResult<QJsonArray> &packs, const ApiResult<QJsonObject> &history,
        const ApiResult<QJsonObject> &currencies);

    void startPaymentPolling(const QString &paymentId);
    void stopPaymentPolling();
    void onPollTick();
    QCoro::Task<> checkStatus(QString paymentId);
    void handlePaymentConfirmed(qint64 credits, std::optional<double> balance);
    void handlePaymentEnded(const QString &status);

    void setLoading(bool loading);
    void setPage(int page);
    void setPending(const QString &paymentId);
    void setBuying(bool buying);
    void setCurrencyId(const QString &id);

    QPointer<AuthProvider> m_auth;
    bool m_loading = true;
    QList<CreditPack> m_packs;
    QList<Payment> m_history;
    QList<Currency> m_currencies;
    QString m_currencyId = initialCurrencyId;
    Rates m_rates;
    int m_page = 1;
    int m_shownPage = 1; // the page whose answer is on screen
    int m_pageCount = 1;
    quint64 m_loadSequence = 0;

    QString m_pendingPaymentId;
    QTimer m_statusPoll;
    QString m_polledPaymentId;
    bool m_statusInFlight = false;
    int m_pollInterval = defaultPollIntervalMs;
    bool m_buying = false;

    bool m_instructionsOpen = false;
    PaymentInstructions m_instructions;
    bool m_successOpen = false;
    QString m_successCreditsLine;
    QString m_successBalanceLine;
};

} // namespace velmora
