#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <initializer_list>

namespace velmora::service {

// One SQLite connection. The serving process and the admin commands may share
// one file, so it runs in WAL mode with a busy time-out. All SQL here is
// parameterised: values are bound, never pasted into the statement text.
class Database
{
public:
    explicit Database(QString path);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // Opens the file (":memory:" for a private in-memory database) and creates
    // the schema when it is missing.
    bool open(QString *error);
    bool isOpen() const;
    QString path() const { return m_path; }
    bool inMemory() const { return m_path == QLatin1String(":memory:"); }

    // Runs one statement with its values bound in order. On failure it logs the
    // driver's message and returns false; the query is left positioned before the
    // first row.
    bool run(QSqlQuery &query, const QString &sql, std::initializer_list<QVariant> values = {});
    QSqlQuery query();
    // The first column of the first row, or an invalid QVariant when there is none.
    QVariant scalar(const QString &sql, std::initializer_list<QVariant> values = {});

    // A write transaction taken at once (BEGIN IMMEDIATE), so two processes never
    // both read a balance and then both write it. Rolls back unless committed.
    class Transaction
    {
    public:
        explicit Transaction(Database &db);
        ~Transaction();
        Transaction(const Transaction &) = delete;
        Transaction &operator=(const Transaction &) = delete;
        bool ok() const { return m_active; }
        bool commit();

    private:
        Database &m_db;
        bool m_active = false;
    };

private:
    bool execPlain(const QString &sql);
    bool createSchema(QString *error);

    QString m_path;
    QString m_connectionName;
};

} // namespace velmora::service
