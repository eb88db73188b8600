/*
 * Loads the packs, payment history and accepted currencies from the API, sells a pack as a crypto
 * payment and shows how that payment ends. reload() runs loadData(), which changes members only
 * once parse() has read all three answers, while refreshHistory() replaces just the history; one
 * shared sequence number decides which history answer is newest. buyPack() hands a new payment to
 * the watcher, whose settled signal returns through onSettled() to update the instructions or open
 * the success dialog. The requests are coroutines, so the code after a co_await first checks that
 * this object still exists.
 */
#include "screens/billing/billing_screen.h"

#include "models/json_fields.h"
#include "screens/billing/decimal_text.h"
#include "services/api_service.h"
#include "services/auth_provider.h"
#include "services/error_handler.h"
#include "services/url_path.h"
#include "utils/credit_display.h"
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

// The pager is a child of this object and lives exactly as long, so m_pager is used without null
// checks.
BillingScreenState::BillingScreenState(QObject *parent)
    : QObject(parent)
    , m_pager(new Pager(this))
{
    connect(m_pager, &Pager::pageRequested, this, &BillingScreenState::goToPage);
}

BillingScreenState::~BillingScreenState() = default;

// The QML engine calls this after the initial property values are set, so the first load does not
// start from the constructor.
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

void BillingScreenState::setWatcher(PaymentWatcher *watcher)
{
    if (m_watcher == watcher)
        return;
    // m_watcher is a QPointer and is null once the watcher is destroyed. The disconnect covers the
    // lambda below too, since it was connected with this object as its context.
    if (m_watcher)
        disconnect(m_watcher, nullptr, this, nullptr);
    m_watcher = watcher;
    if (watcher) {
        connect(watcher, &PaymentWatcher::settled, this, &BillingScreenState::onSettled);
        connect(watcher, &PaymentWatcher::statusChanged, this, [this] { refreshHistory(); });
        // polling() depends on what the watcher follows but notifies through pendingChanged, so
        // the watcher's change is passed on under that signal.
        connect(watcher, &PaymentWatcher::watchedChanged, this, &BillingScreenState::pendingChanged);
    }
    Q_EMIT watcherChanged();
    // The pending id is the same, but polling() may now answer differently with another watcher.
    Q_EMIT pendingChanged();
}

// ---- rules ----------------------------------------------------------------

