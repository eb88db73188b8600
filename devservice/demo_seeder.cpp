/*
 * Creates one demo account and fills it with backdated history. seed() checks the settings, finds
 * a free user name, creates the account and hands the new user id to three private steps that
 * write usage, payments and keys. They all place their records at offsets from the shared clock
 * and keep them from lying in the future. An account already present under the configured address
 * ends the run early with success, before anything is written.
 */
#include "demo_seeder.h"

#include "accounts.h"
#include "api_keys.h"
#include "billing.h"
#include "clock.h"
#include "crypto.h"
#include "database.h"
#include "service_config.h"
#include "streaming.h"
#include "usage_log.h"

#include <QDateTime>
#include <QDebug>
#include <QRandomGenerator>
#include <QTimeZone>

#include <algorithm>

namespace velmora::service {

namespace {
// The LL suffix keeps the arithmetic in 64 bits: 31 days are 2,678,400,000 ms, more than a 32-bit
// int can hold.
const qint64 kHourMs = 3600LL * 1000;
const qint64 kDayMs = 24 * kHourMs;
} // namespace

DemoSeeder::DemoSeeder(Database &db, Clock &clock, const ServiceConfig &config, Accounts &accounts, Billing &billing,
    UsageLog &usage, ApiKeys &keys)
    : m_db(db)
    , m_clock(clock)
    , m_config(config)
    , m_accounts(accounts)
    , m_billing(billing)
    , m_usage(usage)
    , m_keys(keys)
{ }

bool DemoSeeder::seed(QString *error)
{
    // Normalised first, so that the lookup, the validity check and the new account all use the
    // same spelling.
    const QString email = Accounts::normalizeEmail(m_config.demoEmail);
    if (m_accounts.byEmail(email)) {
        qInfo().noquote() << "[Service] demo account already present:" << email;
        return true;
    }
    if (!Accounts::isValidEmail(email) || !Accounts::passwordProblem(m_config.demoPassword).isEmpty()) {
        *error = QStringLiteral("the demo account needs a valid e-mail and a password of at least %1 characters")
                     .arg(Accounts::kMinPasswordLength);
        return false;
    }
    // Takes the first free name: demo, then demo2, demo3 and so on. SELECT 1 yields a valid
    // QVariant when a row has that name, so the loop ends at the first name without one.
    QString username = QStringLiteral("demo");
    for (int i = 2; m_db.scalar(QStringLiteral("SELECT 1 FROM users WHERE username = ?"), { username }).isValid(); ++i)
        username = QStringLiteral("demo%1").arg(i);

    const auto user = m_accounts.create(
        email, username, m_config.demoPassword, m_config.demoCreditsMilli, QStringLiteral("pro"), true);
    if (!user) {
        *error = QStringLiteral("cannot create the demo account");
        return false;
    }
    // The account looks a month old, like its history.
    QSqlQuery q = m_db.query();
    // create() is given no date, so the age is written afterwards. 31 days lies before all the
    // seeded history: usage reaches back less than 30 days, payments 28.
    m_db.run(
        q, QStringLiteral("UPDATE users SET created_at = ? WHERE id = ?"), { m_clock.nowMs() - 31 * kDayMs, user->id });
    seedUsage(user->id);
    seedPayments(user->id);
    seedKeys(user->id);
    qInfo().noquote() << "[Service] demo account created:" << email;
    return true;
}

void DemoSeeder::seedUsage(qint64 userId)
{
    // A fixed seed: every demo database looks the same.
    QRandomGenerator random(20250305);
    const QDate today = m_clock.now().date();
    const qint64 now = m_clock.nowMs();
    // Three to seven streams a day: some 150 records over the month, so the
    // usage table pages through eight or more pages of 20 (its chip row
    // windowed) and the dashboard's activity through many pages of 8.
    for (int back = 29; back >= 0; --back) {
        // Days begin at midnight UTC. With back running from 29 down to 0, the loop covers 30 days
        // and ends with today.
        const qint64 dayStart = QDateTime(today.addDays(-back), QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch();
        const int sessions = int(random.bounded(3, 8));
        for (int s = 0; s < sessions; ++s) {
            // An hour from 8 to 22 plus up to 3599 seconds gives a time from 08:00:00 to 22:59:59.
            // Each time is drawn on its own, so the records of a day are not inserted in time
            // order.
            const qint64 at = dayStart + qint64(random.bounded(8, 23)) * kHourMs + random.bounded(3600) * 1000LL;
            if (at > now)
                continue;
            // The upper bound is exclusive, so 30 to 299 seconds. At 2 credits per second, a
            // stream of 60 seconds is recorded as 60 * 2 * 1000 = 120000.
            const qint64 seconds = random.bounded(30, 300);
            m_usage.record(userId, Streaming::kUsageEndpoint, m_config.defaultModel,
                seconds * m_config.creditsPerSecond * 1000, at);
        }
        // On average one draw in five is zero, so about six of the 30 days get this record, at
        // noon.
        if (random.bounded(5) == 0) {
            const qint64 at = dayStart + 12 * kHourMs;
            if (at <= now)
                m_usage.record(userId, QStringLiteral("queue_image"), QString(), 4000, at);
        }
        if (random.bounded(8) == 0) {
            const qint64 at = dayStart + 15 * kHourMs;
            if (at <= now)
                m_usage.record(userId, QStringLiteral("queue_video"), QString(), 30000, at);
        }
    }
}

void DemoSeeder::seedKeys(qint64 userId)
{
    struct Plan {
        const char *name;
        qint64 ageMs;
        qint64 lastUsedAgoMs; // -1: never used
    };
    // Oldest first, so the list (newest first) shows them in reverse.
    const Plan plans[] = {
        { "Production server", 24 * kDayMs, 2 * kHourMs },
        { "CI pipeline", 12 * kDayMs, 3 * kDayMs },
        { "Laptop testing", 2 * kDayMs, -1 },
    };
    const qint64 now = m_clock.nowMs();
    for (const Plan &plan : plans) {
        // The full keys are dropped: nobody can use the demo's keys.
        const auto created = m_keys.create(userId, QString::fromLatin1(plan.name));
        if (!created)
            continue;
        QSqlQuery q = m_db.query();
        // The key has only just been created, so its times are set here. An empty QVariant is
        // bound as NULL and leaves the laptop key without a last use; the production key gets now
        // minus 24 days and now minus 2 hours.
        m_db.run(q, QStringLiteral("UPDATE api_keys SET created_at = ?, last_used_at = ? WHERE id = ?"),
            { now - plan.ageMs, plan.lastUsedAgoMs < 0 ? QVariant() : QVariant(now - plan.lastUsedAgoMs),
                created->key.id });
    }
}

void DemoSeeder::seedPayments(qint64 userId)
{
    // An empty list would make the modulo below divide by zero, so the account then goes without
    // payments.
    if (m_config.packs.isEmpty() || m_config.currencies.isEmpty())
        return;
    struct Plan {
        const QString &status;
        qint64 ageMs;
    };
    // Oldest first; the pending ones are recent enough not to expire.
    const Plan plans[] = {
        { Billing::kConfirmed, 28 * kDayMs },
        { Billing::kExpired, 26 * kDayMs },
        { Billing::kConfirmed, 24 * kDayMs },
        { Billing::kFailed, 21 * kDayMs },
        { Billing::kConfirmed, 18 * kDayMs },
        { Billing::kExpired, 15 * kDayMs },
        { Billing::kConfirmed, 12 * kDayMs },
        { Billing::kFailed, 9 * kDayMs },
        { Billing::kConfirmed, 6 * kDayMs },
        { Billing::kConfirming, 3 * kDayMs },
        { Billing::kConfirming, 2 * kDayMs },
        { Billing::kWaiting, 5 * kHourMs },
        { Billing::kConfirming, 3 * kHourMs },
        { Billing::kWaiting, 2 * kHourMs },
        { Billing::kWaiting, kHourMs / 2 },
    };
    const qint64 now = m_clock.nowMs();
    int index = 0;
    for (const Plan &plan : plans) {
        // The two lists are cycled independently. With 3 packs and 2 currencies, the fourth
        // payment (index 3) takes pack 0 and currency 1.
        const PackConfig &pack = m_config.packs.at(index % m_config.packs.size());
        const CurrencyConfig &currency = m_config.currencies.at(index % m_config.currencies.size());
        ++index;
        Payment p = Billing::paymentFor(userId, pack, currency, plan.status);
        p.createdAt = now - plan.ageMs;
        // Capped at the present: the payment created 30 minutes ago would otherwise carry a change
        // 30 minutes ahead.
        p.updatedAt = std::min(now, p.createdAt + kHourMs);
        // Confirmed payments count as credited already: the demo balance is set on its own.
        p.credited = plan.status == Billing::kConfirmed;
        p.confirmedAt = p.credited ? p.updatedAt : -1;
        m_billing.insert(&p);
    }
}

} // namespace velmora::service
