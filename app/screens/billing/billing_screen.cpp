#include "screens/billing/billing_screen.h"

#include "models/json_fields.h"
#include "screens/billing/decimal_text.h"
#include "services/api_service.h"
#include "services/auth_provider.h"
#include "utils/credit_display.h"
#include "utils/error_handler.h"
#include "widgets/snack_queue.h"

#include <QVariantMap>

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmora {

// One load's answers, read whole before anything on screen changes.
struct BillingScreenState::Loaded {
    QList<CreditPack> packs;
    QList<Payment> history;
    int pageCount = 1;
    QList<Currency> currencies;
};

BillingScreenState::BillingScreenState(QObject *parent)
    : QObject(parent)
{
    connect(&m_statusPoll, &QTimer::timeout, this, &BillingScreenState::onPollTick);
}

BillingScreenState::~BillingScreenState() = default;

void BillingScreenState::componentComplete()
{
    reload();
}

void BillingScreenState::setAuth(AuthProvider *auth)
{
    if (m_auth == auth)
        return;
    m_auth = auth;
    Q_EMIT authChanged();
}

// ---- rules ----------------------------------------------------------------

BillingScreenState::Rates BillingScreenState::referenceRates(const QList<CreditPack> &packs)
{
    const CreditPack *reference = nullptr;
    double lowest = 0;
    for (const CreditPack &pack : packs) {
        if (pack.credits() <= 0 || pack.streamingMinutes() <= 0)
            continue;
        const auto price = DecimalText::parse(pack.priceUsd());
        if (!price || !(*price > 0))
            continue;
        if (!reference || *price < lowest) {
            reference = &pack;
            lowest = *price;
        }
    }
    if (!reference)
        return {};
    const double credits = double(reference->credits());
    return { credits / lowest, double(reference->streamingMinutes()) * 60 / credits };
}

std::optional<QList<BillingScreenState::Currency>> BillingScreenState::currencyEntries(const QJsonObject &currencies)
{
    const auto crypto = json::optionalArray(currencies, u"crypto", nullptr);
    if (!crypto)
        return std::nullopt;
    QList<Currency> entries;
    for (const QJsonValue &item : crypto->value_or(QJsonArray())) {
        if (!item.isObject())
            return std::nullopt;
        const auto id = json::optionalString(item.toObject(), u"id", nullptr);
        const auto label = json::optionalString(item.toObject(), u"label", nullptr);
        if (!id || !label)
            return std::nullopt;
        if (!id->value_or(QString()).isEmpty())
            entries.append({ id->value_or(QString()), label->value_or(QString()) });
    }
    return entries;
}

QString BillingScreenState::creditsAddedLine(qint64 credits)
{
    return QLatin1Char('+') + QString::number(credits) + QStringLiteral(" credits added");
}

QString BillingScreenState::balanceLine(double balance)
{
    // To the nearest whole number, halves away from zero.
    const double rounded = std::isfinite(balance) ? std::round(balance) : 0.0;
    const double limit = 9007199254740992.0;
    const qint64 whole = qint64(std::clamp(rounded, -limit, limit));
    return QStringLiteral("Balance: ") + CreditDisplay::toTime(balance) + QStringLiteral("  ·  ")
        + QString::number(whole) + QStringLiteral(" cr");
}

// ---- lists for the view ---------------------------------------------------

QVariantList BillingScreenState::packList() const
{
    QVariantList list;
    for (const CreditPack &pack : m_packs)
        list.append(QVariant::fromValue(pack));
    return list;
}

QVariantList BillingScreenState::historyList() const
{
    QVariantList list;
    for (const Payment &payment : m_history)
        list.append(QVariant::fromValue(payment));
    return list;
}

QVariantList BillingScreenState::currencyList() const
{
    QVariantList list;
    for (const Currency &currency : m_currencies)
        list.append(QVariantMap{ { QStringLiteral("id"), currency.id }, { QStringLiteral("label"), currency.label } });
    return list;
}

QString BillingScreenState::pageLabel() const
{
    return QStringLiteral("Page %1 of %2").arg(m_page).arg(m_pageCount);
}

// ---- loading --------------------------------------------------------------

std::optional<BillingScreenState::Loaded> BillingScreenState::parse(
    const ApiResult<QJsonArray> &packs, const ApiResult<QJsonObject> &history, const ApiResult<QJsonObject> &currencies)
{
    if (!packs || !history || !currencies)
        return std::nullopt;
    Loaded loaded;
    for (const QJsonValue &item : packs.value()) {
        const auto pack = item.isObject() ? CreditPack::fromJson(item.toObject()) : std::nullopt;
        if (!pack)
            return std::nullopt;
        loaded.packs.append(*pack);
    }
    const QJsonValue results = history->value(u"results");
    if (!results.isArray())
        return std::nullopt;
    for (const QJsonValue &item : results.toArray()) {
        const auto payment = item.isObject() ? Payment::fromJson(item.toObject()) : std::nullopt;
        if (!payment)
            return std::nullopt;
        loaded.history.append(*payment);
    }
    const auto totalPages = json::optionalInteger(history.value(), u"total_pages", nullptr);
    if (!totalPages)
        return std::nullopt;
    // A count below 1 (or beyond any list) still means one page at least.
    loaded.pageCount = int(std::clamp<qint64>(totalPages->value_or(1), 1, std::numeric_limits<int>::max()));
    auto entries = currencyEntries(currencies.value());
    if (!entries)
        return std::nullopt;
    loaded.currencies = *entries;
    return loaded;
}

QCoro::Task<> BillingScreenState::loadData()
{
    const quint64 sequence = ++m_loadSequence;
    const int page = m_page;
    setLoading(true);
    QPointer self(this);
    ApiService &api = ApiService::instance();

    // The three requests run at the same time; each is awaited in turn.
    auto packsRequest = api.getCreditPacks();
    auto historyRequest = api.getPaymentHistory(page);
    auto currenciesRequest = api.getCurrencies();
    const ApiResult<QJsonArray> packs = co_await std::move(packsRequest);
    const ApiResult<QJsonObject> history = co_await std::move(historyRequest);
    const ApiResult<QJsonObject> currencies = co_await std::move(currenciesRequest);
    if (!self || sequence != m_loadSequence)
        co_return; // the page is gone, or a later load decides what it shows

    const auto loaded = parse(packs, history, currencies);
    if (!loaded) {
        setPage(m_shownPage);
        setLoading(false);
        co_return;
    }
    m_packs = loaded->packs;
    m_history = loaded->history;
    m_currencies = loaded->currencies;
    m_rates = referenceRates(m_packs);
    m_shownPage = page;
    const bool pageCountChanged = m_pageCount != loaded->pageCount;
    m_pageCount = loaded->pageCount;
    if (!m_currencies.isEmpty()) {
        const bool listed = std::any_of(m_currencies.cbegin(), m_currencies.cend(),
            [this](const Currency &currency) { return currency.id == m_currencyId; });
        if (!listed)
            setCurrencyId(m_currencies.first().id);
    }
    Q_EMIT dataChanged();
    if (pageCountChanged)
        Q_EMIT pageChanged();
    setLoading(false);
}

void BillingScreenState::reload()
{
    loadData();
}

void BillingScreenState::previousPage()
{
    if (!canGoPrevious())
        return;
    setPage(m_page - 1);
    reload();
}

void BillingScreenState::nextPage()
{
    if (!canGoNext())
        return;
    setPage(m_page + 1);
    reload();
}

void BillingScreenState::selectCurrency(const QString &id)
{
    setCurrencyId(id);
}

// ---- buying ---------------------------------------------------------------

void BillingScreenState::buy(int packIndex)
{
    if (packIndex < 0 || packIndex >= m_packs.size())
        return;
    buyPack(m_packs.at(packIndex));
}

QCoro::Task<> BillingScreenState::buyPack(CreditPack pack)
{
    if (m_buying)
        co_return;
    setBuying(true);
    QPointer self(this);
    const QString currency = m_currencyId;
    const auto result = co_await ApiService::instance().createCryptoPayment(currency, pack.id());
    if (!self)
        co_return;
    if (!result) {
        setBuying(false);
        SnackQueue::instance()->show(ErrorHandler::sanitize(result.error()), SnackQueue::Error);
        co_return;
    }
    const int status = result->value(u"statusCode").toInt(0);
    if (status != 200 && status != 201) {
        setBuying(false);
        const QJsonValue error = result->value(u"error");
        const bool hasText = error.isString() && !error.toString().isEmpty();
        SnackQueue::instance()->show(hasText ? error.toString() : paymentFailedMessage, SnackQueue::Error);
        co_return;
    }
    const QJsonValue id = result->value(u"payment_id");
    if (!id.isString()) {
        setBuying(false);
        co_return;
    }
    // An id that cannot name the payment in a path (empty, "." or "..") still
    // shows how to pay, but nothing can follow it up: no banner, poll or proof.
    if (ApiService::isPathSegment(id.toString()))
        setPending(id.toString());
    m_instructions = PaymentInstructions::fromResult(result.value(), currency);
    m_instructionsOpen = true;
    Q_EMIT instructionsChanged();
}

void BillingScreenState::closeInstructions(bool submitProof)
{
    if (!m_instructionsOpen)
        return;
    m_instructionsOpen = false;
    Q_EMIT instructionsChanged();
    const QString id = m_instructions.paymentId();
    setBuying(false);
    if (!ApiService::isPathSegment(id))
        return;
    if (submitProof)
        showPaymentProofDialog(id);
    if (id == m_pendingPaymentId)
        startPaymentPolling(id);
}

void BillingScreenState::closeSuccess()
{
    if (!m_successOpen)
        return;
    m_successOpen = false;
    Q_EMIT successChanged();
}

void BillingScreenState::showPaymentProofDialog(const QString &paymentId)
{
    if (!ApiService::isPathSegment(paymentId))
        return;
    Q_EMIT proofRequested(paymentId);
}

// ---- status poll ----------------------------------------------------------

void BillingScreenState::setPollInterval(int ms)
{
    if (ms == m_pollInterval || ms <= 0)
        return;
    m_pollInterval = ms;
    Q_EMIT pollIntervalChanged();
}

void BillingScreenState::startPaymentPolling(const QString &paymentId)
{
    m_statusPoll.stop();
    m_polledPaymentId = paymentId;
    // The first check comes one interval from now, not at once.
    m_statusPoll.start(m_pollInterval);
    Q_EMIT pendingChanged();
}

void BillingScreenState::stopPaymentPolling()
{
    if (!m_statusPoll.isActive())
        return;
    m_statusPoll.stop();
    Q_EMIT pendingChanged();
}

void BillingScreenState::onPollTick()
{
    // One status request at a time: a tick while one is out is skipped.
    if (m_statusInFlight)
        return;
    checkStatus(m_polledPaymentId);
}

QCoro::Task<> BillingScreenState::checkStatus(QString paymentId)
{
    m_statusInFlight = true;
    QPointer self(this);
    const auto answer = co_await ApiService::instance().getPaymentStatus(paymentId);
    if (!self)
        co_return;
    m_statusInFlight = false;
    // Only the payment still pending here counts; a failed request changes nothing.
    if (!answer || paymentId != m_pendingPaymentId)
        co_return;
    const QJsonValue status = answer->value(u"status");
    if (status == QJsonValue(Payment::confirmed)) {
        const auto credits = json::optionalInteger(answer.value(), u"credits", nullptr);
        const auto balance = json::optionalNumber(answer.value(), u"credits_balance", nullptr);
        if (!credits || !balance)
            co_return; // an unreadable confirmation: the next tick asks again
        handlePaymentConfirmed(credits->value_or(0), *balance);
    } else if (status == QJsonValue(Payment::failed) || status == QJsonValue(Payment::expired)) {
        handlePaymentEnded(status.toString());
    }
}

void BillingScreenState::handlePaymentConfirmed(qint64 credits, std::optional<double> balance)
{
    stopPaymentPolling();
    // Without a balance in the answer the shown one stays; the session's own
    // poll brings the real value.
    if (balance && m_auth)
        m_auth->updateCredits(*balance);
    const double shown = balance.value_or(m_auth && m_auth->user() ? m_auth->user()->credits() : 0.0);
    setPending(QString());
    reload();
    m_successCreditsLine = creditsAddedLine(credits);
    m_successBalanceLine = balanceLine(shown);
    m_successOpen = true;
    Q_EMIT successChanged();
}

void BillingScreenState::handlePaymentEnded(const QString &status)
{
    stopPaymentPolling();
    setPending(QString());
    SnackQueue::instance()->show(
        status == Payment::failed ? failedStatusMessage : expiredStatusMessage, SnackQueue::Error);
    reload(); // the history shows the payment's final status
}

// ---- setters --------------------------------------------------------------

void BillingScreenState::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    Q_EMIT loadingChanged();
}

void BillingScreenState::setPage(int page)
{
    if (m_page == page)
        return;
    m_page = page;
    Q_EMIT pageChanged();
}

void BillingScreenState::setPending(const QString &paymentId)
{
    if (m_pendingPaymentId == paymentId)
        return;
    m_pendingPaymentId = paymentId;
    // A poll belongs to the payment it was started for.
    if (m_statusPoll.isActive() && m_polledPaymentId != paymentId)
        m_statusPoll.stop();
    Q_EMIT pendingChanged();
}

void BillingScreenState::setBuying(bool buying)
{
    if (m_buying == buying)
        return;
    m_buying = buying;
    Q_EMIT buyingChanged();
}

void BillingScreenState::setCurrencyId(const QString &id)
{
    if (m_currencyId == id)
        return;
    m_currencyId = id;
    Q_EMIT currencyIdChanged();
}

} // namespace velmora
