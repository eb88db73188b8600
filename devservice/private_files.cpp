/*
 * Creates missing folders and the database file with an owner-only mode from the first moment, and
 * narrows files that were already there.
 */
#include "private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace velmora::service::PrivateFiles {

namespace {

constexpr QFileDevice::Permissions ownerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions ownerOnlyFolder
    = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

} // namespace

bool makeFolder(const QString &path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (QFileInfo(absolute).isDir())
        return true;
    const QString parent = QFileInfo(absolute).absolutePath();
    // The root is its own parent, which ends the recursion.
    if (parent != absolute && !makeFolder(parent))
        return false;
    // Another process may create the folder first; mkdir then fails, but the folder exists, so
    // that counts as success.
    return QDir().mkdir(absolute, ownerOnlyFolder) || QFileInfo(absolute).isDir();
}

bool prepareDatabase(const QString &path, QString *error)
{
    QFile database(path);
    if (!database.exists()) {
        // NewOnly refuses an existing file, so one that appeared since the check is kept and
        // accepted.
        if (!database.open(QIODevice::WriteOnly | QIODevice::NewOnly, ownerOnlyFile) && !database.exists()) {
            *error = QStringLiteral("cannot create the database %1: %2").arg(path, database.errorString());
            return false;
        }
        database.close();
    }
    for (const QString &file : { path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm") }) {
        if (QFile::exists(file) && !QFile::setPermissions(file, ownerOnlyFile)) {
            *error = QStringLiteral("cannot make %1 private").arg(file);
            return false;
        }
    }
    return true;
}

} // namespace velmora::service::PrivateFiles
