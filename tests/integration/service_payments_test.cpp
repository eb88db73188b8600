// Payment creation with an Idempotency-Key (a repeat gets the first answer,
// never a second payment), and confirmation refused for a payment that has
// failed or expired, through the Billing API and the admin command.
#include "admin_commands.h"
#include "billing.h"
#include "database.h"
#include "testkit/service_client.h"
#include "testkit/service_harness.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace velmora::service;
using namespace velmora::service::testkit;

namespace {

// Creates payments over HTTP as a signed-up buyer, then ends or confirms them through the
// service's Billing object or the admin command. Each test starts its own service on a new
// database file, so payment counts and the balance begin at zero. The admin command is given the
// path of that same file, so what it does shows up in the running service. Results are read back
// in two ways: rows are counted directly in the payments table, while the balance and payment
// status come from the HTTP API as the buyer sees them.
const QString createPath = QStringLiteral("/auth/payments/create/");
// The valid order used throughout. Confirming one such payment adds 1200 credits, as
// endedPaymentsCannotBeConfirmed() checks.
const QJsonObject starterInBtc{ { "pack_id", "starter" }, { "currency", "btc" } };

ServiceClient::Headers keyed(const QByteArray &key)
{
    return { { "Idempotency-Key", key } };
}

} // namespace

class ServicePaymentsTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Path of the running test's database, kept so that admin() can name the file the service has
    // open.
    QString m_db;
    std::unique_ptr<ServiceHarness> m_harness;
    std::unique_ptr<ServiceClient> m_client;

    // Valid only between init() and cleanup(), while m_harness holds a service.
    Service &service() { return m_harness->service(); }

    // Counts the rows of all users, so a second user's payment raises it too.
    int paymentCount() { return service().database().scalar(QStringLiteral("SELECT COUNT(*) FROM payments")).toInt(); }

    // Sends no Idempotency-Key, so each call makes a new payment. The status is not checked here:
    // an answer without a payment_id gives an empty string.
    QString createPayment() { return m_client->post(createPath, starterInBtc).object().value("payment_id").toString(); }

    // Runs the command inside this process and returns its exit code: 0 when it was carried out, 1
    // when the payment was refused. err must not be null, and its text is added to what is there,
    // so callers clear it between calls.
    int admin(const QString &action, const QString &id, QString *err)
    {
        QString out;
        QTextStream outStream(&out);
        QTextStream errStream(err);
        const int code = AdminCommands::run(
            { action, QStringLiteral("--payment"), id, QStringLiteral("--db"), m_db }, outStream, errStream);
        errStream.flush();
        return code;
    }

    // Asks as the buyer. An answer without a credits field reads as 0.
    double balance() { return m_client->get(QStringLiteral("/auth/poll/")).object().value("credits").toDouble(); }

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_dir.isValid());
        // The folder is shared by all tests of this object, so a random number in the name keeps
        // one test's payments out of the next.
        m_db = m_dir.filePath(QStringLiteral("case-%1.db").arg(QRandomGenerator::global()->generate()));
        ServiceConfig config = ServiceHarness::testConfig();
        config.dbPath = m_db;
        m_harness = std::make_unique<ServiceHarness>(config);
        QString error;
        QVERIFY2(m_harness->start(&error), qPrintable(error));
        m_client = std::make_unique<ServiceClient>(m_harness->origin());
        // Leaves the client signed in, which the payment requests of the tests build on.
        m_client->signUp(QStringLiteral("buyer@example.com"), QStringLiteral("buyer"));
    }
    void cleanup()
    {
        // The client goes first, while the service it talks to still exists.
        m_client.reset();
        m_harness.reset();
    }

    void repeatedKeyGetsTheFirstAnswer()
    {
        const QByteArray key = "0123456789abcdef0123456789abcdef";
        const HttpReply first = m_client->post(createPath, starterInBtc, keyed(key));
        QCOMPARE(first.status, 201);
        const HttpReply repeat = m_client->post(createPath, starterInBtc, keyed(key));
        QCOMPARE(repeat.status, 201);
        // Comparing the whole body covers the payment_id as well, so the repeat names the first
        // payment and not a new one.
        QCOMPARE(repeat.body, first.body);
        QCOMPARE(repeat.header("Idempotent-Replayed"), QByteArray("true"));
        QCOMPARE(paymentCount(), 1);

        // The same key for another pack is refused; a new key is a new payment.
        const HttpReply other
            = m_client->post(createPath, QJsonObject{ { "pack_id", "pro" }, { "currency", "btc" } }, keyed(key));
        // The key is tied to the request it first came with: the same key with another pack_id
        // gets 422 and adds no row.
        QCOMPARE(other.status, 422);
        QCOMPARE(paymentCount(), 1);
        QCOMPARE(m_client->post(createPath, starterInBtc, keyed("fedcba9876543210fedcba9876543210")).status, 201);
        QCOMPARE(paymentCount(), 2);
        // Without a key every request counts.
        createPayment();
        createPayment();
        QCOMPARE(paymentCount(), 4);

        // Keys belong to their user: another user's same key makes their own payment.
        ServiceClient stranger(m_harness->origin());
        stranger.signUp(QStringLiteral("stranger@example.com"), QStringLiteral("stranger"));
        const HttpReply theirs = stranger.post(createPath, starterInBtc, keyed(key));
        QCOMPARE(theirs.status, 201);
        QVERIFY(theirs.object().value("payment_id") != first.object().value("payment_id"));
        // One payment from the first key, one from the second, two without a key and one from the
        // stranger make five.
        QCOMPARE(paymentCount(), 5);
    }

    void badKeysAndRefusalsAreNotPayments()
    {
        // The key itself is refused here: "short" has only 5 characters, and the next one is
        // longer but contains spaces.
        QCOMPARE(m_client->post(createPath, starterInBtc, keyed("short")).status, 400);
        QCOMPARE(m_client->post(createPath, starterInBtc, keyed("has spaces in it!")).status, 400);
        // A refusal is kept for its key too: the repeat gets the same refusal.
        const QByteArray key = "unknown-pack-key-0001";
        const QJsonObject gold{ { "pack_id", "gold" }, { "currency", "btc" } };
        // This key is well formed, so the 400 comes from the unknown pack. The replay header on
        // the repeat shows that the answer was stored under the key.
        QCOMPARE(m_client->post(createPath, gold, keyed(key)).status, 400);
        const HttpReply repeat = m_client->post(createPath, gold, keyed(key));
        QCOMPARE(repeat.status, 400);
        QCOMPARE(repeat.header("Idempotent-Replayed"), QByteArray("true"));
        QCOMPARE(paymentCount(), 0);
    }

    void endedPaymentsCannotBeConfirmed()
    {
        const QString failed = createPayment();
        const QString expired = createPayment();
        // Done means that the call changed the payment. Both are still pending at this point, so
        // each can be ended once.
        QCOMPARE(service().billing().fail(failed), Billing::Outcome::Done);
        QCOMPARE(service().billing().expire(expired), Billing::Outcome::Done);
        QCOMPARE(service().billing().confirm(failed), Billing::Outcome::Ended);
        QCOMPARE(service().billing().confirm(expired), Billing::Outcome::Ended);
        QCOMPARE(balance(), 0.0);

        QString err;
        // The same refusal through the command line: exit code 1 and a message that tells a failed
        // payment from an expired one.
        QCOMPARE(admin(QStringLiteral("confirm"), failed, &err), 1);
        QVERIFY2(err.contains(QStringLiteral("has failed; it cannot be confirmed")), qPrintable(err));
        err.clear();
        QCOMPARE(admin(QStringLiteral("confirm"), expired, &err), 1);
        QVERIFY2(err.contains(QStringLiteral("has expired; it cannot be confirmed")), qPrintable(err));
        QCOMPARE(balance(), 0.0);
        // The refused confirmations must leave the stored state alone, so the payment still reads
        // as failed.
        QCOMPARE(m_client->get(QStringLiteral("/auth/%1/status/").arg(failed)).object().value("status").toString(),
            QStringLiteral("failed"));

        // A pending one still confirms, once.
        const QString pending = createPayment();
        err.clear();
        QCOMPARE(admin(QStringLiteral("confirm"), pending, &err), 0);
        QCOMPARE(balance(), 1200.0);
        // A second confirmation reports Unchanged instead of Done, and not Ended, which is kept
        // for failed and expired payments.
        QCOMPARE(service().billing().confirm(pending), Billing::Outcome::Unchanged);
    }

    void overduePaymentCannotBeConfirmedByTheAdmin()
    {
        const QString overdue = createPayment();
        // The admin command reads the time from the system clock: make the
        // payment a day and a minute old.
        QSqlQuery q = service().database().query();
        // created_at is in milliseconds, so the shift is (86400 + 60) * 1000 = 86460000. The
        // statement has no WHERE clause, which is enough here because the new database holds just
        // this payment.
        QVERIFY(service().database().run(
            q, QStringLiteral("UPDATE payments SET created_at = created_at - ?"), { qint64(24 * 3600 + 60) * 1000 }));
        QString err;
        // The test only moved the creation time and never called expire(), so the refusal has to
        // follow from the payment's age.
        QCOMPARE(admin(QStringLiteral("confirm"), overdue, &err), 1);
        QVERIFY2(err.contains(QStringLiteral("has expired")), qPrintable(err));
        QCOMPARE(balance(), 0.0);
    }
};

QTEST_GUILESS_MAIN(ServicePaymentsTest)
#include "service_payments_test.moc"
