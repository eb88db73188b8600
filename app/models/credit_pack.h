#pragma once

#include <QJsonObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace velmora {

// A credit pack for sale, as the packs list gives it. Immutable.
class CreditPack
{
    Q_GADGET
    QML_VALUE_TYPE(creditPack)
    Q_PROPERTY(QString id READ id CONSTANT)
    Q_PROPERTY(QString label READ label CONSTANT)
    Q_PROPERTY(qint64 credits READ credits CONSTANT)
    Q_PROPERTY(QString priceUsd READ priceUsd CONSTANT)
    Q_PROPERTY(bool popular READ popular CONSTANT)
    Q_PROPERTY(QString description READ description CONSTANT)
    Q_PROPERTY(qint64 streamingMinutes READ streamingMinutes CONSTANT)
    // What the card shows: the pack's size as streaming time, and the price.
    Q_PROPERTY(QString streamingTime READ streamingTime CONSTANT)
    Q_PROPERTY(QString priceLabel READ priceLabel CONSTANT)

public:
    CreditPack() = default;

    // Absent or null keys take their defaults. "id", "label" and "description"
    // must be texts, "credits" and "streaming_minutes" integers, "popular" a
    // boolean; "price_usd" may be any JSON value and is kept as its text form.
    // A key of another type fails the record (nullopt, reason in *error).
    static std::optional<CreditPack> fromJson(const QJsonObject &json, QString *error = nullptr);

    QString id() const { return m_id; }
    QString label() const { return m_label; }
    qint64 credits() const { return m_credits; }
    QString priceUsd() const { return m_priceUsd; }
    bool popular() const { return m_popular; }
    QString description() const { return m_description; }
    qint64 streamingMinutes() const { return m_streamingMinutes; }

    // "<minutes>m 00s" when the pack names its minutes, else its credits as time.
    QString streamingTime() const;
    QString priceLabel() const { return QLatin1Char('$') + m_priceUsd; }

    bool operator==(const CreditPack &) const = default;

private:
    QString m_id;
    QString m_label;
    qint64 m_credits = 0;
    QString m_priceUsd = QStringLiteral("0.00");
    bool m_popular = false;
    QString m_description;
    qint64 m_streamingMinutes = 0;
};

} // namespace velmora
