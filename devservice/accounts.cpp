/*
 * Stores user accounts in the users table and checks what may go into it. A new account passes
 * from registrationErrors through create or createWithHash, where the insert happens, and comes
 * back through byId as the row now stored. Lookups that yield a User share one fetch, whose column
 * list leaves out the password hash, so the hash travels only through its own getter and setter.
 * E-mail addresses are trimmed and lower-cased both before storing and before searching, which
 * keeps the two sides comparable. Balances are integers in milli-credits and are changed in SQL
 * rather than in memory.
 */
#include "accounts.h"

#include "clock.h"
#include "credits.h"
#include "crypto.h"
#include "database.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace velmora::service {

QJsonObject User::toJson() const
{
    return QJsonObject{
        { QStringLiteral("id"), id },
        { QStringLiteral("email"), email },
        { QStringLiteral("username"), username },
        { QStringLiteral("credits"), Credits::toJson(creditsMilli) },
        { QStringLiteral("plan"), plan },
        { QStringLiteral("is_verified"), isVerified },
        { QStringLiteral("created_at"), Clock::iso(createdAt) },
    };
}

Accounts::Accounts(Database &db, Clock &clock)
    : m_db(db)
    , m_clock(clock)
{ }

bool Accounts::isValidEmail(const QString &email)
{
    static const QRegularExpression re(QStringLiteral("^[^@\\s]{1,64}@[^@\\s]+\\.[^@\\s]+$"));
    return email.size() <= 254 && re.match(email).hasMatch() && !email.contains(QStringLiteral(".."));
}

bool Accounts::isValidUsername(const QString &username)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_.-]{3,30}$"));
    return re.match(username).hasMatch();
}

QString Accounts::passwordProblem(const QString &password)
{
    // Length is counted in UTF-16 units, so a character outside the basic plane counts as two.
    if (password.size() < kMinPasswordLength)
        return QStringLiteral("Password must be at least %1 characters.").arg(kMinPasswordLength);
    if (password.size() > kMaxPasswordLength)
        return QStringLiteral("Password must be at most %1 characters.").arg(kMaxPasswordLength);
    return {};
}

// Each field runs through an if/else chain that stops at its first problem, and the database is
// asked only about values whose form is already valid. Different fields are checked independently,
// so one call can report on all three.
QJsonObject Accounts::registrationErrors(
    const QString &email, const QString &username, const QString &password, const QString &password2)
{
    QJsonObject errors;
    auto add = [&](const QString &field, const QString &message) {
        // QJsonObject::value returns a copy, so the extended list has to be inserted again.
        QJsonArray list = errors.value(field).toArray();
        list.append(message);
        errors.insert(field, list);
    };
    const QString normalized = normalizeEmail(email);
    if (normalized.isEmpty())
        add(QStringLiteral("email"), QStringLiteral("Email is required."));
    else if (!isValidEmail(normalized))
        add(QStringLiteral("email"), QStringLiteral("Enter a valid email address."));
    else if (byEmail(normalized))
        add(QStringLiteral("email"), QStringLiteral("An account with this email already exists."));

    const QString name = username.trimmed();
    if (name.isEmpty())
        add(QStringLiteral("username"), QStringLiteral("Username is required."));
    else if (!isValidUsername(name))
        add(QStringLiteral("username"),
            QStringLiteral("Username must be 3 to 30 letters, digits, dots, dashes or underscores."));
    else if (fetch(QStringLiteral("username"), name))
        add(QStringLiteral("username"), QStringLiteral("This username is already taken."));

    // A mismatch is reported only for a password that is otherwise acceptable.
    const QString problem = passwordProblem(password);
    if (!problem.isEmpty())
        add(QStringLiteral("password"), problem);
    else if (password != password2)
        add(QStringLiteral("password"), QStringLiteral("Passwords do not match."));
    return errors;
}

std::optional<User> Accounts::create(const QString &email, const QString &username, const QString &password,
    qint64 creditsMilli, const QString &plan, bool verified)
{
    const QString hash = Crypto::hashPassword(password);
    if (hash.isEmpty())
        return std::nullopt;
    return createWithHash(email, username, hash, creditsMilli, plan, verified);
}

std::optional<User> Accounts::createWithHash(const QString &email, const QString &username, const QString &passwordHash,
    qint64 creditsMilli, const QString &plan, bool verified)
{
    if (passwordHash.isEmpty())
        return std::nullopt;
    QSqlQuery q = m_db.query();
    if (!m_db.run(q,
            QStringLiteral("INSERT INTO users (email, username, password_hash, credits_milli, plan, is_verified, "
                           "created_at) VALUES (?, ?, ?, ?, ?, ?, ?)"),
            { normalizeEmail(email), username.trimmed(), passwordHash, creditsMilli, plan, verified ? 1 : 0,
                m_clock.nowMs() }))
        return std::nullopt;
    // Reads the row back by its new id, so the caller gets the values as the database holds them.
    return byId(q.lastInsertId().toLongLong());
}

std::optional<User> Accounts::fetch(const QString &column, const QVariant &value)
{
    // The column name comes from this file only, never from a request.
    QSqlQuery q = m_db.query();
    // The column is put into the text because a placeholder can bind a value but not a column
    // name. A failed query and a missing row both end as nullopt.
    if (!m_db.run(q,
            QStringLiteral("SELECT id, email, username, credits_milli, plan, is_verified, created_at FROM users "
                           "WHERE %1 = ?")
                .arg(column),
            { value })
        || !q.next())
        return std::nullopt;
    // The indexes follow the order of the SELECT list above; change both together.
    return User{ q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(), q.value(3).toLongLong(),
        q.value(4).toString(), q.value(5).toBool(), q.value(6).toLongLong() };
}

std::optional<User> Accounts::byId(qint64 id)
{
    return fetch(QStringLiteral("id"), id);
}

std::optional<User> Accounts::byEmail(const QString &email)
{
    return fetch(QStringLiteral("email"), normalizeEmail(email));
}

QString Accounts::passwordHash(qint64 userId)
{
    return m_db.scalar(QStringLiteral("SELECT password_hash FROM users WHERE id = ?"), { userId }).toString();
}

bool Accounts::setPasswordHash(qint64 userId, const QString &hash)
{
    if (hash.isEmpty())
        return false;
    QSqlQuery q = m_db.query();
    // An update that matches no row still runs without error, so the row count is what exposes an
    // unknown id.
    return m_db.run(q, QStringLiteral("UPDATE users SET password_hash = ? WHERE id = ?"), { hash, userId })
        && q.numRowsAffected() == 1;
}

// With a balance of 5000, adding -8000 gives MAX(0, -3000) = 0. As the stored result cannot be
// negative, -1 is free to signal failure. The new balance is read inside the same transaction and
// returned only once the commit has succeeded.
qint64 Accounts::addCredits(qint64 userId, qint64 milli)
{
    Database::Transaction tx(m_db);
    QSqlQuery q = m_db.query();
    if (!tx.ok()
        || !m_db.run(q, QStringLiteral("UPDATE users SET credits_milli = MAX(0, credits_milli + ?) WHERE id = ?"),
            { milli, userId })
        || q.numRowsAffected() != 1)
        return -1;
    const qint64 balance
        = m_db.scalar(QStringLiteral("SELECT credits_milli FROM users WHERE id = ?"), { userId }).toLongLong();
    return tx.commit() ? balance : -1;
}

} // namespace velmora::service
