#pragma once

#include "api_request.h"
#include "api_response.h"
#include "clock.h"
#include "service_config.h"

#include <QHostAddress>
#include <QObject>

#include <memory>

class QTemporaryDir;

namespace velmora::service {

class Accounts;
class ApiKeys;
class Authenticator;
class Billing;
class Database;
class HttpFrontend;
class IdempotencyStore;
class KeyedQueue;
class Outbox;
class PasswordHasher;
class PasswordReset;
class ProofStore;
class RateLimiter;
class Router;
class RuntimeSettings;
class Streaming;
class TokenIssuer;
class UsageLog;
struct ServiceContext;

// The whole reference service: storage, the account, billing and streaming
// logic, the routes and the HTTP listener. main() and the tests build one.
class Service : public QObject
{
    Q_OBJECT
public:
    explicit Service(ServiceConfig config, QObject *parent = nullptr);
    ~Service() override;

    // Opens the database (creating the schema) and the data folder, and seeds
    // the demo data when the configuration asks for it.
    bool open(QString *error);
    // Serves HTTP on the address (127.0.0.1 in practice); port 0 picks a free one.
    bool listen(const QHostAddress &address, quint16 port, QString *error);
    quint16 port() const;

    // Answers one request (what the HTTP listener calls; tests may call it
    // directly). Calls that hash a password answer later (ApiResponse::later).
    ApiResponse handle(const ApiRequest &request);
    // Open client connections.
    int openConnections() const;

    const ServiceConfig &config() const { return m_config; }
    QString dataDir() const { return m_dataDir; }
    Clock &clock() { return m_clock; }
    Database &database() { return *m_db; }
    Accounts &accounts() { return *m_accounts; }
    Billing &billing() { return *m_billing; }
    Outbox &outbox() { return *m_outbox; }
    RuntimeSettings &settings() { return *m_settings; }
    UsageLog &usage() { return *m_usage; }
    PasswordHasher &passwordHasher() { return *m_hasher; }

private:
    ServiceConfig m_config;
    Clock m_clock;
    QString m_dataDir;
    std::unique_ptr<QTemporaryDir> m_tempDir;
    std::unique_ptr<Database> m_db;
    std::unique_ptr<Accounts> m_accounts;
    std::unique_ptr<TokenIssuer> m_tokens;
    std::unique_ptr<ApiKeys> m_keys;
    std::unique_ptr<Authenticator> m_auth;
    std::unique_ptr<UsageLog> m_usage;
    std::unique_ptr<Billing> m_billing;
    std::unique_ptr<ProofStore> m_proofs;
    std::unique_ptr<IdempotencyStore> m_idempotency;
    std::unique_ptr<Streaming> m_streaming;
    std::unique_ptr<Outbox> m_outbox;
    std::unique_ptr<PasswordReset> m_passwordReset;
    std::unique_ptr<RuntimeSettings> m_settings;
    std::unique_ptr<RateLimiter> m_loginByEmail;
    std::unique_ptr<RateLimiter> m_loginByAddress;
    std::unique_ptr<RateLimiter> m_resetRequests;
    std::unique_ptr<RateLimiter> m_passwordChanges;
    std::unique_ptr<PasswordHasher> m_hasher;
    std::unique_ptr<KeyedQueue> m_attempts;
    std::unique_ptr<ServiceContext> m_context;
    std::unique_ptr<Router> m_router;
    HttpFrontend *m_http = nullptr;
};

} // namespace velmora::service
