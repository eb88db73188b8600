#pragma once

#include <QString>

namespace velmora::service {

class Accounts;
class Clock;
class Database;
class Outbox;
class TokenIssuer;
struct ServiceConfig;

// Password reset by a six-digit code sent through the outbox. A code is valid
// for a limited time and for a limited number of wrong tries; a new request
// replaces the previous code. Codes are stored salted and hashed.
class PasswordReset
{
public:
    PasswordReset(Database &db, Clock &clock, const ServiceConfig &config, Accounts &accounts, TokenIssuer &tokens,
        Outbox &outbox);

    enum class Requested { Sent, NoAccount, Failed };
    Requested request(const QString &email);

    enum class Verified { Done, NoCode, WrongCode, TooManyAttempts, Failed };
    // Checks a code. Done uses it up and gives the account in *userId; the
    // caller then hashes the new password (off the event loop) and calls complete().
    Verified verify(const QString &email, const QString &code, int *triesLeft, qint64 *userId);
    // Sets the new password hash, ends every session of the account and tells its owner.
    bool complete(qint64 userId, const QString &passwordHash);

private:
    Database &m_db;
    Clock &m_clock;
    const ServiceConfig &m_config;
    Accounts &m_accounts;
    TokenIssuer &m_tokens;
    Outbox &m_outbox;
};

} // namespace velmora::service
