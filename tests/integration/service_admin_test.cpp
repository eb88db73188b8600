// Administration and start-up: the admin actions on a database file that a
// running service uses, the demo data, and the real executable serving and
// administered from another process.
#include "admin_commands.h"
#include "testkit/service_client.h"
#include "testkit/service_harness.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace velmora::service;
using namespace velmora::service::testkit;

namespace {

// The outcome of one in-process admin call. The code starts at -1, a value that no test here
// expects, so a run that never set it could not pass for a result.
struct AdminRun {
    int code = -1;
    QString out;
    QString err;
};

// Calls AdminCommands::run inside the test process, with both output streams writing into the
// strings of the returned value. The caller can thus check the exit code, the normal output and
// the error text separately.
AdminRun admin(const QStringList &arguments)
{
    AdminRun run;
    QTextStream out(&run.out);
    QTextStream err(&run.err);
    run.code = AdminCommands::run(arguments, out, err);
    out.flush();
    err.flush();
    return run;
}

} // namespace

// The tests change the database file from the admin side and then ask the serving side over HTTP
// what it sees. What an admin action did is therefore mostly judged by the next reply of the
// service, not by the action's own output.
class ServiceAdminTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // The database path of the current case. startOnFile() puts it into the service's
    // configuration and the admin calls receive it after --db, so both sides work on the same
    // file.
    QString m_db;
    // Declared before m_client: members are destroyed in reverse order, so the client goes before
    // the service it talks to.
    std::unique_ptr<ServiceHarness> m_harness;
    std::unique_ptr<ServiceClient> m_client;

    // Starts a service on m_db and connects a new client to it. A second call within one test is a
    // restart on the same file, which is how the seeding test checks that existing data is kept.
    void startOnFile(bool seedDemo = false)
    {
        ServiceConfig config = ServiceHarness::testConfig();
        config.dbPath = m_db;
        config.seedDemo = seedDemo;
        // seedDemoCreatesTheDemoAccountOnce() logs in with exactly this address and password, so
        // the two places must change together.
        config.demoEmail = QStringLiteral("presenter@example.com");
        config.demoPassword = QStringLiteral("presenter-pass");
        // The old client holds the origin of the old harness, so it is dropped before that harness
        // is replaced.
        m_client.reset();
        // On a restart the new harness is constructed first, and the assignment then destroys the
        // old one. start() comes after that, so the new service is not started while the old
        // harness still exists.
        m_harness = std::make_unique<ServiceHarness>(config);
        QString error;
        QVERIFY2(m_harness->start(&error), qPrintable(error));
        // The origin is read after start() has succeeded, and again for each new harness, so a
        // client never carries over the address of an earlier service.
        m_client = std::make_unique<ServiceClient>(m_harness->origin());
    }

