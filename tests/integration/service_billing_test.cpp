// Billing over HTTP: packs and currencies, creating payments, the history
// pages, the status lifecycle with its one-time credit, and proof uploads.
#include "billing.h"
#include "database.h"
#include "testkit/service_client.h"
#include "testkit/service_harness.h"

#include <QDir>
#include <QHttpMultiPart>
#include <QRegularExpression>
#include <QtTest>

#include <memory>

using namespace velmora::service;
using namespace velmora::service::testkit;

namespace {

// 16 bytes of header and 64 filler bytes, 80 in all, which is not a complete picture. Uploads of
// it are expected to succeed, so the tests rely on the service judging an image by how it begins.
const QByteArray kPng = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452") + QByteArray(64, 'p');

// Builds the upload form and returns it without a parent; the tests pass it straight on to an
// upload call. A null image leaves the file part out, while an empty but non-null one sends a part
// without content.
QHttpMultiPart *proofForm(const QByteArray &image, const QString &txHash = {}, const QString &notes = {},
    const QString &fileName = QStringLiteral("receipt.png"))
{
    auto *form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    auto text = [form](const char *name, const QString &value) {
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
            QStringLiteral("form-data; name=\"%1\"").arg(QLatin1String(name)));
        part.setBody(value.toUtf8());
        form->append(part);
    };
    // Empty texts are left out altogether, so most uploads here also show that the hash and the
    // notes are optional.
    if (!txHash.isEmpty())
        text("tx_hash", txHash);
    if (!notes.isEmpty())
        text("notes", notes);
    // isNull(), not isEmpty(): the "empty image" row needs a file part that has no bytes in it.
    if (!image.isNull()) {
        QHttpPart file;
        // The file name goes in as given, so a test can send one that contains path separators.
        file.setHeader(QNetworkRequest::ContentDispositionHeader,
            QStringLiteral("form-data; name=\"proof_image\"; filename=\"%1\"").arg(fileName));
        // Deliberately says nothing about the kind of image. Together with the default name
        // receipt.png on the JPEG and WebP rows, it means the service has to look at the bytes.
        file.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/octet-stream"));
        file.setBody(image);
        form->append(file);
    }
    return form;
}

} // namespace

// The tests mix two ways in: requests over HTTP, as a client would make them, and direct calls to
// the service object in the same process for what a client cannot do, such as confirming a payment
// or moving the clock.
class ServiceBillingTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<ServiceHarness> m_harness;
    // Declared after the harness and therefore destroyed before it.
    std::unique_ptr<ServiceClient> m_client;
    // Kept for its refresh token, which is needed once a test has moved the clock ahead by a day.
    ServiceClient::Account m_account;

    // Valid between init() and cleanup(), while the harness exists.
    Service &service() { return m_harness->service(); }

    // Creates a payment through the API and returns its id. A refused request gives an empty
    // string, because the status is not checked here; tests about the reply itself post directly.
    QString createPayment(
        const QString &pack = QStringLiteral("creator"), const QString &currency = QStringLiteral("usdttrc20"))
    {
        const HttpReply reply = m_client->post(
            QStringLiteral("/auth/payments/create/"), QJsonObject{ { "pack_id", pack }, { "currency", currency } });
        return reply.object().value("payment_id").toString();
    }

    // Returns just the body of the status reply. Tests that expect an error such as 404 call the
    // route themselves.
    QJsonObject status(const QString &paymentId)
    {
        return m_client->get(QStringLiteral("/auth/%1/status/").arg(paymentId)).object();
    }

    // Like the client: a fresh Idempotency-Key per call unless one is given ("-" for none).
    HttpReply uploadProof(const QString &paymentId, QHttpMultiPart *form, QByteArray key = {})
    {
        // An empty key means "make one up", which is why "-" is needed to send none. The generated
        // key is a random 64-bit number as 16 hex digits plus "-proof", 22 characters, so separate
        // uploads do not count as repeats of each other.
        if (key.isEmpty())
            key = QByteArray::number(QRandomGenerator::global()->generate64(), 16).rightJustified(16, '0') + "-proof";
        else if (key == "-")
            key.clear();
        ServiceClient::Headers headers;
        if (!key.isEmpty())
            headers.append({ "Idempotency-Key", key });
        return m_client->postMultipart(QStringLiteral("/auth/payments/%1/proof/").arg(paymentId), form, headers);
    }

    // Counts the files on disk, independent of what the database says. A folder that does not
    // exist yet lists as empty and gives 0.
    int storedProofFiles()
    {
        return int(QDir(service().dataDir() + QStringLiteral("/proofs")).entryList(QDir::Files).size());
    }

