#pragma once

#include <QString>

namespace velmora::service {

class Accounts;
class ApiKeys;
class Billing;
class Clock;
class Database;
class UsageLog;
struct ServiceConfig;

// The demo data of --seed-demo: one account (its e-mail and password are
// settings), 30 days of usage (enough for several pages of the usage table and
// of the dashboard's recent activity), three API keys, and payments in every
// status. Seeding again leaves an existing demo account alone.
class DemoSeeder
{
public:
    DemoSeeder(Database &db, Clock &clock, const ServiceConfig &config, Accounts &accounts, Billing &billing,
        UsageLog &usage, ApiKeys &keys);

    bool seed(QString *error);

private:
    void seedUsage(qint64 userId);
    void seedPayments(qint64 userId);
    void seedKeys(qint64 userId);

    Database &m_db;
    Clock &m_clock;
    const ServiceConfig &m_config;
    Accounts &m_accounts;
    Billing &m_billing;
    UsageLog &m_usage;
    ApiKeys &m_keys;
};

} // namespace velmora::service
