#pragma once

#include <QString>

namespace velmora::service {

// The service's files hold e-mail addresses, password hashes, tokens' hashes
// and payment proofs: only their owner may read them, wherever they are put
// (a shared temporary folder too).
namespace PrivateFiles {

// Creates `path` and any missing folder above it, each one owner-only
// (0700). Folders that already exist are left as they are: they may be
// shared ones the service was merely pointed into.
bool makeFolder(const QString &path);

// Makes an SQLite database file owner-only (0600) before SQLite opens it:
// creates it empty when missing (SQLite gives its "-wal" and "-shm" files the
// database file's mode), and narrows the mode of an existing one and of its
// "-wal" and "-shm" files.
bool prepareDatabase(const QString &path, QString *error);

} // namespace PrivateFiles

} // namespace velmora::service