BillingScreenState::Rates BillingScreenState::referenceRates(const QList<CreditPack> &packs)
{
    // Points into the caller's list, which stays unchanged for the whole call, so no pack is
    // copied.
    const CreditPack *reference = nullptr;
    double lowest = 0;
    for (const CreditPack &pack : packs) {
        if (pack.credits() <= 0 || pack.streamingMinutes() <= 0)
            continue;
        const auto price = DecimalText::parse(pack.priceUsd());
        // Written as a negated "> 0" so that NaN is refused along with zero and negative prices;
        // the price divides the credits below.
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
    // A pack of 500 credits and 10 minutes at 5 dollars gives 500 / 5 = 100 credits per dollar and
    // 10 * 60 / 500 = 1.2 seconds per credit.
    return { credits / lowest, double(reference->streamingMinutes()) * 60 / credits };
}

std::optional<QList<BillingScreenState::Currency>> BillingScreenState::currencyEntries(const QJsonObject &currencies)
{
    // Two optionals are nested: an empty outer one means the value could not be read and fails the
    // answer, an empty inner one counts as an empty list. The id and label below follow the same
    // scheme.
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

QString BillingScreenState::creditsAddedLine(std::optional<qint64> credits)
{
    // An unknown count differs from zero: 0 still reads "+0 credits added".
    if (!credits)
        return QStringLiteral("Credits added");
    return QLatin1Char('+') + QString::number(*credits) + QStringLiteral(" credits added");
}

QString BillingScreenState::balanceLine(std::optional<double> balance)
{
    if (!balance)
        return {};
    // To the nearest whole number, halves away from zero.
    const double rounded = std::isfinite(*balance) ? std::round(*balance) : 0.0;
    // Keeps the conversion to qint64 in range for huge balances. NaN would pass through std::clamp
    // unchanged, which is why non-finite values became 0 before this.
    const double limit = 9007199254740992.0;
    const qint64 whole = qint64(std::clamp(rounded, -limit, limit));
    return QStringLiteral("Balance: ") + CreditDisplay::toTime(*balance) + QStringLiteral("  ·  ")
        + QString::number(whole) + QStringLiteral(" cr");
}

// Ids match regardless of case. An entry with an empty label is passed over, so the user sees the
// id in capitals, such as "USDTTRC20", instead of a blank name.
QString BillingScreenState::currencyName(const QList<Currency> &currencies, const QString &id)
{
    for (const Currency &currency : currencies) {
        if (currency.id.compare(id, Qt::CaseInsensitive) == 0 && !currency.label.isEmpty())
            return currency.label;
    }
    return id.toUpper();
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
    // The card has room for ten rows; a service that sends a longer page
    // still gets its first ten shown.
    constexpr qsizetype shownRows = 10;
    QVariantList list;
    // first() must not be asked for more rows than there are, hence the minimum. Names are looked
    // up on each read, so a newly loaded currency list also renames payments already on screen.
    for (const Payment &payment : m_history.first(std::min(m_history.size(), shownRows)))
        list.append(QVariant::fromValue(payment.withCurrencyName(currencyName(m_currencies, payment.currency()))));
    return list;
}

QVariantList BillingScreenState::currencyList() const
{
    QVariantList list;
    for (const Currency &currency : m_currencies)
        list.append(QVariantMap{ { QStringLiteral("id"), currency.id }, { QStringLiteral("label"), currency.label } });
    return list;
}

// ---- loading --------------------------------------------------------------

std::optional<BillingScreenState::Loaded> BillingScreenState::parse(
    const ApiResult<QJsonArray> &packs, const ApiResult<QJsonObject> &history, const ApiResult<QJsonObject> &currencies)
{
    if (!packs || !history || !currencies)
        return std::nullopt;
    Loaded loaded;
    // One pack that cannot be read rejects the whole load; a shortened price list is never shown
    // as if it were complete.
    for (const QJsonValue &item : packs.value()) {
        const auto pack = item.isObject() ? CreditPack::fromJson(item.toObject()) : std::nullopt;
        if (!pack)
            return std::nullopt;
        loaded.packs.append(*pack);
    }
    const auto page = parseHistory(history);
    if (!page)
        return std::nullopt;
    loaded.history = page->payments;
    loaded.pageCount = page->pageCount;
    auto entries = currencyEntries(currencies.value());
    if (!entries)
        return std::nullopt;
    loaded.currencies = *entries;
    return loaded;
}

// Shared by the full load and the refresh, so both accept the same answers. A missing or non-array
// "results" is a failure, while an empty array is a valid page without payments.
std::optional<BillingScreenState::HistoryPage> BillingScreenState::parseHistory(const ApiResult<QJsonObject> &history)
{
    if (!history)
        return std::nullopt;
    HistoryPage page;
    const QJsonValue results = history->value(u"results");
    if (!results.isArray())
        return std::nullopt;
    for (const QJsonValue &item : results.toArray()) {
        const auto payment = item.isObject() ? Payment::fromJson(item.toObject()) : std::nullopt;
        if (!payment)
            return std::nullopt;
        page.payments.append(*payment);
    }
    const auto totalPages = json::optionalInteger(history.value(), u"total_pages", nullptr);
    if (!totalPages)
        return std::nullopt;
    // A count below 1 (or beyond any list) still means one page at least.
    page.pageCount = int(std::clamp<qint64>(totalPages->value_or(1), 1, std::numeric_limits<int>::max()));
    return page;
}

QCoro::Task<> BillingScreenState::loadData()
{
    // The numbers and the page are taken before the first co_await, so they describe the moment of
    // asking. A later load raises m_loadSequence and thereby outdates this one; the history number
    // is compared on its own.
    const quint64 sequence = ++m_loadSequence;
    const quint64 historySequence = ++m_historySequence;
    const int page = m_pager->page();
    setLoading(true);
    // The coroutine can resume after this object is destroyed. The QPointer lives in the
    // coroutine's own frame, so it can be tested without touching a member.
    QPointer self(this);
    ApiService &api = ApiService::instance();

    // The three requests run at the same time; each is awaited in turn.
    auto packsRequest = api.getCreditPacks();
    auto historyRequest = api.getPaymentHistory(page);
    auto currenciesRequest = api.getCurrencies();
    const ApiResult<QJsonArray> packs = co_await std::move(packsRequest);
    const ApiResult<QJsonObject> history = co_await std::move(historyRequest);
    const ApiResult<QJsonObject> currencies = co_await std::move(currenciesRequest);
    // An outdated load leaves the loading flag alone, because the later load is still running or
    // has already cleared it.
    if (!self || sequence != m_loadSequence)
        co_return; // the page is gone, or a later load decides what it shows

    const auto loaded = parse(packs, history, currencies);
    if (!loaded) {
        // goToPage() moved the pager ahead of the rows. If page 2 was asked for over the rows of
        // page 1 and the load fails, the pager returns to 1 and matches the rows again.
        m_pager->setPosition(m_shownPage, m_pager->pageCount());
        setLoading(false);
        co_return;
    }
    m_packs = loaded->packs;
    m_currencies = loaded->currencies;
    m_rates = referenceRates(m_packs);
    // A history answer newer than this load's (a refresh) stays on screen.
    if (historySequence > m_shownHistory) {
        m_shownHistory = historySequence;
        m_history = loaded->history;
        m_shownPage = page;
        m_pager->setPosition(page, loaded->pageCount);
    }
    if (!m_currencies.isEmpty()) {
        // A chosen currency that is no longer accepted gives way to the first in the list. An
        // empty list leaves the choice as it was. The ids are compared exactly here, case
        // included.
        const bool listed = std::any_of(m_currencies.cbegin(), m_currencies.cend(),
            [this](const Currency &currency) { return currency.id == m_currencyId; });
        if (!listed)
            setCurrencyId(m_currencies.first().id);
    }
    // Emitted once, after packs, rates, history and currencies are all in place, so a view reading
    // several of them sees one consistent load.
    Q_EMIT dataChanged();
    setLoading(false);
}

// Takes a history number but no load number, so it never outdates a running load and the packs and
// currencies of that load still arrive.
QCoro::Task<> BillingScreenState::refreshHistory()
{
    const quint64 sequence = ++m_historySequence;
    const int page = m_pager->page();
    QPointer self(this);
    const ApiResult<QJsonObject> history = co_await ApiService::instance().getPaymentHistory(page);
    if (!self)
        co_return;
    if (const auto parsed = parseHistory(history))
        applyHistory(sequence, page, *parsed);
}

void BillingScreenState::applyHistory(quint64 sequence, int page, const HistoryPage &history)
{
    // Not when a newer answer is shown, nor for a page the user has left.
    if (sequence <= m_shownHistory || page != m_pager->page())
        return;
    m_shownHistory = sequence;
    m_shownPage = page;
    m_history = history.payments;
    m_pager->setPosition(page, history.pageCount);
    Q_EMIT dataChanged();
}

void BillingScreenState::reload()
{
    loadData();
}

void BillingScreenState::goToPage(int page)
{
    // The pager asks only for a page that exists: show it at once, rows to follow.
    m_pager->setPosition(page, m_pager->pageCount());
    reload();
}

void BillingScreenState::selectCurrency(const QString &id)
{
    setCurrencyId(id);
}

// ---- buying ---------------------------------------------------------------

void BillingScreenState::buy(int packIndex)
{
    // The index comes from the view and may refer to a list that a load has since replaced by a
    // shorter one.
    if (packIndex < 0 || packIndex >= m_packs.size())
        return;
    buyPack(m_packs.at(packIndex));
}

// The pack is taken by value: a load finishing during the request replaces m_packs, and a
// reference into it would dangle.
QCoro::Task<> BillingScreenState::buyPack(CreditPack pack)
{
    if (m_buying)
        co_return;
    // Set before the request so that a second press finds it and returns. After success it stays
    // set until closeInstructions() or a confirmation in onSettled() clears it; the failure paths
    // clear it themselves.
    setBuying(true);
    QPointer self(this);
    // Copied so that the instructions name the currency the payment was created with, even if the
    // user picks another one during the request.
    const QString currency = m_currencyId;
    const auto result = co_await ApiService::instance().createCryptoPayment(currency, pack.id());
    if (!self)
        co_return;
    if (!result) {
        setBuying(false);
        SnackQueue::instance()->show(ErrorHandler::sanitize(result.error()), SnackQueue::Error);
        co_return;
    }
    // A request that succeeded can still carry a refusal in its body. A missing or non-numeric
    // statusCode reads as 0 and counts as failed.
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
    // shows how to pay, but nothing can follow it up: no banner, watch or proof.
    if (isPathSegment(id.toString())) {
        // Set before watching starts, so that a signal from the watcher already finds the id that
        // polling() asks about.
        setPending(id.toString());
        // Followed from now on, also while its instructions are open.
        if (m_watcher)
            m_watcher->watch(id.toString(), result->value(u"status").toString());
        // Not awaited: the instructions open at once and the new row follows when its answer
        // arrives.
        refreshHistory();
    }
    openInstructions(PaymentInstructions::fromResult(result.value(), currency, currencyName(m_currencies, currency)));
}

void BillingScreenState::openInstructions(const PaymentInstructions &instructions)
{
    m_instructions = instructions;
    // Clears the ending of an earlier payment, which would otherwise mark the new instructions as
    // ended.
    m_instructionsOutcome.reset();
    m_instructionsOpen = true;
    Q_EMIT instructionsChanged();
}

void BillingScreenState::showInstructions(const QString &paymentId)
{
    if (m_instructionsOpen)
        return;
    // Searches every loaded payment, not just the ten rows shown. An id that is not found, or
    // whose payment takes no proof, opens nothing.
    for (const Payment &payment : m_history) {
        if (payment.paymentId() == paymentId && payment.canUploadProof()) {
            const Payment named = payment.withCurrencyName(currencyName(m_currencies, payment.currency()));
            openInstructions(PaymentInstructions::fromPayment(named));
            return;
        }
    }
}

void BillingScreenState::proofSent()
{
    refreshHistory();
}

QString BillingScreenState::instructionsTitle() const
{
    if (!m_instructionsOutcome)
        return pendingTitle;
    // onSettled() stores an outcome only when it is not Confirmed, so two texts are enough here
    // and in instructionsMessage().
    return *m_instructionsOutcome == PaymentSettlement::Outcome::Failed ? failedTitle : expiredTitle;
}

QString BillingScreenState::instructionsMessage() const
{
    if (!m_instructionsOutcome)
        return pendingMessage;
    return *m_instructionsOutcome == PaymentSettlement::Outcome::Failed ? failedMessage : expiredMessage;
}

void BillingScreenState::closeInstructions(bool submitProof)
{
    // A second close must not ask for the proof dialog again.
    if (!m_instructionsOpen)
        return;
    m_instructionsOpen = false;
    // Read before the reset below, since instructionsEnded() is derived from the outcome being
    // cleared.
    const bool ended = instructionsEnded();
    m_instructionsOutcome.reset();
    Q_EMIT instructionsChanged();
    setBuying(false);
    // A payment that has ended takes no proof.
    if (submitProof && !ended)
        showPaymentProofDialog(m_instructions.paymentId());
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
    if (!isPathSegment(paymentId))
        return;
    Q_EMIT proofRequested(paymentId);
}

// ---- what the watcher learns -------------------------------------------

bool BillingScreenState::polling() const
{
    return m_watcher && !m_pendingPaymentId.isEmpty() && m_watcher->isWatching(m_pendingPaymentId);
}

// Runs for each payment the watcher settles, not only the one started here. The dialog, the banner
// and the success lines are therefore decided separately, the first two by comparing ids.
void BillingScreenState::onSettled(const PaymentSettlement &settlement)
{
    const bool confirmed = settlement.outcome == PaymentSettlement::Outcome::Confirmed;
    if (m_instructionsOpen && m_instructions.paymentId() == settlement.paymentId) {
        if (confirmed) {
            // The success dialog takes the instructions' place.
            m_instructionsOpen = false;
            m_instructionsOutcome.reset();
            setBuying(false);
        } else {
            // The dialog stays open with its texts changed, and m_buying keeps its value until the
            // user closes it.
            m_instructionsOutcome = settlement.outcome;
        }
        Q_EMIT instructionsChanged();
    }
    // Clearing the id removes the banner; another payment that settles leaves it standing.
    if (settlement.paymentId == m_pendingPaymentId)
        setPending(QString());
    refreshHistory();
    if (!confirmed)
        return;
    m_successCreditsLine = creditsAddedLine(settlement.credits);
    m_successBalanceLine = balanceLine(settlement.balance);
    m_successOpen = true;
    Q_EMIT successChanged();
}

// ---- setters --------------------------------------------------------------

void BillingScreenState::setLoading(bool loading)
{
    // m_loading starts as true, so the first load emits nothing here and the view shows loading
    // from the beginning.
    if (m_loading == loading)
        return;
    m_loading = loading;
    Q_EMIT loadingChanged();
}

void BillingScreenState::setPending(const QString &paymentId)
{
    if (m_pendingPaymentId == paymentId)
        return;
    m_pendingPaymentId = paymentId;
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
