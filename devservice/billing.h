#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace velmora::service {

class Clock;
class Database;
struct CurrencyConfig;
struct PackConfig;
struct ServiceConfig;

struct Payment {
    qint64 rowId = 0;
    QString publicId; // "pay_" and 16 hex digits
    qint64 userId = 0;
    QString packId;
    QString packLabel;
    QString amountUsd;
    qint64 credits = 0;
    QString currency;
    QString status;
    QString walletAddress;
    QString walletLabel;
    QString walletNetwork;
    qint64 createdAt = 0;
    qint64 updatedAt = 0;
    qint64 confirmedAt = -1;
    bool credited = false;

    bool isPending() const;
    // The history form: {payment_id, pack_id, pack_label, amount_usd,
    // credits_to_add, currency, status, gateway, payment_url, created_at,
    // confirmed_at, wallet_address, wallet_label, wallet_network}.
    QJsonObject toJson() const;
};

// Crypto payments for credit packs. A payment is created "waiting", becomes
// "confirming" once a proof is sent, and ends "confirmed", "failed" or
// "expired". Confirming adds the pack's credits exactly once.
class Billing
{
public:
    static const QString kWaiting, kConfirming, kConfirmed, kFailed, kExpired;

    Billing(Database &db, Clock &clock, const ServiceConfig &config);

    std::optional<Payment> create(qint64 userId, const PackConfig &pack, const CurrencyConfig &currency);
    // A payment record for a pack in a currency (not stored; times left to the caller).
    static Payment paymentFor(
        qint64 userId, const PackConfig &pack, const CurrencyConfig &currency, const QString &status);

    // Waiting payments older than the configured expiry become "expired".
    void expireOverdue();

    struct Page {
        QList<Payment> results;
        int count = 0;
    };
    // Page from 1: the pending payments first, each part newest first.
    Page history(qint64 userId, int page, int pageSize);
    QList<Payment> recent(int limit, const QString &status = {}); // every user's (admin)

    std::optional<Payment> find(const QString &publicId);
    std::optional<Payment> findOwned(qint64 userId, const QString &publicId);

    // Ended: the payment failed or expired, so it cannot be confirmed.
    enum class Outcome { Done, Unchanged, NotFound, NotAllowed, Ended, Failed };
    // Confirms and credits the owner once; *balanceMilli gets the owner's balance.
    // Only a pending payment ("waiting" or "confirming") can be confirmed.
    Outcome confirm(const QString &publicId, qint64 *balanceMilli = nullptr);
    Outcome fail(const QString &publicId);
    Outcome expire(const QString &publicId);

    // Proofs: a "waiting" payment moves to "confirming" with its first proof.
    int proofCount(qint64 paymentRowId);
    bool addProof(
        qint64 paymentRowId, const QString &txHash, const QString &notes, const QString &fileName, qint64 size);

    // Inserts a payment as it is, for the demo data.
    bool insert(Payment *payment);

private:
    Outcome end(const QString &publicId, const QString &status);
    QList<Payment> select(const QString &sqlTail, std::initializer_list<QVariant> values);

    Database &m_db;
    Clock &m_clock;
    const ServiceConfig &m_config;
};

} // namespace velmora::service
