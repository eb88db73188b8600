#pragma once

#include <QList>
#include <QString>

namespace velmora::service {

class Database;

// A proof as the service stored it: what the payer typed and where the image is.
struct ProofRecord {
    qint64 id = 0;
    QString txHash;
    QString notes;
    QString fileName; // relative to the proofs folder
    qint64 size = 0;
    qint64 createdAt = 0;
};

// Reads the proofs of a payment, oldest first (for the operator).
class ProofRecords
{
public:
    static QList<ProofRecord> forPayment(Database &db, qint64 paymentRowId);
};

} // namespace velmora::service
