// The proof upload against a scripted service: retries on a lost connection
// and on a time-out with one Idempotency-Key throughout (also across the
// refresh repeat), files refused before anything is sent, the form as sent,
// the HTTP status deciding over the body, a slow upload that is not a
// time-out, a slow answer within its limit (whatever the client-wide
// transfer time-out), and an upload that stops when nobody wants it any more.
#include "fixtures/fake_service.h"
#include "fixtures/test_support.h"
#include "services/api_service.h"
#include "services/token_store.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <sys/socket.h>

using namespace velmora;
using namespace std::chrono_literals;
using velmora::test::FakeService;
using velmora::test::ScriptedReply;

namespace {

const QString proofPath = QStringLiteral("/api/v1/auth/payments/pay_1/proof/");
const ScriptedReply created = ScriptedReply::json(201, QJsonObject{ { "detail", "Proof received." } });
const QString timedOutMessage = QStringLiteral("Upload timed out. Your connection may be slow — please try again.");

QByteArray pngBytes(int width = 8, int height = 8)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkYellow);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write a test file");
    return path;
}

ApiService::ProofUploadOptions quick(std::function<bool()> keepGoing = {})
{
    ApiService::ProofUploadOptions options;
    options.answerTimeout = 2s;
    options.retryStep = 20ms;
    options.keepGoing = std::move(keepGoing);
    return options;
}

// A service on a slow line: for its first `slowMs` it takes in an upload at
// `bytesPerMs` (0: not at all), then reads the rest at once and answers 201.
// Each connection is read apart.
class SlowReader : public QObject
{
public:
    SlowReader(double bytesPerMs, int slowMs)
        : m_rate(bytesPerMs)
        , m_slowMs(slowMs)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        // A small receive window, so the client's sending follows our reading.
        const int window = 32 * 1024;
        ::setsockopt(int(m_server.socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                serve(socket);
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    int answered() const { return m_answered; }

private:
    struct Upload {
        QElapsedTimer clock;
        QByteArray head;
        qint64 length = -1;
        qint64 taken = 0; // bytes read, head included
        qint64 body = 0;
    };

    void serve(QTcpSocket *socket)
    {
        auto upload = std::make_shared<Upload>();
        upload->clock.start();
        socket->setReadBufferSize(64 * 1024); // Qt reads no further ahead than this
        auto *tick = new QTimer(socket);
        connect(tick, &QTimer::timeout, socket, [this, socket, upload] { take(socket, *upload); });
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, upload] { take(socket, *upload); });
        tick->start(20);
    }
    void take(QTcpSocket *socket, Upload &upload)
    {
        if (upload.length >= 0 && upload.body >= upload.length)
            return;
        const qint64 elapsed = upload.clock.elapsed();
        const bool slow = elapsed < m_slowMs;
        // Keeps the average rate even when the timer fires late.
        // (Past the slow phase: what has arrived. A read allocates what it
        // is allowed, so "everything" would be a huge buffer per read.)
        const qint64 allowed = slow ? qint64(m_rate * double(elapsed)) - upload.taken : socket->bytesAvailable();
        if (!slow)
            socket->setReadBufferSize(0);
        if (allowed <= 0)
            return;
        const QByteArray data = socket->read(allowed);
        upload.taken += data.size();
        if (upload.length < 0) {
            upload.head += data;
            const qsizetype end = upload.head.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            static const QRegularExpression length(
                QStringLiteral("content-length:\\s*(\\d+)"), QRegularExpression::CaseInsensitiveOption);
            upload.length = length.match(QString::fromLatin1(upload.head.left(end))).captured(1).toLongLong();
            upload.body = upload.head.size() - end - 4;
        } else {
            upload.body += data.size();
        }
        if (upload.body >= upload.length) {
            ++m_answered;
            const QByteArray body = R"({"detail":"Proof received."})";
            socket->write("HTTP/1.1 201 Created\r\nContent-Type: application/json\r\nContent-Length: "
                + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
            socket->disconnectFromHost();
        }
    }

    QTcpServer m_server;
    double m_rate;
    int m_slowMs;
    int m_answered = 0;
};

} // namespace

class PaymentProofUploadTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeService> service;
    MemoryTokenStore store;
    ApiService &api = ApiService::instance();
    QTemporaryDir dir;
    QString receipt; // a small PNG named like a user's own file

    QJsonObject upload(const QString &paymentId = QStringLiteral("pay_1"),
        ApiService::ProofUploadOptions options = quick(), const QString &file = {})
    {
        return QCoro::waitFor(api.submitPaymentProof(file.isEmpty() ? receipt : file, QStringLiteral("paid at noon"),
            paymentId, QStringLiteral("0xabc"), options));
    }
    QList<QByteArray> keysSent() const
    {
        QList<QByteArray> keys;
        for (const auto &request : service->requestsTo(proofPath))
            keys.append(request.header("Idempotency-Key"));
        return keys;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        receipt = writeFile(dir, QStringLiteral("Ann Smith bank statement.png"), pngBytes());
    }
    void init()
    {
        service = std::make_unique<FakeService>();
        store.values = { { TokenStore::accessTokenKey, "access" }, { TokenStore::refreshTokenKey, "refresh" } };
        api.configure(QUrl(service->origin().toString() + "/api/v1"), &store);
        QCoro::waitFor(api.loadTokens());
    }

    void idempotencyKeys()
    {
        static const QRegularExpression format(QStringLiteral("^[0-9a-f]{32}$"));
        QSet<QString> seen;
        for (int i = 0; i < 50; ++i) {
            const QString key = ApiService::generateIdempotencyKey();
            QVERIFY2(format.match(key).hasMatch(), qPrintable(key));
            seen.insert(key);
        }
        QCOMPARE(seen.size(), 50);
    }

    // The form: the fields in order, a file part named by us, one encoded
    // path segment for the id, the bearer and the key.
    void formAsSent()
    {
        service->on("POST", "/api/v1/auth/payments/a/b?c/proof/", created); // the path as the service decodes it
        const QJsonObject result = upload(QStringLiteral("a/b?c"));
        QCOMPARE(result.value("statusCode").toInt(), 201);
        QCOMPARE(result.value("detail").toString(), QStringLiteral("Proof received."));
        QCOMPARE(service->requests().size(), 1);
        const auto sent = service->requests().first();
        QCOMPARE(sent.target, QByteArray("/api/v1/auth/payments/a%2Fb%3Fc/proof/"));
        QCOMPARE(sent.header("Authorization"), QByteArray("Bearer access"));
        QVERIFY(sent.header("Content-Type").startsWith("multipart/form-data; boundary="));
        const QByteArray body = sent.body;
        const qsizetype hash = body.indexOf("name=\"tx_hash\"");
        const qsizetype notes = body.indexOf("name=\"notes\"");
        const qsizetype file = body.indexOf("name=\"proof_image\"; filename=\"proof.png\"");
        QVERIFY(hash > 0 && notes > hash && file > notes);
        QVERIFY(body.contains("0xabc") && body.contains("paid at noon"));
        QVERIFY(body.contains("Content-Type: application/octet-stream"));
        QVERIFY(body.contains(pngBytes()));
        QVERIFY(!body.contains("Ann Smith") && !body.contains("statement"));

        // Empty hash and note are not sent at all.
        service->clearRequests();
        QCoro::waitFor(api.submitPaymentProof(receipt, QString(), QStringLiteral("a/b?c"), QString(), quick()));
        QVERIFY(!service->requests().first().body.contains("name=\"tx_hash\""));
        QVERIFY(!service->requests().first().body.contains("name=\"notes\""));
    }

    // Nothing leaves the machine for an unusable id or file; the message says why.
    void refusedBeforeSending_data()
    {
        QTest::addColumn<QString>("paymentId");
        QTest::addColumn<QByteArray>("content"); // written as the file; "-" for no file at all
        QTest::addColumn<QString>("message");

        const QByteArray png = pngBytes();
        QTest::newRow("empty id") << "" << png << "This payment has no valid id, so no proof can be sent for it.";
        QTest::newRow("blank id") << "  " << png << "This payment has no valid id, so no proof can be sent for it.";
        QTest::newRow("dot segment id") << ".." << png
                                        << "This payment has no valid id, so no proof can be sent for it.";
        QTest::newRow("missing file") << "pay_1" << QByteArray("-") << "The file could not be found.";
        QTest::newRow("empty file") << "pay_1" << QByteArray() << "The file is empty.";
        QTest::newRow("not an image") << "pay_1" << QByteArray("%PDF-1.7 receipt")
                                      << "This file is not a JPEG, PNG or WEBP image.";
        QTest::newRow("over 10 MiB") << "pay_1" << png + QByteArray(10 * 1024 * 1024, '\0')
                                     << "The image is too large (10 MB). Choose one of at most 10 MB.";
    }
    void refusedBeforeSending()
    {
        QFETCH(QString, paymentId);
        QFETCH(QByteArray, content);
        service->on("POST", proofPath, created);
        const QString file = content == "-" ? dir.filePath(QStringLiteral("gone.png"))
                                            : writeFile(dir, QStringLiteral("candidate.bin"), content);
        const QJsonObject result = upload(paymentId, quick(), file);
        QCOMPARE(result.value("statusCode").toInt(), 0);
        QTEST(result.value("error").toString(), "message");
        QCOMPARE(service->requests().size(), 0);
    }

    // Connection refused on attempts 1 and 2, then the service is back.
    void refusedTwiceThenCreated()
    {
        service->on("POST", proofPath, created);
        service->refuse();
        int asked = 0;
        QElapsedTimer clock;
        clock.start();
        // keepGoing is asked before and after each wait: the third question
        // comes after attempt 2 has failed.
        const QJsonObject result = upload(QStringLiteral("pay_1"), quick([&] {
            if (++asked == 3)
                service->resume();
            return true;
        }));
        QCOMPARE(result.value("statusCode").toInt(), 201);
        QCOMPARE(asked, 4);
        QCOMPARE(service->count(proofPath), 1);
        QVERIFY(clock.elapsed() >= 60); // 20 ms after attempt 1, 40 ms after attempt 2
    }

    // Answers lost on the way (the service got the proof, the connection
    // dropped): every request of the call, Qt's own resend after a dropped
    // connection included, carries the one key, so the service
    // can answer the repeats without a second proof; a new call, a new key.
    void lostAnswersKeepTheKey()
    {
        service->enqueue("POST", proofPath, ScriptedReply::dropped());
        service->enqueue("POST", proofPath, ScriptedReply::dropped());
        service->on("POST", proofPath, created);
        QCOMPARE(upload().value("statusCode").toInt(), 201);
        const QList<QByteArray> keys = keysSent();
        QVERIFY(keys.size() >= 3);
        for (const QByteArray &key : keys)
            QCOMPARE(key, keys.first());
        QCOMPARE(keys.first().size(), 32);

        service->clearRequests();
        QCOMPARE(upload().value("statusCode").toInt(), 201);
        QVERIFY(keysSent().first() != keys.first());
    }

    void threeTimeouts()
    {
        service->on("POST", proofPath, ScriptedReply::never());
        auto options = quick();
        options.answerTimeout = 300ms;
        const QJsonObject result = upload(QStringLiteral("pay_1"), options);
        QCOMPARE(result, (QJsonObject{ { "statusCode", 0 }, { "error", timedOutMessage } }));
        QCOMPARE(keysSent().size(), 3);
        QCOMPARE(keysSent().toList().count(keysSent().first()), 3);
    }

    // Three lost connections: the last error's own text.
    void threeConnectionFailures()
    {
        service->refuse();
        const QJsonObject result = upload();
        QCOMPARE(result.value("statusCode").toInt(), 0);
        QVERIFY2(result.value("error").toString().startsWith("SocketException: "),
            qPrintable(result.value("error").toString()));
    }

    // 401, refresh, repeat: the same key with the new bearer.
    void refreshRepeatKeepsTheKey()
    {
        service->enqueue("POST", proofPath, ScriptedReply::json(401, QJsonObject{ { "detail", "expired" } }));
        service->on("POST", proofPath, created);
        service->on("POST", "/api/v1/auth/refresh/", ScriptedReply::json(200, QJsonObject{ { "access", "fresh" } }));
        QCOMPARE(upload().value("statusCode").toInt(), 201);
        const auto sent = service->requestsTo(proofPath);
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent[0].header("Authorization"), QByteArray("Bearer access"));
        QCOMPARE(sent[1].header("Authorization"), QByteArray("Bearer fresh"));
        QCOMPARE(sent[0].header("Idempotency-Key"), sent[1].header("Idempotency-Key"));

        // A refresh that fails clears the tokens; the 401's own message stays.
        service->on("POST", proofPath, ScriptedReply::json(401, QJsonObject{ { "error", "Session expired." } }));
        service->on("POST", "/api/v1/auth/refresh/", ScriptedReply::json(401, QJsonObject()));
        const QJsonObject result = upload();
        QCOMPARE(result, (QJsonObject{ { "statusCode", 401 }, { "error", "Session expired." } }));
        QVERIFY(!api.hasAccessToken() && store.values.isEmpty());
    }

    // An answer is final, whatever its status: no retry; and its body cannot
    // claim another status.
    void answersAreFinal_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QJsonObject>("expected");

        QTest::newRow("201") << 201 << QByteArray(R"({"detail":"ok"})")
                             << QJsonObject{ { "statusCode", 201 }, { "detail", "ok" } };
        QTest::newRow("202 without a body")
            << 202 << QByteArray()
            << QJsonObject{ { "statusCode", 202 }, { "error", "Server returned status 202 with no body." } };
        QTest::newRow("500 claiming 201") << 500 << QByteArray(R"({"statusCode":201,"error":"boom"})")
                                          << QJsonObject{ { "statusCode", 500 }, { "error", "boom" } };
        QTest::newRow("503 maintenance is an answer like any")
            << 503 << QByteArray(R"({"maintenance":true,"message":"Back soon"})")
            << QJsonObject{ { "statusCode", 503 }, { "maintenance", true }, { "message", "Back soon" } };
    }
    void answersAreFinal()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        service->on("POST", proofPath, ScriptedReply::raw(status, body, "application/json"));
        QTEST(upload(), "expected");
        QCOMPARE(service->count(proofPath), 1);
    }

    void safeParseBody_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QJsonObject>("expected");

        const QByteArray json = "application/json";
        const QByteArray page = "<html><body>" + QByteArray(500, 'x') + "</body></html>";
        QTest::newRow("object") << 400 << json << QByteArray(R"( {"error":"Bad hash"} )")
                                << QJsonObject{ { "error", "Bad hash" } };
        QTest::newRow("array") << 400 << json << QByteArray(R"(["a", 1])") << QJsonObject{ { "detail", R"(["a",1])" } };
        QTest::newRow("string") << 400 << json << QByteArray(R"("no")") << QJsonObject{ { "detail", "no" } };
        QTest::newRow("number") << 400 << json << QByteArray("42") << QJsonObject{ { "detail", "42" } };
        QTest::newRow("html page") << 500 << QByteArray("text/html") << page
                                   << QJsonObject{ { "error",
                                          "Server error (500): " + QString::fromLatin1(page.left(120)) } };
        QTest::newRow("short text") << 502 << QByteArray("text/plain") << QByteArray("  Bad gateway \n")
                                    << QJsonObject{ { "error", "Server error (502): Bad gateway" } };
        QTest::newRow("empty") << 500 << json << QByteArray()
                               << QJsonObject{ { "error", "Server returned status 500 with no body." } };
        QTest::newRow("blank") << 204 << QByteArray() << QByteArray(" \r\n ")
                               << QJsonObject{ { "error", "Server returned status 204 with no body." } };
        QTest::newRow("utf-8 json") << 400 << json << QByteArray("{\"error\":\"Fehler \xc3\xa4\"}")
                                    << QJsonObject{ { "error", QString::fromUtf8("Fehler \xc3\xa4") } };
    }
    void safeParseBody()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        HttpResponse response;
        response.status = status;
        if (!contentType.isEmpty())
            response.headers.append({ "Content-Type", contentType });
        response.body = body;
        QTEST(ApiService::safeParseBody(response), "expected");
    }

    // The body goes out slowly (1.2 MB/s for 4 s) for longer than the answer's
    // time limit (3 s), and the answer comes at once after it: no time-out.
    // (The limit must stay above the gaps the kernel's send buffer leaves
    // between two pieces going out: up to a third of 4 MiB here.)
    void slowUploadIsNotATimeout()
    {
        SlowReader slow(1200.0, 4000);
        api.configure(QUrl(QStringLiteral("http://127.0.0.1:%1/api/v1").arg(slow.port())), &store);
        const QString big
            = writeFile(dir, QStringLiteral("big.png"), pngBytes() + QByteArray(10 * 1000 * 1000, '\x7f'));
        auto options = quick();
        options.answerTimeout = 3s;
        QElapsedTimer clock;
        clock.start();
        const QJsonObject result = upload(QStringLiteral("pay_1"), options, big);
        QCOMPARE(result.value("statusCode").toInt(), 201);
        QCOMPARE(slow.answered(), 1);
        QVERIFY2(clock.elapsed() >= 4000, qPrintable(QString::number(clock.elapsed())));
    }

    // An upload that stops going out at all (the line is dead) is a time-out,
    // not an endless "Uploading…".
    void stalledUploadTimesOut()
    {
        SlowReader stalled(0.0, 1000000);
        api.configure(QUrl(QStringLiteral("http://127.0.0.1:%1/api/v1").arg(stalled.port())), &store);
        const QString big
            = writeFile(dir, QStringLiteral("big.png"), pngBytes() + QByteArray(10 * 1000 * 1000, '\x7f'));
        auto options = quick();
        options.answerTimeout = 500ms;
        const QJsonObject result = upload(QStringLiteral("pay_1"), options, big);
        QCOMPARE(result, (QJsonObject{ { "statusCode", 0 }, { "error", timedOutMessage } }));
        QCOMPARE(stalled.answered(), 0);
    }

    // Once the body has gone out, the answer is waited for as long as the
    // answer limit says, even where the client's transfer time-out for other
    // calls is shorter: the service may work that long on a proof.
    void slowAnswerIsWaitedForUpToItsLimit_data()
    {
        QTest::addColumn<int>("answerMs");
        QTest::addColumn<int>("limitMs");
        QTest::addColumn<int>("status"); // 0: timed out
        QTest::addColumn<int>("requests");
        QTest::newRow("within the limit") << 900 << 2500 << 201 << 1;
        QTest::newRow("past the limit") << 900 << 400 << 0 << 3;
    }
    void slowAnswerIsWaitedForUpToItsLimit()
    {
        QFETCH(int, answerMs);
        QFETCH(int, limitMs);
        api.connection().http().setTransferTimeout(300ms);
        const auto restore
            = qScopeGuard([&] { api.connection().http().setTransferTimeout(HttpClient::DefaultTransferTimeout); });
        service->on("POST", proofPath, ScriptedReply(created).after(answerMs));
        auto options = quick();
        options.answerTimeout = std::chrono::milliseconds(limitMs);
        const QJsonObject result = upload(QStringLiteral("pay_1"), options);
        QTEST(result.value("statusCode").toInt(), "status");
        QTEST(int(service->count(proofPath)), "requests");
        if (result.value("statusCode").toInt() == 0)
            QCOMPARE(result.value("error").toString(), timedOutMessage);
    }

    // Nobody wants the upload any more (its dialog has closed): no retry.
    void stopsWhenNotWanted()
    {
        service->on("POST", proofPath, ScriptedReply::never());
        auto options = quick([] { return false; });
        options.answerTimeout = 200ms;
        const QJsonObject result = upload(QStringLiteral("pay_1"), options);
        QCOMPARE(result.value("statusCode").toInt(), 0);
        QCOMPARE(service->count(proofPath), 1);
    }
};

QTEST_GUILESS_MAIN(PaymentProofUploadTest)
#include "payment_proof_upload_test.moc"
