/*
 * Keeps crypto payments in the payments table and moves them through their states. create() stores
 * a waiting payment, addProof() moves it to confirming, and confirm(), fail(), expire() or
 * expireOverdue() end it. The credited flag, not the status text, records whether credits were
 * added, and confirm() sets it in the same transaction that raises the user's balance. Payment
 * records are read back through select(), so a row is turned into a Payment in one place.
 */
#include "billing.h"

#include "clock.h"
#include "crypto.h"
#include "database.h"
#include "service_config.h"

namespace velmora::service {

// These texts are stored in the status column and sent to clients as they are, so changing one
// would leave rows already written with a status the code no longer knows.
const QString Billing::kWaiting = QStringLiteral("waiting");
const QString Billing::kConfirming = QStringLiteral("confirming");
const QString Billing::kConfirmed = QStringLiteral("confirmed");
const QString Billing::kFailed = QStringLiteral("failed");
const QString Billing::kExpired = QStringLiteral("expired");

namespace {
QJsonValue textOrNull(const QString &text)
{
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

// select() reads these by position, from 0 for id to 15 for credited, so a column added or moved
// here needs the same change there.
const QString kColumns = QStringLiteral(
    "id, public_id, user_id, pack_id, pack_label, amount_usd, credits, currency, status, wallet_address, "
    "wallet_label, wallet_network, created_at, updated_at, confirmed_at, credited");
} // namespace

bool Payment::isPending() const
{
    return status == Billing::kWaiting || status == Billing::kConfirming;
}

QJsonObject Payment::toJson() const
{
    return QJsonObject{
        { QStringLiteral("payment_id"), publicId },
        { QStringLiteral("pack_id"), packId },
        { QStringLiteral("pack_label"), packLabel },
        { QStringLiteral("amount_usd"), amountUsd },
        { QStringLiteral("credits_to_add"), credits },
        { QStringLiteral("currency"), currency },
        { QStringLiteral("status"), status },
        { QStringLiteral("gateway"), QStringLiteral("crypto") },
        { QStringLiteral("payment_url"), QJsonValue(QJsonValue::Null) },
        { QStringLiteral("created_at"), Clock::iso(createdAt) },
        { QStringLiteral("confirmed_at"),
            confirmedAt < 0 ? QJsonValue(QJsonValue::Null) : QJsonValue(Clock::iso(confirmedAt)) },
        // Where it is paid to, so that a pending payment's instructions can
        // be shown again from the history.
        { QStringLiteral("wallet_address"), textOrNull(walletAddress) },
        { QStringLiteral("wallet_label"), textOrNull(walletLabel) },
        { QStringLiteral("wallet_network"), textOrNull(walletNetwork) },
    };
}

Billing::Billing(Database &db, Clock &clock, const ServiceConfig &config)
    : m_db(db)
    , m_clock(clock)
    , m_config(config)
{ }

// Pack and wallet details are copied into the record, so a later change of price or wallet in the
// configuration leaves existing payments with the terms they were created under.
Payment Billing::paymentFor(
    qint64 userId, const PackConfig &pack, const CurrencyConfig &currency, const QString &status)
{
    Payment p;
    p.publicId = QStringLiteral("pay_") + Crypto::randomHex(8);
    p.userId = userId;
    p.packId = pack.id;
    p.packLabel = pack.label;
    p.amountUsd = pack.priceUsd;
    p.credits = pack.credits;
    p.currency = currency.id;
    p.status = status;
    p.walletAddress = currency.walletAddress;
    p.walletLabel = currency.walletLabel;
    p.walletNetwork = currency.network;
    return p;
}

std::optional<Payment> Billing::create(qint64 userId, const PackConfig &pack, const CurrencyConfig &currency)
{
    Payment p = paymentFor(userId, pack, currency, kWaiting);
    p.createdAt = p.updatedAt = m_clock.nowMs();
    if (!insert(&p))
        return std::nullopt;
    return p;
}

// The values follow the column list by position. A confirmedAt below 0 is stored as NULL, which
// select() reads back as -1, and rowId is set only once the insert has succeeded.
bool Billing::insert(Payment *p)
{
    QSqlQuery q = m_db.query();
    if (!m_db.run(q,
            QStringLiteral("INSERT INTO payments (public_id, user_id, pack_id, pack_label, amount_usd, credits, "
                           "currency, status, wallet_address, wallet_label, wallet_network, created_at, "
                           "updated_at, confirmed_at, credited) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            { p->publicId, p->userId, p->packId, p->packLabel, p->amountUsd, p->credits, p->currency, p->status,
                p->walletAddress, p->walletLabel, p->walletNetwork, p->createdAt, p->updatedAt,
                p->confirmedAt < 0 ? QVariant() : QVariant(p->confirmedAt), p->credited ? 1 : 0 }))
        return false;
    p->rowId = q.lastInsertId().toLongLong();
    return true;
}

void Billing::expireOverdue()
{
    // With an expiry of 3600 seconds the limit is now - 3,600,000 ms; a payment exactly that old
    // still waits, because the comparison is strict. Confirming payments are left alone, however
    // old they are.
    const qint64 now = m_clock.nowMs();
    QSqlQuery q = m_db.query();
    m_db.run(q, QStringLiteral("UPDATE payments SET status = ?, updated_at = ? WHERE status = ? AND created_at < ?"),
        { kExpired, now, kWaiting, now - m_config.paymentExpirySecs * 1000 });
}

// sqlTail is joined to the statement as it stands, so it must be fixed text with a ? for each
// entry in values. A failed query gives an empty list, which find() and findOwned() report as no
// payment.
QList<Payment> Billing::select(const QString &sqlTail, std::initializer_list<QVariant> values)
{
    QSqlQuery q = m_db.query();
    QList<Payment> payments;
    if (!m_db.run(q, QStringLiteral("SELECT %1 FROM payments ").arg(kColumns) + sqlTail, values))
        return payments;
    while (q.next()) {
        Payment p;
        p.rowId = q.value(0).toLongLong();
        p.publicId = q.value(1).toString();
        p.userId = q.value(2).toLongLong();
        p.packId = q.value(3).toString();
        p.packLabel = q.value(4).toString();
        p.amountUsd = q.value(5).toString();
        p.credits = q.value(6).toLongLong();
        p.currency = q.value(7).toString();
        p.status = q.value(8).toString();
        p.walletAddress = q.value(9).toString();
        p.walletLabel = q.value(10).toString();
        p.walletNetwork = q.value(11).toString();
        p.createdAt = q.value(12).toLongLong();
        p.updatedAt = q.value(13).toLongLong();
        p.confirmedAt = q.value(14).isNull() ? -1 : q.value(14).toLongLong();
        p.credited = q.value(15).toBool();
        payments.append(p);
    }
    return payments;
}

// "status IN (?, ?)" is 1 for a pending payment and 0 for the rest, so DESC puts pending ones
// first. The id breaks ties, so payments created in the same millisecond keep one order from page
// to page. Page 3 with 10 per page starts at offset 20.
Billing::Page Billing::history(qint64 userId, int page, int pageSize)
{
    Page result;
    // Counts the user's whole history, not just this page, so that the caller can work out the
    // number of pages.
    result.count = m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM payments WHERE user_id = ?"), { userId }).toInt();
    // Pending payments come first, so the first page lists every one a client
    // still has to follow (and the payer may still have to act on), however
    // many newer payments have ended since.
    result.results = select(QStringLiteral("WHERE user_id = ? ORDER BY status IN (?, ?) DESC, created_at DESC, id DESC "
                                           "LIMIT ? OFFSET ?"),
        { userId, kWaiting, kConfirming, pageSize, qint64(page - 1) * pageSize });
    return result;
}

QList<Payment> Billing::recent(int limit, const QString &status)
{
    if (status.isEmpty())
        return select(QStringLiteral("ORDER BY id DESC LIMIT ?"), { limit });
    return select(QStringLiteral("WHERE status = ? ORDER BY id DESC LIMIT ?"), { status, limit });
}

std::optional<Payment> Billing::find(const QString &publicId)
{
    const auto found = select(QStringLiteral("WHERE public_id = ?"), { publicId });
    return found.isEmpty() ? std::nullopt : std::optional<Payment>(found.first());
}

// Another user's payment gives none, just as an unknown id does, so a caller cannot tell the two
// apart.
std::optional<Payment> Billing::findOwned(qint64 userId, const QString &publicId)
{
    const auto found = select(QStringLiteral("WHERE public_id = ? AND user_id = ?"), { publicId, userId });
    return found.isEmpty() ? std::nullopt : std::optional<Payment>(found.first());
}

// For a pack of 50 credits the first call flips the flag, adds 50,000 thousandths of a credit and
// returns Done. A second call finds credited set, matches no row, adds nothing and returns
// Unchanged, still filling in the balance.
Billing::Outcome Billing::confirm(const QString &publicId, qint64 *balanceMilli)
{
    // The flag and the balance have to change together: if only the flag were stored, the buyer
    // would have no credits and later calls would not add them.
    Database::Transaction tx(m_db);
    if (!tx.ok())
        return Outcome::Failed;
    const auto payment = find(publicId);
    if (!payment)
        return Outcome::NotFound;
    // A failed or expired payment stays so: its buyer was told no credits come.
    if (!payment->credited && !payment->isPending())
        return Outcome::Ended;
    const qint64 now = m_clock.nowMs();
    QSqlQuery q = m_db.query();
    // The credited flag makes a second confirmation (or a race with another
    // process) a no-op: only the update that flips it adds the credits. The
    // status condition keeps a payment that has just ended from being confirmed.
    if (!m_db.run(q,
            QStringLiteral("UPDATE payments SET status = ?, confirmed_at = ?, updated_at = ?, credited = 1 "
                           "WHERE id = ? AND credited = 0 AND status IN (?, ?)"),
            { kConfirmed, now, now, payment->rowId, kWaiting, kConfirming }))
        return Outcome::Failed;
    const bool flipped = q.numRowsAffected() == 1;
    if (!flipped && !payment->credited)
        return Outcome::Ended;
    if (flipped) {
        QSqlQuery credit = m_db.query();
        if (!m_db.run(credit, QStringLiteral("UPDATE users SET credits_milli = credits_milli + ? WHERE id = ?"),
                { payment->credits * 1000, payment->userId }))
            return Outcome::Failed;
    }
    // Read before the commit and after the addition, so the figure includes credits added by this
    // call.
    if (balanceMilli) {
        *balanceMilli = m_db.scalar(QStringLiteral("SELECT credits_milli FROM users WHERE id = ?"), { payment->userId })
                            .toLongLong();
    }
    if (!tx.commit())
        return Outcome::Failed;
    return flipped ? Outcome::Done : Outcome::Unchanged;
}

// The same status is tested first, so failing a failed payment is Unchanged. A payment that ended
// without credits can still move between failed and expired.
Billing::Outcome Billing::end(const QString &publicId, const QString &status)
{
    const auto payment = find(publicId);
    if (!payment)
        return Outcome::NotFound;
    if (payment->status == status)
        return Outcome::Unchanged;
    if (payment->credited)
        return Outcome::NotAllowed; // its credits were added; it cannot fail any more
    // The credited = 0 condition covers a confirmation that lands after the read above: the update
    // then matches no row and the result is NotAllowed.
    QSqlQuery q = m_db.query();
    if (!m_db.run(q, QStringLiteral("UPDATE payments SET status = ?, updated_at = ? WHERE id = ? AND credited = 0"),
            { status, m_clock.nowMs(), payment->rowId }))
        return Outcome::Failed;
    return q.numRowsAffected() == 1 ? Outcome::Done : Outcome::NotAllowed;
}

Billing::Outcome Billing::fail(const QString &publicId)
{
    return end(publicId, kFailed);
}

Billing::Outcome Billing::expire(const QString &publicId)
{
    return end(publicId, kExpired);
}

int Billing::proofCount(qint64 paymentRowId)
{
    return m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM payment_proofs WHERE payment_id = ?"), { paymentRowId })
        .toInt();
}

bool Billing::addProof(
    qint64 paymentRowId, const QString &txHash, const QString &notes, const QString &fileName, qint64 size)
{
    const qint64 now = m_clock.nowMs();
    QSqlQuery q = m_db.query();
    if (!m_db.run(q,
            QStringLiteral("INSERT INTO payment_proofs (payment_id, tx_hash, notes, file_name, size, created_at) "
                           "VALUES (?, ?, ?, ?, ?, ?)"),
            { paymentRowId, txHash, notes, fileName, size, now }))
        return false;
    // Only a waiting payment moves on. With a second proof the payment is already confirming, so
    // no row matches, but the query still runs and the result is true.
    QSqlQuery status = m_db.query();
    return m_db.run(status,
        QStringLiteral("UPDATE payments SET status = ?, updated_at = ? WHERE id = ? AND status = ?"),
        { kConfirming, now, paymentRowId, kWaiting });
}

} // namespace velmora::service
