/*
 * Keeps one named SQLite connection per Database object, opens it, creates the schema and runs
 * statements on it. The object stores only the path and the connection name; each operation looks
 * the connection up in Qt's registry, so open() has to succeed before any query. Statements with
 * values go through run(), fixed ones through execPlain(), and both log a failure and return
 * false. Transaction groups several statements and rolls them back unless commit() is reached.
 */
#include "database.h"

#include "private_files.h"

#include <QDebug>
#include <QSqlError>
#include <QStringList>

#include <atomic>

namespace velmora::service {

namespace {

// Qt's connection registry spans the whole process, so every object needs a name of its own: the
// first gets velmora-service-0, the next velmora-service-1. The counter is atomic so that objects
// made on different threads cannot draw the same number.
std::atomic<int> connectionCounter{ 0 };

// Stored in the file as user_version. The tables are created with IF NOT EXISTS, which leaves an
// existing table as it is, so raising this number or editing a column below does not alter a
// database that already has the table.
const int kSchemaVersion = 1;

// Amounts of credits are thousandths (see Credits); times are UTC milliseconds.
const char *const kSchema[] = {
    R"(CREATE TABLE IF NOT EXISTS users (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        email TEXT NOT NULL UNIQUE,
        username TEXT NOT NULL UNIQUE COLLATE NOCASE,
        password_hash TEXT NOT NULL,
        credits_milli INTEGER NOT NULL DEFAULT 0 CHECK (credits_milli >= 0),
        plan TEXT NOT NULL DEFAULT 'free',
        is_verified INTEGER NOT NULL DEFAULT 0,
        created_at INTEGER NOT NULL))",
    R"(CREATE TABLE IF NOT EXISTS sessions (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
        refresh_hash BLOB NOT NULL UNIQUE,
        created_at INTEGER NOT NULL,
        expires_at INTEGER NOT NULL,
        revoked_at INTEGER))",
    R"(CREATE TABLE IF NOT EXISTS access_tokens (
        token_hash BLOB PRIMARY KEY,
        session_id INTEGER NOT NULL REFERENCES sessions(id) ON DELETE CASCADE,
        expires_at INTEGER NOT NULL))",
    R"(CREATE TABLE IF NOT EXISTS api_keys (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
        name TEXT NOT NULL,
        prefix TEXT NOT NULL,
        key_hash BLOB NOT NULL UNIQUE,
        created_at INTEGER NOT NULL,
        last_used_at INTEGER,
        revoked_at INTEGER))",
    R"(CREATE TABLE IF NOT EXISTS usage_log (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
        endpoint TEXT NOT NULL,
        model_used TEXT,
        credits_milli INTEGER NOT NULL DEFAULT 0,
        created_at INTEGER NOT NULL))",
    "CREATE INDEX IF NOT EXISTS usage_log_user_time ON usage_log(user_id, created_at)",
    R"(CREATE TABLE IF NOT EXISTS stream_sessions (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
        token_hash BLOB NOT NULL UNIQUE,
        model TEXT NOT NULL,
        created_at INTEGER NOT NULL,
        last_beat_at INTEGER,
        ended_at INTEGER,
        usage_id INTEGER))",
    R"(CREATE TABLE IF NOT EXISTS payments (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        public_id TEXT NOT NULL UNIQUE,
        user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
        pack_id TEXT NOT NULL,
        pack_label TEXT NOT NULL,
        amount_usd TEXT NOT NULL,
        credits INTEGER NOT NULL,
        currency TEXT NOT NULL,
        status TEXT NOT NULL,
        wallet_address TEXT NOT NULL DEFAULT '',
        wallet_label TEXT NOT NULL DEFAULT '',
        wallet_network TEXT NOT NULL DEFAULT '',
        created_at INTEGER NOT NULL,
        updated_at INTEGER NOT NULL,
        confirmed_at INTEGER,
        credited INTEGER NOT NULL DEFAULT 0))",
    "CREATE INDEX IF NOT EXISTS payments_user ON payments(user_id, id)",
    R"(CREATE TABLE IF NOT EXISTS payment_proofs (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        payment_id INTEGER NOT NULL REFERENCES payments(id) ON DELETE CASCADE,
        tx_hash TEXT NOT NULL DEFAULT '',
        notes TEXT NOT NULL DEFAULT '',
        file_name TEXT NOT NULL,
        size INTEGER NOT NULL,
        created_at INTEGER NOT NULL))",
    R"(CREATE TABLE IF NOT EXISTS idempotency (
        user_id INTEGER NOT NULL,
        idem_key TEXT NOT NULL,
        scope TEXT NOT NULL,
        status INTEGER NOT NULL,
        body BLOB NOT NULL,
        created_at INTEGER NOT NULL,
        PRIMARY KEY (user_id, idem_key)))",
    R"(CREATE TABLE IF NOT EXISTS reset_codes (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
        salt BLOB NOT NULL,
        code_hash BLOB NOT NULL,
        created_at INTEGER NOT NULL,
        expires_at INTEGER NOT NULL,
        attempts INTEGER NOT NULL DEFAULT 0,
        used_at INTEGER))",
    R"(CREATE TABLE IF NOT EXISTS outbox (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        recipient TEXT NOT NULL,
        subject TEXT NOT NULL,
        body TEXT NOT NULL,
        created_at INTEGER NOT NULL))",
    R"(CREATE TABLE IF NOT EXISTS settings (
        key TEXT PRIMARY KEY,
        value TEXT NOT NULL))",
    R"(CREATE TABLE IF NOT EXISTS releases (
        platform TEXT PRIMARY KEY,
        version TEXT NOT NULL,
        download_url TEXT NOT NULL,
        release_notes TEXT NOT NULL DEFAULT '',
        mandatory INTEGER NOT NULL DEFAULT 0,
        updated_at INTEGER NOT NULL))",
};

} // namespace