private Q_SLOTS:
    void init()
    {
        ServiceConfig config = ServiceHarness::testConfig();
        // Gives one currency a wallet address, so that a payment with an address and one without,
        // such as btc, can be compared. This has to happen before the harness is built from the
        // configuration.
        for (CurrencyConfig &c : config.currencies) {
            if (c.id == QLatin1String("usdttrc20"))
                c.walletAddress = QStringLiteral("TWalletForTests000000000000000000");
        }
        m_harness = std::make_unique<ServiceHarness>(config);
        QString error;
        QVERIFY2(m_harness->start(&error), qPrintable(error));
        m_client = std::make_unique<ServiceClient>(m_harness->origin());
        // Signing up also leaves the client signed in, so tests can create payments at once and
        // must clear the token where they want an anonymous call.
        m_account = m_client->signUp(QStringLiteral("buyer@example.com"), QStringLiteral("buyer"));
    }

    // Runs after every test and every data row, passed or failed. The client goes first because it
    // talks to the harness.
    void cleanup()
    {
        m_client.reset();
        m_harness.reset();
    }

    void packsAreABareCall()
    {
        // Clears the token from init() to show that the packs can be read without an account.
        m_client->setToken({});
        const HttpReply reply = m_client->get(QStringLiteral("/auth/packs/"));
        QCOMPARE(reply.status, 200);
        const QJsonArray packs = reply.array();
        QCOMPARE(packs.size(), 4);
        int popular = 0;
        for (const QJsonValue &v : packs) {
            const QJsonObject p = v.toObject();
            QVERIFY(p.value("id").isString());
            QVERIFY(p.value("label").isString());
            // toInteger() gives 0 for a number with a fraction, so 12.5 would fail this comparison
            // and a whole number passes.
            QVERIFY(p.value("credits").isDouble() && p.value("credits").toDouble() == p.value("credits").toInteger());
            QVERIFY(p.value("price_usd").isString()); // "29.99", cents kept
            QVERIFY(p.value("popular").isBool());
            QVERIFY(p.value("description").isString());
            // For example, the creator pack's 4200 credits must come with 35 minutes, since 35 *
            // 120 = 4200.
            QVERIFY(p.value("streaming_minutes").isDouble());
            // 2 credits per second of streaming.
            QCOMPARE(p.value("credits").toInteger(), p.value("streaming_minutes").toInteger() * 120);
            // A bool adds 0 or 1, so the total is the number of highlighted packs, and exactly one
            // is wanted.
            popular += p.value("popular").toBool();
        }
        QCOMPARE(popular, 1);
    }

    void currenciesListCryptoAndFiat()
    {
        const QJsonObject o = m_client->get(QStringLiteral("/auth/payments/currencies/")).object();
        const QJsonArray crypto = o.value("crypto").toArray();
        QVERIFY(crypto.size() >= 1);
        // The whole object is compared, so an additional field in the entry would fail as well as
        // a wrong label.
        QCOMPARE(crypto.first().toObject(), QJsonObject({ { "id", "usdttrc20" }, { "label", "USDT (TRC20)" } }));
        // An empty list is fine here, but the key must be present and hold an array.
        QVERIFY(o.value("fiat").isArray());
    }

    // The creation reply alone must tell a client what to pay, where and for how many credits. The
    // wallet address is the one that init() put into the configuration.
    void createdPaymentCarriesTheInstructions()
    {
        const HttpReply reply = m_client->post(QStringLiteral("/auth/payments/create/"),
            QJsonObject{ { "pack_id", "creator" }, { "currency", "usdttrc20" } });
        QCOMPARE(reply.status, 201);
        const QJsonObject o = reply.object();
        QVERIFY(o.value("payment_id").toString().startsWith(QStringLiteral("pay_")));
        QCOMPARE(o.value("amount_usd").toString(), QStringLiteral("29.99"));
        QCOMPARE(o.value("currency").toString(), QStringLiteral("usdttrc20"));
        QCOMPARE(o.value("credits").toInteger(), 4200);
        QCOMPARE(o.value("wallet_address").toString(), QStringLiteral("TWalletForTests000000000000000000"));
        QCOMPARE(o.value("wallet_label").toString(), QStringLiteral("USDT TRC20 address"));
        QCOMPARE(o.value("wallet_network").toString(), QStringLiteral("TRC20"));
        QCOMPARE(o.value("status").toString(), QStringLiteral("waiting"));

        // A currency without a configured wallet says so with null.
        const QJsonObject btc = m_client
                                    ->post(QStringLiteral("/auth/payments/create/"),
                                        QJsonObject{ { "pack_id", "starter" }, { "currency", "btc" } })
                                    .object();
        // isNull() is false for a missing key, which reads as undefined. The field must therefore
        // be there and hold an explicit null.
        QVERIFY(btc.value("wallet_address").isNull());
    }

    // Each row has one thing wrong and leaves the rest valid, so the refusal can be traced to that
    // one value.
    void createPaymentRefusesUnknownChoices_data()
    {
        QTest::addColumn<QJsonObject>("body");
        QTest::newRow("unknown pack") << QJsonObject{ { "pack_id", "gold" }, { "currency", "btc" } };
        QTest::newRow("unknown currency") << QJsonObject{ { "pack_id", "starter" }, { "currency", "doge" } };
        // A number must be refused, not turned into the text "3" and looked up.
        QTest::newRow("pack not a text") << QJsonObject{ { "pack_id", 3 }, { "currency", "btc" } };
        QTest::newRow("no currency") << QJsonObject{ { "pack_id", "starter" } };
    }

    void createPaymentRefusesUnknownChoices()
    {
        QFETCH(QJsonObject, body);
        const HttpReply reply = m_client->post(QStringLiteral("/auth/payments/create/"), body);
        QCOMPARE(reply.status, 400);
        QVERIFY(!reply.object().value("error").toString().isEmpty());
        // A refused request must not leave a payment behind in the history.
        QCOMPARE(m_client->get(QStringLiteral("/payments/")).object().value("count").toInt(), 0);
    }

    void historyIsPagedNewestFirst()
    {
        QStringList ids;
        // Prepending keeps the ids newest first, the order the history should have. The clock
        // moves one second after each payment, so no two share a creation time and the order is
        // well defined.
        for (int i = 0; i < 12; ++i) {
            ids.prepend(createPayment(i % 2 ? QStringLiteral("starter") : QStringLiteral("pro")));
            service().clock().advance(1000);
        }
        const QJsonObject first = m_client->get(QStringLiteral("/payments/?page=1&page_size=10")).object();
        QCOMPARE(first.value("count").toInt(), 12);
        QCOMPARE(first.value("total_pages").toInt(), 2);
        QCOMPARE(first.value("page").toInt(), 1);
        QCOMPARE(first.value("page_size").toInt(), 10);
        const QJsonArray results = first.value("results").toArray();
        QCOMPARE(results.size(), 10);
        QCOMPARE(results.first().toObject().value("payment_id").toString(), ids.first());
        const QJsonObject row = results.first().toObject();
        // The last payment was made with i = 11, an odd number, so the newest row is a starter
        // pack.
        QCOMPARE(row.value("pack_label").toString(), QStringLiteral("Starter"));
        QCOMPARE(row.value("amount_usd").toString(), QStringLiteral("9.99"));
        QCOMPARE(row.value("credits_to_add").toInteger(), 1200);
        QCOMPARE(row.value("gateway").toString(), QStringLiteral("crypto"));
        // As with the wallet address, the key has to be present with null; a missing one would
        // fail.
        QVERIFY(row.value("payment_url").isNull());
        QVERIFY(row.value("confirmed_at").isNull());
        QVERIFY(row.value("created_at").toString().endsWith(u'Z'));

        // Twelve payments leave two for the second page, and its last row is the first payment
        // made.
        const QJsonArray second
            = m_client->get(QStringLiteral("/payments/?page=2&page_size=10")).object().value("results").toArray();
        QCOMPARE(second.size(), 2);
        QCOMPARE(second.last().toObject().value("payment_id").toString(), ids.last());
        // A page past the end is an empty list, not an error. A page that is no number, or a page
        // size of 500, is refused with 400 below.
        QCOMPARE(
            m_client->get(QStringLiteral("/payments/?page=3&page_size=10")).object().value("results").toArray().size(),
            0);
        QCOMPARE(m_client->get(QStringLiteral("/payments/?page=zero")).status, 400);
        QCOMPARE(m_client->get(QStringLiteral("/payments/?page=1&page_size=500")).status, 400);

        // Nobody else sees them.
        ServiceClient other(m_harness->origin());
        other.signUp(QStringLiteral("other@example.com"), QStringLiteral("other"));
        QCOMPARE(other.get(QStringLiteral("/payments/")).object().value("count").toInt(), 0);
        // The same 404 as for an id that does not exist, so the reply does not tell a stranger
        // that the payment is real.
        QCOMPARE(other.get(QStringLiteral("/auth/%1/status/").arg(ids.first())).status, 404);
    }

    // A client follows the pending payments of the first history page: they
    // come first, however many newer payments have ended; each row says where
    // its payment is paid to.
    void historyListsPendingPaymentsFirst()
    {
        // The two pending payments are the oldest of all. Sorted by age alone they would be rows
        // 12 and 13 and land on the second page.
        const QString waiting = createPayment(QStringLiteral("starter"));
        service().clock().advance(1000);
        const QString confirming = createPayment(QStringLiteral("pro"));
        // Registers a proof directly with the billing object, which moves the payment to
        // "confirming" without uploading a file.
        service().billing().addProof(service().billing().find(confirming)->rowId, {}, {}, QStringLiteral("p.png"), 1);
        QStringList ended;
        // Eleven ended payments are enough to fill the first page of ten by themselves. The clock
        // moves before each, so they are all newer than the pending ones.
        for (int i = 0; i < 11; ++i) {
            service().clock().advance(1000);
            const QString id = createPayment(QStringLiteral("starter"));
            QVERIFY(service().billing().fail(id) == Billing::Outcome::Done);
            ended.prepend(id);
        }
        const QJsonObject first = m_client->get(QStringLiteral("/payments/?page=1&page_size=10")).object();
        QCOMPARE(first.value("count").toInt(), 13);
        const QJsonArray rows = first.value("results").toArray();
        // Among the pending payments the newer one comes first, so "confirming" stands before
        // "waiting".
        QCOMPARE(rows.at(0).toObject().value("payment_id").toString(), confirming);
        QCOMPARE(rows.at(0).toObject().value("status").toString(), QStringLiteral("confirming"));
        QCOMPARE(rows.at(1).toObject().value("payment_id").toString(), waiting);
        QCOMPARE(rows.at(2).toObject().value("payment_id").toString(), ended.first()); // then newest first
        const QJsonObject row = rows.at(1).toObject();
        QVERIFY(row.contains("wallet_address") && row.contains("wallet_label"));
        QVERIFY(!row.value("wallet_network").toString().isEmpty());
        const QJsonArray second
            = m_client->get(QStringLiteral("/payments/?page=2&page_size=10")).object().value("results").toArray();
        // 13 payments with 10 on the first page leave 3, and the oldest of the ended ones closes
        // the list.
        QCOMPARE(second.size(), 3);
        QCOMPARE(second.last().toObject().value("payment_id").toString(), ended.last());
    }

    void confirmingAddsThePackCreditsOnce()
    {
        const QString id = createPayment(QStringLiteral("creator"));
        QJsonObject s = status(id);
        QCOMPARE(s.value("status").toString(), QStringLiteral("waiting"));
        QCOMPARE(s.value("credits").toInteger(), 4200);
        // The default of -1 tells a missing balance from a real balance of 0.
        QCOMPARE(s.value("credits_balance").toDouble(-1), 0.0);

        // The accepted upload is what moves the payment from "waiting" to "confirming".
        QCOMPARE(uploadProof(id, proofForm(kPng)).status, 201);
        QCOMPARE(status(id).value("status").toString(), QStringLiteral("confirming"));

        qint64 balance = 0;
        QCOMPARE(service().billing().confirm(id, &balance), Billing::Outcome::Done);
        // confirm() reports the balance in thousandths of a credit: 4200 credits are 4200000. The
        // HTTP replies give whole credits, as the check of 4200.0 below shows.
        QCOMPARE(balance, 4200 * 1000);
        s = status(id);
        QCOMPARE(s.value("status").toString(), QStringLiteral("confirmed"));
        QCOMPARE(s.value("credits_balance").toDouble(), 4200.0);
        QVERIFY(s.value("confirmed_at").toString().endsWith(u'Z'));

        // Confirming again, or ending it otherwise, changes nothing.
        QCOMPARE(service().billing().confirm(id, &balance), Billing::Outcome::Unchanged);
        // Confirming again gives Unchanged because the payment already is in that state; another
        // ending gives NotAllowed. Callers can thus tell a harmless repeat from a conflict.
        QCOMPARE(service().billing().fail(id), Billing::Outcome::NotAllowed);
        QCOMPARE(service().billing().expire(id), Billing::Outcome::NotAllowed);
        QCOMPARE(m_client->get(QStringLiteral("/auth/poll/")).object().value("credits").toDouble(), 4200.0);

        // A second payment adds its own pack on top.
        const QString next = createPayment(QStringLiteral("starter"));
        // Confirmed straight from "waiting": a proof is not a precondition. The starter pack's
        // 1200 credits bring the balance from 4200 to 5400.
        QCOMPARE(service().billing().confirm(next, &balance), Billing::Outcome::Done);
        QCOMPARE(status(next).value("credits_balance").toDouble(), 5400.0);
    }

    void failedExpiredAndOverduePayments()
    {
        // Three payments made at the same clock time, one for each way to end without credit:
        // failed, expired by a call, and left waiting too long.
        const QString failed = createPayment();
        const QString expired = createPayment();
        const QString overdue = createPayment();
        QCOMPARE(service().billing().fail(failed), Billing::Outcome::Done);
        QCOMPARE(service().billing().expire(expired), Billing::Outcome::Done);
        QCOMPARE(status(failed).value("status").toString(), QStringLiteral("failed"));
        QCOMPARE(status(expired).value("status").toString(), QStringLiteral("expired"));
        QCOMPARE(service().billing().fail(QStringLiteral("pay_unknown")), Billing::Outcome::NotFound);
        // A waiting payment expires after a day; one under review does not.
        QCOMPARE(uploadProof(failed, proofForm(kPng)).status, 409);
        // This payment gets its proof before the clock moves, so it is under review when the day
        // runs out.
        const QString reviewed = createPayment();
        QCOMPARE(uploadProof(reviewed, proofForm(kPng)).status, 201);
        // The clock counts in milliseconds: 86400000 for a day plus 1000 puts the time one second
        // past the limit, without any real waiting.
        service().clock().advance(24LL * 3600 * 1000 + 1000);
        // The access token was issued a day earlier by the service's clock, so a new one is
        // fetched with the refresh token from sign-up before the statuses are read.
        m_client->setToken(
            m_client->post(QStringLiteral("/auth/refresh/"), QJsonObject{ { "refresh", m_account.refresh } })
                .object()
                .value("access")
                .toString());
        // The test never calls expire() for this payment; the passing of time alone must show as
        // "expired".
        QCOMPARE(status(overdue).value("status").toString(), QStringLiteral("expired"));
        QCOMPARE(status(reviewed).value("status").toString(), QStringLiteral("confirming"));
        QCOMPARE(m_client->get(QStringLiteral("/auth/pay_0000000000000000/status/")).status, 404);
    }

    void proofUploadWithTheSameKeyIsAnsweredOnce()
    {
        const QString id = createPayment();
        // Fixed instead of generated, because the test has to send the same key several times.
        const QByteArray key = "0123456789abcdef0123456789abcdef";
        const HttpReply first
            = uploadProof(id, proofForm(kPng, QStringLiteral("0xabc"), QStringLiteral("sent from my wallet")), key);
        QCOMPARE(first.status, 201);
        QCOMPARE(first.object().value("status").toString(), QStringLiteral("confirming"));
        QVERIFY(first.object().value("detail").isString());
        // Leaves out the notes that the first upload had. The reply must still be the stored one,
        // byte for byte, and the notes in the database must still be those of the first upload.
        const HttpReply repeat = uploadProof(id, proofForm(kPng, QStringLiteral("0xabc")), key);
        QCOMPARE(repeat.status, first.status);
        QCOMPARE(repeat.body, first.body);
        // The header is how a client can tell a replayed reply from a new one, since status and
        // body are the same.
        QCOMPARE(repeat.header("Idempotent-Replayed"), QByteArray("true"));
        QCOMPARE(storedProofFiles(), 1);
        QCOMPARE(service().database().scalar(QStringLiteral("SELECT COUNT(*) FROM payment_proofs")).toInt(), 1);
        // Joining the columns checks both in one query. In SQL a NULL in either would make the
        // whole result NULL, so both must have been stored.
        QCOMPARE(service()
                     .database()
                     .scalar(QStringLiteral("SELECT tx_hash || '|' || notes FROM payment_proofs"))
                     .toString(),
            QStringLiteral("0xabc|sent from my wallet"));

        // A new key is a new proof; the same key for another payment is refused.
        QCOMPARE(uploadProof(id, proofForm(kPng), "fedcba9876543210fedcba9876543210").status, 201);
        QCOMPARE(storedProofFiles(), 2);
        // Uses the key with a payment created on the spot. The final count of 3 covers the first
        // upload, the one with a new key and the one without a key, so this refused upload stored
        // nothing.
        QCOMPARE(uploadProof(createPayment(), proofForm(kPng), key).status, 422);
        // Without a key every upload counts.
        QCOMPARE(uploadProof(id, proofForm(kPng), "-").status, 201);
        QCOMPARE(storedProofFiles(), 3);
    }

    // The error column holds the beginning of the expected message; an empty text marks an upload
    // that must succeed.
    void proofUploadRefusesBadInput_data()
    {
        QTest::addColumn<QByteArray>("image");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        QTest::newRow("no image") << QByteArray() << 400 << "Attach a screenshot";
        // QByteArray("") is empty but not null, so this form has a file part without content,
        // whereas the row above has no file part. Both must lead to the same message.
        QTest::newRow("empty image") << QByteArray("") << 400 << "Attach a screenshot";
        QTest::newRow("not an image") << QByteArray("#!/bin/sh\nrm -rf /\n") << 415 << "The proof must be";
        QTest::newRow("2 MiB png") << (kPng + QByteArray(2 * 1024 * 1024, 'x')) << 201 << "";
        // The size of kPng cancels out, so the image is 10 * 1024 * 1024 + 1 = 10485761 bytes, a
        // single byte over the limit. Its message differs from that of the 30 MiB row, which shows
        // which of the two limits applied.
        QTest::newRow("just over 10 MiB")
            << (kPng + QByteArray(10 * 1024 * 1024 - kPng.size() + 1, 'x')) << 413 << "The image is too large";
        // Far too large: refused before it is read (the connection guard).
        QTest::newRow("30 MiB") << (kPng + QByteArray(30 * 1024 * 1024, 'x')) << 413 << "The request body is too large";
        QTest::newRow("jpeg") << (QByteArray::fromHex("ffd8ffe0") + QByteArray(100, 'j')) << 201 << "";
        // The length 16 is given because the text contains zero bytes, at which the constructor
        // would otherwise stop.
        QTest::newRow("webp") << (QByteArray("RIFF\x10\0\0\0WEBPVP8 ", 16) + QByteArray(100, 'w')) << 201 << "";
    }

    void proofUploadRefusesBadInput()
    {
        QFETCH(QByteArray, image);
        QFETCH(int, status);
        QFETCH(QString, error);
        const QString id = createPayment();
        const HttpReply reply = uploadProof(id, proofForm(image));
        QCOMPARE(reply.status, status);
        // Every refusal must be JSON, including the one for the 30 MiB body that is given before
        // the upload has been read.
        QVERIFY2(reply.isJsonObject(), reply.body.left(200).constData());
        // A file may be on disk only if the upload was accepted.
        QCOMPARE(storedProofFiles(), status == 201 ? 1 : 0);
        if (error.isEmpty())
            QVERIFY(!reply.object().contains("error"));
        else
            QVERIFY2(reply.object().value("error").toString().startsWith(error), reply.body.constData());
    }

    // 415 is for a content type that cannot be read as a form, 400 for a broken body or key. The
    // last row is a valid request, so that a quoted boundary is not refused along with the rest.
    void proofUploadRefusesMalformedRequests_data()
    {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<int>("status");
        const QByteArray png = kPng;
        // Written by hand because QHttpMultiPart would only build correct forms. Line ends are
        // CRLF, and the closing boundary has two more dashes.
        const QByteArray good
            = "--XyZ\r\nContent-Disposition: form-data; name=\"proof_image\"; filename=\"a.png\"\r\n\r\n" + png
            + "\r\n--XyZ--\r\n";
        QTest::newRow("json instead") << QByteArray("application/json") << QByteArray("{}") << QByteArray() << 415;
        QTest::newRow("no boundary") << QByteArray("multipart/form-data") << good << QByteArray() << 415;
        // The closing boundary with its line ends takes 11 bytes, so cutting 12 also removes the
        // last byte of the image.
        QTest::newRow("cut short") << QByteArray("multipart/form-data; boundary=XyZ") << good.left(good.size() - 12)
                                   << QByteArray() << 400;
        // The part has a content type but no Content-Disposition, so nothing says which field it
        // belongs to.
        QTest::newRow("no disposition") << QByteArray("multipart/form-data; boundary=XyZ")
                                        << QByteArray("--XyZ\r\nContent-Type: image/png\r\n\r\nabc\r\n--XyZ--\r\n")
                                        << QByteArray() << 400;
        QTest::newRow("garbage") << QByteArray("multipart/form-data; boundary=XyZ") << QByteArray("\x01\x02--X")
                                 << QByteArray() << 400;
        // The body is valid here, so it is the spaces in the key that cause the refusal.
        QTest::newRow("bad key") << QByteArray("multipart/form-data; boundary=XyZ") << good
                                 << QByteArray("key with spaces") << 400;
        QTest::newRow("quoted boundary") << QByteArray("multipart/form-data; boundary=\"XyZ\"") << good << QByteArray()
                                         << 201;
    }

    void proofUploadRefusesMalformedRequests()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, key);
        QFETCH(int, status);
        ServiceClient::Headers headers{ { "Content-Type", contentType } };
        if (!key.isEmpty())
            headers.append({ "Idempotency-Key", key });
        // Each row creates its own payment as the request is built, so an unknown id cannot be the
        // cause of a refusal.
        const HttpReply reply
            = m_client->send("POST", QStringLiteral("/auth/payments/%1/proof/").arg(createPayment()), body, headers);
        QCOMPARE(reply.status, status);
        QVERIFY(reply.isJsonObject());
    }

    void proofFilesAreNamedByTheService()
    {
        const QString id = createPayment();
        // The upload succeeds although its file name climbs out of the folder, because that name
        // is not used for storing.
        QCOMPARE(uploadProof(id, proofForm(kPng, {}, {}, QStringLiteral("../../../etc/evil.png"))).status, 201);
        const QStringList files = QDir(service().dataDir() + QStringLiteral("/proofs")).entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        // 32 hex digits and the extension are all there is: no part of the sent name "evil"
        // remains.
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}\\.png$")).match(files.first()).hasMatch());
        QFile stored(service().dataDir() + QStringLiteral("/proofs/") + files.first());
        QVERIFY(stored.open(QIODevice::ReadOnly));
        QCOMPARE(stored.readAll(), kPng);
        // The mask picks out reading by the group and by others, and neither bit may be set: a
        // proof can show personal payment details.
        QCOMPARE(stored.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
    }

    void proofForAnotherUsersPaymentIsNotFound()
    {
        const QString id = createPayment();
        ServiceClient other(m_harness->origin());
        other.signUp(QStringLiteral("thief@example.com"), QStringLiteral("thief"));
        // Sent by a signed-in user with a valid image, so the owner of the payment is the one
        // thing that is wrong. The reply is 404, as for an unknown id, and no file may be left
        // behind.
        const HttpReply reply
            = other.postMultipart(QStringLiteral("/auth/payments/%1/proof/").arg(id), proofForm(kPng));
        QCOMPARE(reply.status, 404);
        QCOMPARE(storedProofFiles(), 0);
        // Without a token even the owner's client gets 401, so signing in is checked separately
        // from who owns the payment.
        m_client->setToken({});
        QCOMPARE(uploadProof(id, proofForm(kPng)).status, 401);
    }
};

QTEST_GUILESS_MAIN(ServiceBillingTest)
#include "service_billing_test.moc"
