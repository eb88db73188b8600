#pragma once

#include <QByteArray>
#include <QString>

namespace velmora::service {

// Keeps payment proof images under <data folder>/proofs. A stored file is
// named from a random id and the image type read from its first bytes; the
// client's file name is never used.
class ProofStore
{
public:
    explicit ProofStore(QString dataDir);

    // "jpg", "png" or "webp" from the image's signature; empty for anything else.
    static QString imageType(const QByteArray &data);

    // Writes the image and returns its file name (relative to the proofs
    // folder), or an empty text when it could not be written.
    QString save(const QByteArray &data, const QString &type);
    QString folder() const;

private:
    QString m_dataDir;
};

} // namespace velmora::service
