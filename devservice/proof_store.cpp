/*
 * Recognises an image by its leading bytes and writes it under a random name in the proofs folder,
 * which is created when a save finds it missing.
 */
#include "proof_store.h"

#include "crypto.h"
#include "private_files.h"

#include <QDebug>
#include <QDir>
#include <QSaveFile>

namespace velmora::service {

ProofStore::ProofStore(QString dataDir)
    : m_dataDir(std::move(dataDir))
{ }

QString ProofStore::imageType(const QByteArray &data)
{
    if (data.startsWith(QByteArray::fromHex("ffd8ff")))
        return QStringLiteral("jpg");
    if (data.startsWith(QByteArray::fromHex("89504e470d0a1a0a")))
        return QStringLiteral("png");
    // Bytes 4 to 7 hold the RIFF size, which varies, so only the tags on both sides are compared.
    if (data.size() >= 12 && data.startsWith("RIFF") && data.mid(8, 4) == "WEBP")
        return QStringLiteral("webp");
    return {};
}

QString ProofStore::folder() const
{
    return QDir(m_dataDir).filePath(QStringLiteral("proofs"));
}

QString ProofStore::save(const QByteArray &data, const QString &type)
{
    QDir dir(folder());
    if (!PrivateFiles::makeFolder(dir.path())) {
        qWarning().noquote() << "[Service] cannot create the proofs folder";
        return {};
    }
    const QString name = Crypto::randomHex(16) + u'.' + type;
    QSaveFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning().noquote() << "[Service] cannot store a payment proof:" << file.errorString();
        return {};
    }
    // The mode is narrowed before any image byte is written.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(data);
    // QSaveFile writes to a temporary file and renames it here; an earlier write error makes
    // commit() fail too, so it is reported at this point.
    if (!file.commit()) {
        qWarning().noquote() << "[Service] cannot store a payment proof:" << file.errorString();
        return {};
    }
    return name;
}

} // namespace velmora::service