private Q_SLOTS:
    // Qt Test runs this before each test function and before each data row, so every row of a
    // data-driven test gets a database of its own.
    void init()
    {
        QVERIFY(m_dir.isValid());
        // The temporary directory lives as long as the test object and is shared by the cases. A
        // random 32-bit number in the file name keeps one case from opening the data of another.
        m_db = m_dir.filePath(QStringLiteral("case-%1.db").arg(QRandomGenerator::global()->generate()));
    }

    // Also runs after a failed check, so the service is stopped before the next init(). The
    // database files themselves stay until the temporary directory is destroyed.
    void cleanup()
    {
        m_client.reset();
        m_harness.reset();
    }

    // Follows one balance through the admin actions: 0 at sign-up, 9000 after confirming the "pro"
    // pack, still 9000 after confirming it again, and 9012.5 after 12.5 credits are added by hand.
    void paymentActionsReachTheRunningService()
    {
        startOnFile();
        m_client->signUp(QStringLiteral("payer@example.com"), QStringLiteral("payer"));
        const QString id = m_client
                               ->post(QStringLiteral("/auth/payments/create/"),
                                   QJsonObject{ { "pack_id", "pro" }, { "currency", "btc" } })
                               .object()
                               .value("payment_id")
                               .toString();

        // The harness keeps serving from the same file while this runs, so the action has to work
        // next to an open database.
        AdminRun run
            = admin({ QStringLiteral("confirm"), QStringLiteral("--payment"), id, QStringLiteral("--db"), m_db });
        QCOMPARE(run.code, 0);
        QVERIFY2(run.out.contains(QStringLiteral("+9000 credits")), qPrintable(run.out));
        // Asked of the service that was already running before the payment was confirmed: the new
        // balance has to show without a restart.
        QCOMPARE(m_client->get(QStringLiteral("/auth/poll/")).object().value("credits").toDouble(), 9000.0);
        // Twice is once.
        run = admin({ QStringLiteral("confirm"), QStringLiteral("--payment"), id, QStringLiteral("--db"), m_db });
        // Repeating a confirmation is a success with a different message, so a script may run it
        // twice. Trying to fail the confirmed payment below is a refusal with code 1.
        QCOMPARE(run.code, 0);
        QVERIFY(run.out.contains(QStringLiteral("already confirmed")));
        QCOMPARE(m_client->get(QStringLiteral("/auth/poll/")).object().value("credits").toDouble(), 9000.0);
        QCOMPARE(
            admin({ QStringLiteral("fail"), QStringLiteral("--payment"), id, QStringLiteral("--db"), m_db }).code, 1);

        // A second payment is needed because the first is confirmed and can no longer end another
        // way. This one is still waiting, so it may expire.
        const QString other = m_client
                                  ->post(QStringLiteral("/auth/payments/create/"),
                                      QJsonObject{ { "pack_id", "starter" }, { "currency", "btc" } })
                                  .object()
                                  .value("payment_id")
                                  .toString();
        QCOMPARE(
            admin({ QStringLiteral("expire"), QStringLiteral("--payment"), other, QStringLiteral("--db"), m_db }).code,
            0);
        QCOMPARE(m_client->get(QStringLiteral("/auth/%1/status/").arg(other)).object().value("status").toString(),
            QStringLiteral("expired"));
        // The listing has to include payments that have ended: one of the two is confirmed, the
        // other expired.
        run = admin({ QStringLiteral("payments"), QStringLiteral("--db"), m_db });
        QVERIFY(run.out.contains(id) && run.out.contains(other));

        QCOMPARE(admin({ QStringLiteral("add-credits"), QStringLiteral("--email"), QStringLiteral("PAYER@example.com"),
                           QStringLiteral("--credits"), QStringLiteral("12.5"), QStringLiteral("--db"), m_db })
                     .code,
            0);
        QCOMPARE(m_client->get(QStringLiteral("/auth/poll/")).object().value("credits").toDouble(), 9012.5);
    }

    void maintenanceAndReleaseSwitchWithoutARestart()
    {
        startOnFile();
        // The start is given with a +02:00 offset and the end in UTC, so that the reply shows
        // whether both are brought to the same form.
        AdminRun run = admin({ QStringLiteral("maintenance"), QStringLiteral("on"), QStringLiteral("--message"),
            QStringLiteral("Moving house"), QStringLiteral("--title"), QStringLiteral("Scheduled upgrade"),
            QStringLiteral("--retry-after"), QStringLiteral("45"), QStringLiteral("--start"),
            QStringLiteral("2030-05-01T10:00:00+02:00"), QStringLiteral("--end"),
            QStringLiteral("2030-05-01T12:00:00Z"), QStringLiteral("--db"), m_db });
        QCOMPARE(run.code, 0);
        HttpReply reply = m_client->get(QStringLiteral("/health/"));
        // During maintenance the health route answers 503 but still carries a JSON body, from
        // which the checks below read the text and times.
        QCOMPARE(reply.status, 503);
        const QJsonObject o = reply.object();
        // Compared as a JSON value, not through toBool(), so a text "true" or a number 1 would
        // fail.
        QCOMPARE(o.value("maintenance"), QJsonValue(true));
        QCOMPARE(o.value("message").toString(), QStringLiteral("Moving house"));
        QCOMPARE(o.value("title").toString(), QStringLiteral("Scheduled upgrade"));
        QCOMPARE(o.value("retry_after").toInteger(), 45);
        // 10:00 at +02:00 is 08:00 in UTC. The end, already in UTC, comes back unchanged.
        QCOMPARE(o.value("scheduled_start").toString(), QStringLiteral("2030-05-01T08:00:00Z"));
        QCOMPARE(o.value("scheduled_end").toString(), QStringLiteral("2030-05-01T12:00:00Z"));
        QCOMPARE(admin({ QStringLiteral("maintenance"), QStringLiteral("off"), QStringLiteral("--db"), m_db }).code, 0);
        QCOMPARE(m_client->get(QStringLiteral("/health/")).status, 200);

        QCOMPARE(admin({ QStringLiteral("set-version"), QStringLiteral("--platform"), QStringLiteral("macos"),
                           QStringLiteral("--version"), QStringLiteral("1.2.0"), QStringLiteral("--url"),
                           QStringLiteral("https://example.com/dl"), QStringLiteral("--notes"),
                           QStringLiteral("New look"), QStringLiteral("--db"), m_db })
                     .code,
            0);
        const QJsonObject release = m_client->get(QStringLiteral("/app/latest-version/?platform=macos")).object();
        QCOMPARE(release.value("version").toString(), QStringLiteral("1.2.0"));
        QCOMPARE(release.value("release_notes").toString(), QStringLiteral("New look"));

        // The client on Linux asks for "linux": a release of its own.
        QCOMPARE(m_client->get(QStringLiteral("/app/latest-version/?platform=linux")).object().value("version"),
            QJsonValue(QStringLiteral("1.0.5")));
        // Linux still answered 1.0.5 after macOS was set to 1.2.0, so releases are kept per
        // platform. --mandatory is a bare switch: the argument after it is already the next
        // option.
        QCOMPARE(admin({ QStringLiteral("set-version"), QStringLiteral("--platform"), QStringLiteral("linux"),
                           QStringLiteral("--version"), QStringLiteral("1.1.0"), QStringLiteral("--url"),
                           QStringLiteral("https://example.com/linux"), QStringLiteral("--mandatory"),
                           QStringLiteral("--db"), m_db })
                     .code,
            0);
        const QJsonObject forLinux = m_client->get(QStringLiteral("/app/latest-version/?platform=linux")).object();
        QCOMPARE(forLinux.value("version").toString(), QStringLiteral("1.1.0"));
        QCOMPARE(forLinux.value("download_url").toString(), QStringLiteral("https://example.com/linux"));
        QCOMPARE(forLinux.value("mandatory"), QJsonValue(true));
    }

    // Code 2 stands for arguments or a database that cannot be used, code 1 for a well-formed
    // request whose payment does not exist. "FILE" is a placeholder for the path of the case,
    // which is not yet known when the rows are built.
    void adminRefusesWhatItCannotDo_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("code");
        QTest::newRow("no database") << QStringList{ "outbox" } << 2;
        // An SQLite in-memory database belongs to the connection that opened it, so another
        // process could never reach the service's data this way.
        QTest::newRow("in-memory database") << QStringList{ "outbox", "--db", ":memory:" } << 2;
        QTest::newRow("missing file") << QStringList{ "outbox", "--db", "/nonexistent/service.db" } << 2;
        QTest::newRow("unknown action") << QStringList{ "explode", "--db", "FILE" } << 2;
        QTest::newRow("unknown payment") << QStringList{ "confirm", "--payment", "pay_nope", "--db", "FILE" } << 1;
        // The three rows with a refused address differ in their scheme: javascript, http and file.
        // The release test above shows https being accepted.
        QTest::newRow("script url") << QStringList{ "set-version", "--platform", "macos", "--version", "1.2.0", "--url",
            "javascript:alert(1)", "--db", "FILE" }
                                    << 2;
        QTest::newRow("plain http url") << QStringList{ "set-version", "--platform", "linux", "--version", "1.2.0",
            "--url", "http://example.com/dl", "--db", "FILE" }
                                        << 2;
        QTest::newRow("file url") << QStringList{ "set-version", "--platform", "linux", "--version", "1.2.0", "--url",
            "file:///tmp/setup.sh", "--db", "FILE" }
                                  << 2;
        // The address here is a valid https one, so the refusal has to come from the version text.
        QTest::newRow("bad version") << QStringList{ "set-version", "--platform", "macos", "--version", "latest",
            "--url", "https://x.example", "--db", "FILE" }
                                     << 2;
        QTest::newRow("bad window") << QStringList{ "maintenance", "on", "--end", "tomorrow", "--db", "FILE" } << 2;
        QTest::newRow("no credits") << QStringList{ "add-credits", "--email", "a@b.c", "--credits", "lots", "--db",
            "FILE" } << 2;
    }

    void adminRefusesWhatItCannotDo()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, code);
        startOnFile();
        arguments.replaceInStrings(QStringLiteral("FILE"), m_db);
        const AdminRun run = admin(arguments);
        QCOMPARE(run.code, code);
        QVERIFY(!run.err.isEmpty());
        // Looking for a database that is not there must not create one.
        QVERIFY(!QFile::exists(QStringLiteral("/nonexistent/service.db")));
        // A refused action must leave the service as it was. This matters most for the "bad
        // window" row: with its end time rejected, "maintenance on" must not take effect, or this
        // would be 503.
        QCOMPARE(m_client->get(QStringLiteral("/health/")).status, 200);
    }

    // Goes through a whole password reset: the service issues a code, the admin output reveals it,
    // and the same running service accepts it.
    void outboxShowsTheResetCode()
    {
        startOnFile();
        m_client->signUp(QStringLiteral("forgetful@example.com"), QStringLiteral("forgetful"));
        QCOMPARE(m_client
                     ->post(QStringLiteral("/auth/desktop/forgot-password/"),
                         QJsonObject{ { "email", "forgetful@example.com" } })
                     .status,
            200);
        const AdminRun run = admin({ QStringLiteral("outbox"), QStringLiteral("--to"),
            QStringLiteral("forgetful@example.com"), QStringLiteral("--db"), m_db });
        QCOMPARE(run.code, 0);
        // Without a match captured(1) is an empty string, so the length check below also covers a
        // missing or reworded message.
        const QString code = QRegularExpression(QStringLiteral("code is (\\d{6})")).match(run.out).captured(1);
        QCOMPARE(code.size(), 6);
        // Accepting the code proves that the outbox shows the one that was really issued, not just
        // any six digits.
        QCOMPARE(m_client
                     ->post(QStringLiteral("/auth/desktop/verify-otp/"),
                         QJsonObject{ { "email", "forgetful@example.com" }, { "code", code },
                             { "new_password", "remembered!" }, { "confirm_password", "remembered!" } })
                     .status,
            200);
        // The same messages are in outbox.log next to the database.
        QFile log(m_dir.filePath(QStringLiteral("outbox.log")));
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(log.readAll().contains(code.toUtf8()));
    }

    void seedDemoCreatesTheDemoAccountOnce()
    {
        startOnFile(true);
        // The address and password come from startOnFile(). Logging in with them shows that the
        // seeded account uses the configured values.
        const HttpReply login = m_client->post(QStringLiteral("/auth/login/"),
            QJsonObject{ { "email", "presenter@example.com" }, { "password", "presenter-pass" } });
        QCOMPARE(login.status, 200);
        const QJsonObject user = login.object().value("user").toObject();
        QCOMPARE(user.value("credits").toDouble(), 5000.0);
        m_client->setToken(login.object().value("access").toString());

        const QJsonObject firstPage = m_client->get(QStringLiteral("/payments/?page=1&page_size=10")).object();
        // The seed makes 15 payments, as the count further down confirms, so pages of 10 give two
        // pages.
        QCOMPARE(firstPage.value("total_pages").toInt(), 2);
        QSet<QString> statuses;
        // One page holds 10 of the 15 payments, so both are read before the statuses are compared.
        for (int page = 1; page <= 2; ++page) {
            for (const QJsonValue &p : m_client->get(QStringLiteral("/payments/?page=%1&page_size=10").arg(page))
                                           .object()
                                           .value("results")
                                           .toArray())
                statuses.insert(p.toObject().value("status").toString());
        }
        // Sets are compared for equality: each of the five statuses must occur at least once, and
        // no other may appear.
        QCOMPARE(statuses, (QSet<QString>{ "waiting", "confirming", "confirmed", "failed", "expired" }));

        const QJsonObject dashboard
            = m_client->get(QStringLiteral("/auth/dashboard/?days=30&activity_page=1&activity_page_size=8")).object();
        QVERIFY(dashboard.value("total_credits_used").toDouble() > 0);
        QVERIFY(dashboard.value("activity_total_pages").toInt() > 1);
        // Remembered to compare with the list after the restart; a second seeding would make it
        // longer.
        const int usage = int(m_client->get(QStringLiteral("/auth/usage/")).array().size());

        // Starting again with --seed-demo keeps what is there.
        startOnFile(true);
        // startOnFile() made a new client without a token, so the test has to log in again before
        // it can read the account's data.
        m_client->setToken(
            m_client
                ->post(QStringLiteral("/auth/login/"),
                    QJsonObject{ { "email", "presenter@example.com" }, { "password", "presenter-pass" } })
                .object()
                .value("access")
                .toString());
        QCOMPARE(m_client->get(QStringLiteral("/payments/")).object().value("count").toInt(), 15);
        QCOMPARE(int(m_client->get(QStringLiteral("/auth/usage/")).array().size()), usage);
    }

    // Covers what the in-process harness cannot: command line, environment, console output,
    // shutdown on request, and an administration run in a process of its own.
    void executableServesAndIsAdministeredFromAnotherProcess()
    {
        QProcess server;
        server.setProgram(QStringLiteral(VELMORA_SERVICE_BINARY));
        // Port 0 lets the system choose a free port, so runs side by side do not collide. The port
        // actually taken is known only from the line the service prints.
        server.setArguments({ QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--db"), m_db,
            QStringLiteral("--seed-demo") });
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Added to a copy of the system environment, so that the process keeps the other variables
        // it may need to start. The password is distinctive enough to be searched for in the
        // console output later.
        env.insert(QStringLiteral("VELMORA_DEMO_PASSWORD"), QStringLiteral("from-the-environment"));
        server.setProcessEnvironment(env);
        server.start();
        QVERIFY(server.waitForStarted());
        QByteArray banner;
        QRegularExpressionMatch match;
        const QRegularExpression portPattern(QStringLiteral("listening on http://127\\.0\\.0\\.1:(\\d+)/api/v1"));
        // Waits for at most 100 rounds of up to 100 ms, about ten seconds. The output is collected
        // across rounds because the line may arrive in pieces.
        for (int i = 0; i < 100 && !match.hasMatch(); ++i) {
            server.waitForReadyRead(100);
            banner += server.readAllStandardOutput();
            match = portPattern.match(QString::fromUtf8(banner));
        }
        QVERIFY2(match.hasMatch(), banner.constData());
        // The client is given scheme, host and port without the /api/v1 part, just as with the
        // harness origin.
        ServiceClient client(QUrl(QStringLiteral("http://127.0.0.1:") + match.captured(1)));
        QCOMPARE(client.get(QStringLiteral("/health/")).status, 200);
        // No address was configured for this process, so this is the built-in demo address,
        // together with the password taken from the environment.
        QCOMPARE(client
                     .post(QStringLiteral("/auth/login/"),
                         QJsonObject{ { "email", "demo@velmora.local" }, { "password", "from-the-environment" } })
                     .status,
            200);

        QProcess adminProcess;
        adminProcess.start(QStringLiteral(VELMORA_SERVICE_BINARY),
            { QStringLiteral("admin"), QStringLiteral("maintenance"), QStringLiteral("on"), QStringLiteral("--db"),
                m_db });
        // The same QProcess object is started again below, which requires that the first run has
        // finished.
        QVERIFY(adminProcess.waitForFinished(20000));
        QCOMPARE(adminProcess.exitCode(), 0);
        QCOMPARE(client.get(QStringLiteral("/health/")).status, 503);
        adminProcess.start(QStringLiteral(VELMORA_SERVICE_BINARY),
            { QStringLiteral("admin"), QStringLiteral("maintenance"), QStringLiteral("off"), QStringLiteral("--db"),
                m_db });
        QVERIFY(adminProcess.waitForFinished(20000));
        QCOMPARE(client.get(QStringLiteral("/health/")).status, 200);

        // On Unix this sends SIGTERM. Left unhandled, the signal would end the process as a crash,
        // so a normal exit with code 0 shows that the service shuts itself down.
        server.terminate();
        QVERIFY(server.waitForFinished(10000));
        QCOMPARE(server.exitStatus(), QProcess::NormalExit);
        QCOMPARE(server.exitCode(), 0);
        // Nothing secret on its console: no password, no token.
        const QByteArray console = banner + server.readAllStandardOutput() + server.readAllStandardError();
        // The text searched includes the banner, since output read earlier is not returned a
        // second time.
        QVERIFY(!console.contains("from-the-environment"));
        // Proves that requests were really logged to the captured console; otherwise the check
        // above would also pass on empty output.
        QVERIFY(console.contains("[Service] POST /api/v1/auth/login/ -> 200"));
    }
};

// Runs on QCoreApplication, so no display is needed. The include after it brings in the moc
// output, necessary because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(ServiceAdminTest)
#include "service_admin_test.moc"
