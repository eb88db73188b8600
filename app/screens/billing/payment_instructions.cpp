/*
 * Turns a payment into the texts the payment instructions show, from the service's creation answer
 * or from a row of the history. Both ways end in fromResult: fromPayment first rebuilds an
 * answer-shaped JSON object from the row, so the fallback rules exist once.
 */
#include "screens/billing/payment_instructions.h"

#include "models/json_fields.h"

#include <QJsonValue>

namespace velmora {

namespace {

// A missing key reads as undefined, which Qt keeps apart from a JSON null.
bool isAbsent(const QJsonValue &value)
{
    return value.isUndefined() || value.isNull();
}

// Any JSON value as text; absent or null is empty.
QString textOf(const QJsonObject &result, QStringView key)
{
    const QJsonValue value = result.value(key);
    return isAbsent(value) ? QString() : json::textForm(value);
}

} // namespace

PaymentInstructions PaymentInstructions::fromResult(
    const QJsonObject &result, const QString &chosenCurrency, const QString &currencyName)
{
    PaymentInstructions shown;
    shown.m_amount = textOf(result, u"amount_usd");
    const QJsonValue currency = result.value(u"currency");
    // An empty string is still a string: it is kept, and chosenCurrency does not replace it.
    shown.m_currency = (currency.isString() ? currency.toString() : chosenCurrency).toLower();
    shown.m_credits = textOf(result, u"credits");
    shown.m_paymentId = textOf(result, u"payment_id");
    // The address is copied and paid to: only a text counts as one.
    const QJsonValue address = result.value(u"wallet_address");
    shown.m_address = address.isString() ? address.toString() : QString();
    const QJsonValue label = result.value(u"wallet_label");
    // With neither a label nor a currencyName, "Btc" gives the label "BTC" here and the network
    // "btc" below.
    shown.m_walletLabel = label.isString() ? label.toString()
        : currencyName.isEmpty()           ? shown.m_currency.toUpper()
                                           : currencyName;
    const QJsonValue network = result.value(u"wallet_network");
    shown.m_network = network.isString() ? network.toString()
        : currencyName.isEmpty()         ? shown.m_currency
                                         : currencyName;
    return shown;
}

PaymentInstructions PaymentInstructions::fromPayment(const Payment &payment)
{
    // A history row says "" where the creation answer says nothing at all.
    const auto textOrNull = [](const QString &text) { return text.isEmpty() ? QJsonValue() : QJsonValue(text); };
    // Null makes fromResult use its fallbacks, where an empty string would be kept as the value.
    // The id, amount and credits have no fallback, so they go in unchanged.
    const QJsonObject result{
        { QStringLiteral("payment_id"), payment.paymentId() },
        { QStringLiteral("amount_usd"), payment.amountUsd() },
        { QStringLiteral("currency"), textOrNull(payment.currency()) },
        { QStringLiteral("credits"), payment.creditsToAdd() },
        { QStringLiteral("wallet_address"), textOrNull(payment.walletAddress()) },
        { QStringLiteral("wallet_label"), textOrNull(payment.walletLabel()) },
        { QStringLiteral("wallet_network"), textOrNull(payment.walletNetwork()) },
    };
    return fromResult(result, payment.currency(), payment.currencyName());
}

} // namespace velmora
