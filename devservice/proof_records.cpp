/*
 * Reads the proof rows of one payment, in ascending id order, into ProofRecord values.
 */
#include "proof_records.h"

#include "database.h"

namespace velmora::service {

QList<ProofRecord> ProofRecords::forPayment(Database &db, qint64 paymentRowId)
{
    QList<ProofRecord> records;
    QSqlQuery q = db.query();
    // A failed query returns the same empty list as a payment without proofs, so callers cannot
    // tell them apart.
    if (!db.run(q,
            QStringLiteral("SELECT id, tx_hash, notes, file_name, size, created_at FROM payment_proofs "
                           "WHERE payment_id = ? ORDER BY id"),
            { paymentRowId }))
        return records;
    while (q.next()) {
        // The column numbers follow the SELECT list above.
        ProofRecord r;
        r.id = q.value(0).toLongLong();
        r.txHash = q.value(1).toString();
        r.notes = q.value(2).toString();
        r.fileName = q.value(3).toString();
        r.size = q.value(4).toLongLong();
        r.createdAt = q.value(5).toLongLong();
        records.append(r);
    }
    return records;
}

} // namespace velmora::service
