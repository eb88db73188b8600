#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace velmora::service {

class Clock;
class Database;

struct User {
    qint64 id = 0;
    QString email;
    QString username;
    qint64 creditsMilli = 0;
    QString plan;
    bool isVerified = false;
    qint64 createdAt = 0;

    // {id, email, username, credits, plan, is_verified, created_at}
    QJsonObject toJson() const;
};

// User accounts: registration rules, password hashes (Argon2id), balances.
class Accounts
{
public:
    static constexpr int kMinPasswordLength = 8;
    static constexpr int kMaxPasswordLength = 1024;

    Accounts(Database &db, Clock &clock);

    static QString normalizeEmail(const QString &email) { return email.trimmed().toLower(); }
    static bool isValidEmail(const QString &email);
    static bool isValidUsername(const QString &username);
    // Empty when the password is acceptable, else the reason.
    static QString passwordProblem(const QString &password);

    // Validation errors of a registration, keyed by field ("email", "username",
    // "password"), each a list of messages; empty when it may go ahead.
    QJsonObject registrationErrors(
        const QString &email, const QString &username, const QString &password, const QString &password2);
    // Creates the account (the caller has checked registrationErrors), hashing
    // the password on this thread: for start-up work such as the demo seeding.
    std::optional<User> create(const QString &email, const QString &username, const QString &password,
        qint64 creditsMilli, const QString &plan = QStringLiteral("free"), bool verified = false);
    // The same with a hash made beforehand (requests hash on PasswordHasher's workers).
    std::optional<User> createWithHash(const QString &email, const QString &username, const QString &passwordHash,
        qint64 creditsMilli, const QString &plan = QStringLiteral("free"), bool verified = false);

    std::optional<User> byId(qint64 id);
    std::optional<User> byEmail(const QString &email);

    // The stored Argon2id hash (empty for no such account), to check off the event loop.
    QString passwordHash(qint64 userId);
    bool setPasswordHash(qint64 userId, const QString &hash);
    // Adds (or, negative, removes down to zero) credits; returns the new balance or -1.
    qint64 addCredits(qint64 userId, qint64 milli);

private:
    std::optional<User> fetch(const QString &column, const QVariant &value);

    Database &m_db;
    Clock &m_clock;
};

} // namespace velmora::service