Database::Database(QString path)
    : m_path(std::move(path))
    , m_connectionName(QStringLiteral("velmora-service-%1").arg(connectionCounter.fetch_add(1)))
{ }

Database::~Database()
{
    {
        // The inner block ends the life of this handle before removeDatabase() runs; Qt warns that
        // the connection is still in use if a copy is alive. Passing false keeps the lookup from
        // opening a closed connection.
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

bool Database::open(QString *error)
{
    // Runs before SQLite touches the path, and a failure stops the open. An in-memory database has
    // no file to prepare.
    if (!inMemory() && !PrivateFiles::prepareDatabase(m_path, error))
        return false;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    db.setDatabaseName(m_path);
    // Has to be set before open() to take effect. A statement that meets another connection's lock
    // then waits up to 5 seconds before it fails.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open()) {
        *error = QStringLiteral("cannot open the database %1: %2").arg(m_path, db.lastError().text());
        return false;
    }
    execPlain(QStringLiteral("PRAGMA foreign_keys = ON"));
    if (!inMemory()) {
        // Write-ahead logging lets readers go on while one connection writes. With it, synchronous
        // = NORMAL may lose the latest commits in a power cut but keeps the file consistent.
        execPlain(QStringLiteral("PRAGMA journal_mode = WAL"));
        execPlain(QStringLiteral("PRAGMA synchronous = NORMAL"));
    }
    return createSchema(error);
}

bool Database::isOpen() const
{
    return QSqlDatabase::database(m_connectionName, false).isOpen();
}

bool Database::createSchema(QString *error)
{
    // A new file reports 0 and passes the check; a file with version 2 would be refused while
    // kSchemaVersion is 1, before anything is written to it.
    const int version = scalar(QStringLiteral("PRAGMA user_version")).toInt();
    if (version > kSchemaVersion) {
        *error = QStringLiteral("the database %1 was made by a newer service (schema %2)").arg(m_path).arg(version);
        return false;
    }
    // All tables, indexes and the version number are committed together. An early return below
    // leaves tx to roll back, so a new file never ends up with half a schema.
    Transaction tx(*this);
    if (!tx.ok()) {
        *error = QStringLiteral("cannot write to the database %1").arg(m_path);
        return false;
    }
    for (const char *statement : kSchema) {
        if (!execPlain(QString::fromLatin1(statement))) {
            *error = QStringLiteral("cannot create the schema in %1").arg(m_path);
            return false;
        }
    }
    execPlain(QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion));
    if (!tx.commit()) {
        *error = QStringLiteral("cannot create the schema in %1").arg(m_path);
        return false;
    }
    return true;
}

bool Database::execPlain(const QString &sql)
{
    QSqlQuery q(QSqlDatabase::database(m_connectionName, false));
    if (!q.exec(sql)) {
        qWarning().noquote() << "[Database] statement failed:" << q.lastError().text();
        return false;
    }
    return true;
}

QSqlQuery Database::query()
{
    QSqlQuery q(QSqlDatabase::database(m_connectionName, false));
    // Rows can only be read onwards with next(), which spares Qt from caching them. Set before the
    // statement is executed.
    q.setForwardOnly(true);
    return q;
}

// Binds the values by position, so their order must follow the placeholders in the SQL. The query
// belongs to the caller, who reads the rows from it after a true result.
bool Database::run(QSqlQuery &query, const QString &sql, std::initializer_list<QVariant> values)
{
    if (!query.prepare(sql)) {
        qWarning().noquote() << "[Database] cannot prepare a statement:" << query.lastError().text();
        return false;
    }
    for (const QVariant &value : values) {
        // A null QString would be bound as SQL NULL; an empty text is meant.
        if (value.typeId() == QMetaType::QString && value.toString().isNull())
            query.addBindValue(QString(QLatin1String("")));
        else
            query.addBindValue(value);
    }
    if (!query.exec()) {
        qWarning().noquote() << "[Database] statement failed:" << query.lastError().text();
        return false;
    }
    return true;
}

// An invalid QVariant stands for both a failed statement and an empty result, so toInt() on it
// gives 0 either way. Use run() where the two must be told apart.
QVariant Database::scalar(const QString &sql, std::initializer_list<QVariant> values)
{
    QSqlQuery q = query();
    if (!run(q, sql, values) || !q.next())
        return {};
    return q.value(0);
}

Database::Transaction::Transaction(Database &db)
    : m_db(db)
{
    // IMMEDIATE takes the write lock at once, so waiting for another writer happens here and not
    // halfway through the work. SQLite refuses a BEGIN inside an open transaction; m_active then
    // stays false and this object leaves the outer one alone.
    m_active = m_db.execPlain(QStringLiteral("BEGIN IMMEDIATE"));
}

Database::Transaction::~Transaction()
{
    if (m_active)
        m_db.execPlain(QStringLiteral("ROLLBACK"));
}

bool Database::Transaction::commit()
{
    if (!m_active)
        return false;
    // Cleared before COMMIT so that the destructor does not roll back a second time. A COMMIT that
    // fails can leave the transaction open, which would block the next BEGIN, hence the ROLLBACK
    // here. Calling commit() again returns false.
    m_active = false;
    if (!m_db.execPlain(QStringLiteral("COMMIT"))) {
        m_db.execPlain(QStringLiteral("ROLLBACK"));
        return false;
    }
    return true;
}

} // namespace velmora::service
