/*
 * Builds payment records from JSON and derives from them the texts and answers a history row
 * needs. fromJson() reads and type-checks the fields first and creates the record only when all of
 * them pass, so a half-filled payment is never returned. The status is kept as received, and the
 * later questions about it (ended, pending, open for a proof) compare that text. The currency's
 * display name is not part of the JSON and is added afterwards on a copy.
 */
#include "models/payment.h"

#include "models/json_fields.h"
#include "services/url_path.h"
#include "utils/credit_display.h"
#include "utils/date_display.h"

namespace velmora {

namespace {

// The text form of any JSON value; absent or null give the fallback.
QString anyAsText(const QJsonObject &json, QStringView key, const QString &fallback)
{
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull())
        return fallback;
    // A JSON null is caught above, so it takes the fallback instead of being turned into text.
    return json::textForm(value);
}

} // namespace

std::optional<Payment> Payment::fromJson(const QJsonObject &json, QString *error)
{
    const auto packLabel = json::optionalString(json, u"pack_label", error);
    const auto credits = json::optionalInteger(json, u"credits_to_add", error);
    const auto currency = json::optionalString(json, u"currency", error);
    const auto status = json::optionalString(json, u"status", error);
    const auto createdAt = json::optionalString(json, u"created_at", error);
    // Checked for their types only.
    const auto gateway = json::optionalString(json, u"gateway", error);
    const auto paymentUrl = json::optionalString(json, u"payment_url", error);
    const auto confirmedAt = json::optionalString(json, u"confirmed_at", error);
    const auto walletAddress = json::optionalString(json, u"wallet_address", error);
    const auto walletLabel = json::optionalString(json, u"wallet_label", error);
    const auto walletNetwork = json::optionalString(json, u"wallet_network", error);
    // Two levels of optional: an empty outer one means a wrong type and ends here, an empty inner
    // one means absent or null and takes its default below.
    if (!packLabel || !credits || !currency || !status || !createdAt || !gateway || !paymentUrl || !confirmedAt
        || !walletAddress || !walletLabel || !walletNetwork)
        return std::nullopt;

    Payment payment;
    payment.m_paymentId = anyAsText(json, u"payment_id", QString());
    // Remembered separately because m_paymentId holds text in either case and no longer tells a
    // number from a string; canUploadProof() needs the difference.
    payment.m_idIsText = json.value(u"payment_id").isString();
    payment.m_packLabel = packLabel->value_or(QString());
    payment.m_amountUsd = anyAsText(json, u"amount_usd", QStringLiteral("0.00"));
    payment.m_creditsToAdd = credits->value_or(0);
    payment.m_currency = currency->value_or(QString());
    payment.m_status = status->value_or(waiting);
    payment.m_createdAt = createdAt->value_or(QString());
    payment.m_walletAddress = walletAddress->value_or(QString());
    payment.m_walletLabel = walletLabel->value_or(QString());
    payment.m_walletNetwork = walletNetwork->value_or(QString());
    return payment;
}

// fromJson() leaves the name empty, so detailLine() falls back to the currency's id until this
// copy is used.
Payment Payment::withCurrencyName(const QString &name) const
{
    Payment named = *this;
    named.m_currencyName = name;
    return named;
}

bool Payment::isEnded() const
{
    // "Expired" counts as ended here, while isPending() would not accept "Waiting".
    return m_status.compare(failed, Qt::CaseInsensitive) == 0 || m_status.compare(expired, Qt::CaseInsensitive) == 0;
}

bool Payment::canUploadProof() const
{
    return isPending() && m_idIsText && isPathSegment(m_paymentId);
}

QString Payment::detailLine() const
{
    // Without a name, an id of "usdt" is shown as "USDT".
    const QString currency = m_currencyName.isEmpty() ? m_currency.toUpper() : m_currencyName;
    return QStringLiteral("Crypto · ") + currency + QStringLiteral(" · ") + DateDisplay::date(m_createdAt);
}

QString Payment::creditsLabel() const
{
    if (isEnded())
        return QStringLiteral("No credits");
    return QLatin1Char('+') + CreditDisplay::toTime(double(m_creditsToAdd));
}

} // namespace velmora
