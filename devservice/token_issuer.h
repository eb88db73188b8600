#pragma once

#include <QString>

#include <optional>

namespace velmora::service {

class Clock;
class Database;
struct ServiceConfig;

struct TokenPair {
    QString access;
    QString refresh;
    qint64 sessionId = 0;
};

struct AccessGrant {
    qint64 userId = 0;
    qint64 sessionId = 0;
};

// Sign-in sessions. Each session has one refresh token and any number of
// short-lived access tokens. Tokens are 256 random bits; only their SHA-256
// digests are stored, and a presented token is found by its digest and then
// compared in constant time.
class TokenIssuer
{
public:
    TokenIssuer(Database &db, Clock &clock, const ServiceConfig &config);

    std::optional<TokenPair> openSession(qint64 userId);
    // A new access token for a live refresh token; none when it is unknown,
    // expired or revoked.
    std::optional<QString> refresh(const QString &refreshToken);
    std::optional<AccessGrant> checkAccess(const QString &accessToken);

    // Ends every session of the user but one (0: all of them).
    void revokeSessions(qint64 userId, qint64 keepSessionId = 0);

private:
    std::optional<QString> issueAccess(qint64 sessionId, qint64 sessionExpiresAt);

    Database &m_db;
    Clock &m_clock;
    const ServiceConfig &m_config;
};

} // namespace velmora::service
