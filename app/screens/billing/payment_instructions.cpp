#include "screens/billing/payment_instructions.h"

#include "models/json_fields.h"

#include <QJsonValue>

namespace velmora {

namespace {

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

PaymentInstructions PaymentInstructions::fromResult(const QJsonObject &result, const QString &chosenCurrency)
{
    PaymentInstructions shown;
    shown.m_amount = textOf(result, u"amount_usd");
    const QJsonValue currency = result.value(u"currency");
    shown.m_currency = (currency.isString() ? currency.toString() : chosenCurrency).toLower();
    shown.m_credits = textOf(result, u"credits");
    shown.m_paymentId = textOf(result, u"payment_id");
    // The address is copied and paid to: only a text counts as one.
    const QJsonValue address = result.value(u"wallet_address");
    shown.m_address = address.isString() ? address.toString() : QString();
    const QJsonValue label = result.value(u"wallet_label");
    shown.m_walletLabel = label.isString() ? label.toString() : shown.m_currency.toUpper();
    const QJsonValue network = result.value(u"wallet_network");
    shown.m_network = network.isString() ? network.toString() : shown.m_currency;
    return shown;
}

} // namespace velmora
