// `velmora-service admin proofs`: a payment's proofs as the operator sees them
// (hash, note, the stored file), found through the same data-folder rule and
// configuration as the service's, with the payer's text kept on one line.
#include "admin_commands.h"
#include "clock.h"
#include "database.h"
#include "testkit/service_client.h"
#include "testkit/service_harness.h"

#include <QFile>
#include <QHttpMultiPart>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace velmora::service;
using namespace velmora::service::testkit;

namespace {

// Runs admin commands inside the test process on a database that a live service has open, so what
// a client sent over HTTP can be compared with what the operator reads. A test calls start(),
// which must come first because it makes the client, then createPayment(), posts proofs built by
// proofForm(), and passes its arguments to admin(), whose exit code and text are checked. m_db
// ties both sides together: init() sets it for each run, the service is configured with it, and
// the commands get it as --db.
const QByteArray kPng = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452") + QByteArray(64, 'p');

// The code starts at -1, a value none of the tests expects, so a run that never set it cannot pass
// for one that ended with 0, 1 or 2.
struct AdminRun {
    int code = -1;
    QString out;
    QString err;
};

AdminRun admin(const QStringList &arguments)
{
    AdminRun run;
    QTextStream out(&run.out);
    QTextStream err(&run.err);
    run.code = AdminCommands::run(arguments, out, err);
    // QTextStream buffers its text. Left to the destructors, the flush would come after the return
    // value is made, and the caller could get strings with their end missing.
    out.flush();
    err.flush();
    return run;
}

// The form has no parent and no pointer to it is kept here, so it belongs to the caller. The image
// part is the same for each proof; only the hash and the note differ.
QHttpMultiPart *proofForm(const QString &txHash, const QString &notes)
{
    auto *form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    // An empty or null string still makes a part, with an empty body. This is how the test sends a
    // proof without a hash.
    for (const auto &[name, value] : { std::pair{ "tx_hash", txHash }, std::pair{ "notes", notes } }) {
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader, QStringLiteral("form-data; name=\"%1\"").arg(name));
        part.setBody(value.toUtf8());
        form->append(part);
    }
    QHttpPart file;
    file.setHeader(QNetworkRequest::ContentDispositionHeader,
        QStringLiteral("form-data; name=\"proof_image\"; filename=\"proof.png\""));
    file.setBody(kPng);
    form->append(file);
    return form;
}

} // namespace

class ServiceProofAdminTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_db;
    std::unique_ptr<ServiceHarness> m_harness;
    std::unique_ptr<ServiceClient> m_client;

    void start(const QString &dataDir)
    {
        ServiceConfig config = ServiceHarness::testConfig();
        config.dbPath = m_db;
        config.dataDir = dataDir;
        // An empty dataDir leaves the service to keep its data beside the database.
        m_harness = std::make_unique<ServiceHarness>(config);
        QString error;
        QVERIFY2(m_harness->start(&error), qPrintable(error));
        m_client = std::make_unique<ServiceClient>(m_harness->origin());
        m_client->signUp(QStringLiteral("payer@example.com"), QStringLiteral("payer"));
    }
    QString createPayment()
    {
        return m_client
            ->post(QStringLiteral("/auth/payments/create/"), QJsonObject{ { "pack_id", "pro" }, { "currency", "btc" } })
            .object()
            .value("payment_id")
            .toString();
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_dir.isValid());
        // m_dir is shared by the whole class, so the random number gives each test and each data
        // row a database folder of its own.
        m_db = m_dir.filePath(QStringLiteral("case-%1/service.db").arg(QRandomGenerator::global()->generate()));
        // Only the folder is made here; the database file itself is left to the service.
        QDir().mkpath(QFileInfo(m_db).absolutePath());
    }
    void cleanup()
    {
        // The client goes first, while the service it talks to is still there.
        m_client.reset();
        m_harness.reset();
    }

    void listsAPaymentsProofs_data()
    {
        QTest::addColumn<bool>("ownDataDir");
        QTest::newRow("data beside the database") << false;
        QTest::newRow("a data folder of its own") << true;
    }
    void listsAPaymentsProofs()
    {
        QFETCH(bool, ownDataDir);
        const QString dataDir = ownDataDir ? QFileInfo(m_db).absolutePath() + QStringLiteral("/elsewhere") : QString();
        start(dataDir);
        const QString id = createPayment();
        // The first proof carries an escape character in the hash and a newline in the note. The
        // second has an empty hash. Together they cover the three text cases checked in the
        // listing below.
        QCOMPARE(m_client
                     ->postMultipart(QStringLiteral("/auth/payments/%1/proof/").arg(id),
                         proofForm(QStringLiteral("0xabc\x1b[2J"), QStringLiteral("sent at noon\nfrom my wallet")))
                     .status,
            201);
        QCOMPARE(m_client
                     ->postMultipart(QStringLiteral("/auth/payments/%1/proof/").arg(id),
                         proofForm(QString(), QStringLiteral("second try")))
                     .status,
            201);

        QStringList arguments{ QStringLiteral("proofs"), QStringLiteral("--payment"), id, QStringLiteral("--db"),
            m_db };
        // These two arguments must stay last: the end of the test cuts them off again by position.
        if (ownDataDir)
            arguments << QStringLiteral("--data-dir") << dataDir;
        const AdminRun run = admin(arguments);
        QCOMPARE(run.code, 0);
        qDebug().noquote() << run.out;
        QVERIFY(run.out.contains(id + QStringLiteral(" (confirming): 2 proofs")));
        // The payer's text stays on its line; an escape sequence is shown, not sent.
        QVERIFY(run.out.contains(QStringLiteral("  hash:  0xabc\\u001b[2J\n")));
        QVERIFY(!run.out.contains(QChar(0x1b)));
        // The newline comes out as a backslash and an n, so a note cannot start a line of its own
        // and pass for part of the listing.
        QVERIFY(run.out.contains(QStringLiteral("  note:  sent at noon\\nfrom my wallet\n")));
        QVERIFY(run.out.contains(QStringLiteral("  hash:  (none)\n")));
        // The running service is asked for its folder, so the same check serves both data rows.
        const QString proofs = QDir(m_harness->service().dataDir()).absoluteFilePath(QStringLiteral("proofs"));
        // The path is matched as text without white space. A temporary folder with a space in its
        // name would give no match and show up as a wrong count of files.
        static const QRegularExpression fileLine(QStringLiteral("  file:  (\\S+)  \\((\\d+) bytes\\)\n"));
        auto match = fileLine.globalMatch(run.out);
        int files = 0;
        while (match.hasNext()) {
            const auto line = match.next();
            // The slash is part of the prefix, so a neighbour such as "proofs-old" would not pass.
            QVERIFY2(line.captured(1).startsWith(proofs + u'/'), qPrintable(line.captured(1)));
            QFile stored(line.captured(1));
            QVERIFY(stored.open(QIODevice::ReadOnly));
            QCOMPARE(stored.readAll(), kPng);
            // The size shown must be that of the image sent: 16 bytes from the hex text and 64 of
            // filling, 80 in all.
            QCOMPARE(line.captured(2).toLongLong(), kPng.size());
            ++files;
        }
        // Without this count a listing with no file lines would pass, because the checks in the
        // loop would not run at all.
        QCOMPARE(files, 2);

        // Told another data folder than the service's, it says the files are not there.
        if (ownDataDir) {
            // Drops --data-dir and its value, which leaves the command to look beside the
            // database.
            arguments.resize(arguments.size() - 2);
            QVERIFY(admin(arguments).out.contains(QStringLiteral("missing: is --data-dir the service's?")));
        }
    }

    void unknownPaymentAndMissingId()
    {
        start(QString());
        const AdminRun unknown = admin({ QStringLiteral("proofs"), QStringLiteral("--payment"),
            QStringLiteral("pay_nope"), QStringLiteral("--db"), m_db });
        // An id the database does not hold gives 1; leaving out --payment, as below, gives 2.
        QCOMPARE(unknown.code, 1);
        QCOMPARE(unknown.err, QStringLiteral("No payment pay_nope.\n"));
        QCOMPARE(admin({ QStringLiteral("proofs"), QStringLiteral("--db"), m_db }).code, 2);
        const AdminRun none = admin(
            { QStringLiteral("proofs"), QStringLiteral("--payment"), createPayment(), QStringLiteral("--db"), m_db });
        QCOMPARE(none.code, 0);
        // A payment without proofs is no error. It is still waiting, while the one with two proofs
        // above is confirming.
        QVERIFY(none.out.contains(QStringLiteral("(waiting): 0 proofs")));
    }

    // The admin reads the service's configuration file: its payment expiry
    // decides which waiting payments the listing shows as expired.
    void readsTheServiceConfiguration()
    {
        start(QString());
        const QString id = createPayment();
        QSqlQuery age = m_harness->service().database().query();
        // Two hours is 7200000 ms, which lies between the 3600 seconds of the file below and the
        // default of 24 hours. The same payment therefore reads as waiting or expired by
        // configuration alone.
        QVERIFY(m_harness->service().database().run(age,
            QStringLiteral("UPDATE payments SET created_at = ? WHERE public_id = ?"),
            { Clock().nowMs() - 2 * 3600 * 1000, id }));

        const QString configFile = m_dir.filePath(QStringLiteral("service.json"));
        QFile file(configFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({"payment_expiry": 3600})");
        // Closing writes out the buffer, so the command finds the whole text when it opens the
        // file.
        file.close();

        AdminRun run = admin({ QStringLiteral("payments"), QStringLiteral("--db"), m_db });
        QVERIFY2(run.out.contains(id + QStringLiteral("  waiting")), qPrintable(run.out)); // 24 hours by default
        run = admin(
            { QStringLiteral("payments"), QStringLiteral("--db"), m_db, QStringLiteral("--config"), configFile });
        QVERIFY2(run.out.contains(id + QStringLiteral("  expired")), qPrintable(run.out));

        // A file the service would refuse is refused here too.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(R"({"payment_expiry": 3600, "typo": 1})");
        file.close();
        run = admin(
            { QStringLiteral("payments"), QStringLiteral("--db"), m_db, QStringLiteral("--config"), configFile });
        // A refused configuration shares the exit code 2 with a missing --payment, and the message
        // has to name the key that was not accepted.
        QCOMPARE(run.code, 2);
        QVERIFY2(run.err.contains(QStringLiteral("typo")), qPrintable(run.err));
    }
};

QTEST_GUILESS_MAIN(ServiceProofAdminTest)
#include "service_proof_admin_test.moc"
