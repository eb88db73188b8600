#pragma once

namespace velmora::service {

class Accounts;
class ApiKeys;
class Authenticator;
class Billing;
class Clock;
class Database;
class IdempotencyStore;
class KeyedQueue;
class Outbox;
class PasswordHasher;
class PasswordReset;
class ProofStore;
class RateLimiter;
class RuntimeSettings;
class Streaming;
class TokenIssuer;
class UsageLog;
struct ServiceConfig;

// What the route handlers work with; owned by Service.
struct ServiceContext {
    const ServiceConfig &config;
    Clock &clock;
    Database &db;
    Accounts &accounts;
    TokenIssuer &tokens;
    ApiKeys &keys;
    Authenticator &auth;
    UsageLog &usage;
    Billing &billing;
    ProofStore &proofs;
    IdempotencyStore &idempotency;
    Streaming &streaming;
    PasswordReset &passwordReset;
    Outbox &outbox;
    RuntimeSettings &settings;
    RateLimiter &loginByEmail;
    RateLimiter &loginByAddress;
    RateLimiter &resetRequests;
    RateLimiter &passwordChanges;
    PasswordHasher &hasher;
    KeyedQueue &attempts; // sign-ins and password changes, one at a time per account
};

} // namespace velmora::service
