#pragma once

#include <QJsonObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace velmora {

// One payment of the history. Immutable.
class Payment
{
    Q_GADGET
    QML_VALUE_TYPE(payment)
    Q_PROPERTY(QString paymentId READ paymentId CONSTANT)
    Q_PROPERTY(QString packLabel READ packLabel CONSTANT)
    Q_PROPERTY(QString amountUsd READ amountUsd CONSTANT)
    Q_PROPERTY(qint64 creditsToAdd READ creditsToAdd CONSTANT)
    Q_PROPERTY(QString currency READ currency CONSTANT)
    Q_PROPERTY(QString status READ status CONSTANT)
    Q_PROPERTY(QString createdAt READ createdAt CONSTANT)
    Q_PROPERTY(QString walletAddress READ walletAddress CONSTANT)
    Q_PROPERTY(QString walletLabel READ walletLabel CONSTANT)
    Q_PROPERTY(QString walletNetwork READ walletNetwork CONSTANT)
    Q_PROPERTY(bool isPending READ isPending CONSTANT)
    Q_PROPERTY(bool isEnded READ isEnded CONSTANT)
    Q_PROPERTY(bool canUploadProof READ canUploadProof CONSTANT)
    // What a history row shows.
    Q_PROPERTY(QString detailLine READ detailLine CONSTANT)
    Q_PROPERTY(QString amountLabel READ amountLabel CONSTANT)
    Q_PROPERTY(QString creditsLabel READ creditsLabel CONSTANT)

public:
    static inline const QString waiting = QStringLiteral("waiting");
    static inline const QString confirming = QStringLiteral("confirming");
    static inline const QString confirmed = QStringLiteral("confirmed");
    static inline const QString failed = QStringLiteral("failed");
    static inline const QString expired = QStringLiteral("expired");

    Payment() = default;

    // Absent or null keys take their defaults. "payment_id" and "amount_usd"
    // may be any JSON value (kept as their text form); "pack_label",
    // "currency", "status" and "created_at" must be texts, "credits_to_add" an
    // integer; "gateway" must be a text and "payment_url" and "confirmed_at"
    // texts or null when present (not kept); "wallet_address", "wallet_label"
    // and "wallet_network" (where a pending payment is paid to) texts or null.
    // Any other type fails the record.
    static std::optional<Payment> fromJson(const QJsonObject &json, QString *error = nullptr);

    QString paymentId() const { return m_paymentId; }
    QString packLabel() const { return m_packLabel; }
    QString amountUsd() const { return m_amountUsd; }
    qint64 creditsToAdd() const { return m_creditsToAdd; }
    QString currency() const { return m_currency; }
    QString status() const { return m_status; }
    QString createdAt() const { return m_createdAt; }
    QString walletAddress() const { return m_walletAddress; }
    QString walletLabel() const { return m_walletLabel; }
    QString walletNetwork() const { return m_walletNetwork; }
    // What the history calls the currency ("USDT (TRC20)"); empty: its id.
    QString currencyName() const { return m_currencyName; }
    Payment withCurrencyName(const QString &name) const;

    // "waiting" or "confirming", exactly (case-sensitive).
    bool isPending() const { return m_status == waiting || m_status == confirming; }
    // Failed or expired (in any case, as the status badge reads it): no
    // credits came of it.
    bool isEnded() const;
    // A proof can be sent for it: pending, and the service named it with a
    // text that can be a path segment (not empty, "." or ".."); an id of
    // another JSON type never goes into a request.
    bool canUploadProof() const;

    // "Crypto · USDT (TRC20) · 2025-03-01": the currency's name (else its id
    // upper-cased) and the first ten characters of the creation time.
    QString detailLine() const;
    QString amountLabel() const { return QLatin1Char('$') + m_amountUsd; }
    // "+" and the credits as streaming time; "No credits" for an ended payment.
    QString creditsLabel() const;

    bool operator==(const Payment &) const = default;

private:
    QString m_paymentId;
    bool m_idIsText = false;
    QString m_packLabel;
    QString m_amountUsd = QStringLiteral("0.00");
    qint64 m_creditsToAdd = 0;
    QString m_currency;
    QString m_status = waiting;
    QString m_createdAt;
    QString m_walletAddress;
    QString m_walletLabel;
    QString m_walletNetwork;
    QString m_currencyName;
};

} // namespace velmora
