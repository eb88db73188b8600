/*
 * Reads a credit pack from JSON, rejecting it if a typed field has the wrong type, and works out
 * its size as streaming time for display.
 */
#include "models/credit_pack.h"

#include "models/json_fields.h"
#include "utils/credit_display.h"

namespace velmora {

std::optional<CreditPack> CreditPack::fromJson(const QJsonObject &json, QString *error)
{
    const auto id = json::optionalString(json, u"id", error);
    const auto label = json::optionalString(json, u"label", error);
    const auto credits = json::optionalInteger(json, u"credits", error);
    const auto popular = json::optionalBool(json, u"popular", error);
    const auto description = json::optionalString(json, u"description", error);
    const auto minutes = json::optionalInteger(json, u"streaming_minutes", error);
    if (!id || !label || !credits || !popular || !description || !minutes)
        return std::nullopt;

    CreditPack pack;
    pack.m_id = id->value_or(QString());
    pack.m_label = label->value_or(QString());
    pack.m_credits = credits->value_or(0);
    // The price takes no part in the type check: 9.5 is kept as "9.5" and a text unchanged, while
    // an absent or null price leaves the default "0.00".
    const QJsonValue price = json.value(u"price_usd");
    if (!price.isUndefined() && !price.isNull())
        pack.m_priceUsd = json::textForm(price);
    pack.m_popular = popular->value_or(false);
    pack.m_description = description->value_or(QString());
    pack.m_streamingMinutes = minutes->value_or(0);
    return pack;
}

QString CreditPack::streamingTime() const
{
    // toTime expects credits, so minutes are converted first: 10 minutes give 10 * 60 * 2 = 1200
    // credits. Zero or negative minutes fall back to the pack's own credits.
    if (m_streamingMinutes >= 1)
        return CreditDisplay::toTime(m_streamingMinutes * 60.0 * 2); // two credits a second
    return CreditDisplay::toTime(double(m_credits));
}

} // namespace velmora
