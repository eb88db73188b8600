// The proof dialog's state against a scripted service: where each message
// shows (under the box or in the form), what a picked file does, the texts
// sent trimmed, the success and failure results, and a dialog closed while
// its upload is in flight or between its retries.
#include "fixtures/fake_service.h"
#include "fixtures/test_support.h"
#include "screens/billing/payment_proof_dialog.h"
#include "services/api_service.h"
#include "services/token_store.h"

#include <QBuffer>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroTask>

using namespace velmora;
using velmora::test::FakeService;
using velmora::test::ScriptedReply;
using velmora::test::waitUntil;

namespace {

const QString proofPath = QStringLiteral("/api/v1/auth/payments/pay_7/proof/");

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write a test file");
    return path;
}

QByteArray jpegBytes()
{
    QImage image(16, 12, QImage::Format_RGB32);
    image.fill(Qt::white);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 85);
    return bytes;
}

} // namespace

class PaymentProofDialogTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeService> service;
    std::unique_ptr<PaymentProofDialogState> state;
    MemoryTokenStore store;
    QTemporaryDir dir;
    QString receipt;
    QString textFile;

    // An open dialog for pay_7 with the receipt attached.
    void openWithImage()
    {
        state->begin(QStringLiteral("pay_7"));
        state->pickImage(QUrl::fromLocalFile(receipt));
        QVERIFY(state->hasImage());
    }
    struct Placement {
        bool under;
        bool inForm;
    };
    Placement placement() const { return { state->errorUnderBox(), state->errorInForm() }; }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        receipt = writeFile(dir, QStringLiteral("receipt.jpg"), jpegBytes());
        textFile = writeFile(dir, QStringLiteral("notes.jpg"), "just text, named like a photo");
    }
    void init()
    {
        service = std::make_unique<FakeService>();
        store.values = { { TokenStore::accessTokenKey, "access" } };
        ApiService::instance().configure(QUrl(service->origin().toString() + "/api/v1"), &store);
        QCoro::waitFor(ApiService::instance().loadTokens());
        state = std::make_unique<PaymentProofDialogState>();
        state->setRetryStep(20);
        state->setAnswerTimeout(2000);
    }
    void cleanup()
    {
        state.reset();
        service.reset();
    }

    // The message's place follows the attachment: under the box without an
    // image (the outline turns red), in the form's own box with one.
    void errorPlacements()
    {
        state->begin(QStringLiteral("pay_7"));
        QSignalSpy placed(state.get(), &PaymentProofDialogState::errorPlacementChanged);
        QCoro::waitFor(state->submitProof());
        QCOMPARE(state->errorText(), PaymentProofDialogState::noImageMessage);
        QVERIFY(state->errorUnderBox() && !state->errorInForm());
        QCOMPARE(service->requests().size(), 0);

        // A file that is no image: refused at once, under the box.
        state->pickImage(QUrl::fromLocalFile(textFile));
        QVERIFY(!state->hasImage());
        QCOMPARE(state->errorText(), QStringLiteral("This file is not a JPEG, PNG or WEBP image."));

        // A good image clears the message; a failed upload puts it in the form.
        state->pickImage(QUrl::fromLocalFile(receipt));
        QVERIFY(state->hasImage() && state->errorText().isEmpty());
        service->on("POST", proofPath, ScriptedReply::json(400, QJsonObject{ { "error", "Hash not found." } }));
        QCoro::waitFor(state->submitProof());
        QCOMPARE(state->errorText(), QStringLiteral("Hash not found."));
        QVERIFY(!state->errorUnderBox() && state->errorInForm());

        // Removing the image keeps the message and moves it under the box.
        state->removeImage();
        QCOMPARE(state->errorText(), QStringLiteral("Hash not found."));
        QVERIFY(state->errorUnderBox() && !state->errorInForm());
        // A wrong pick with an image attached keeps the image.
        state->pickImage(QUrl::fromLocalFile(receipt));
        state->pickImage(QUrl::fromLocalFile(textFile));
        QVERIFY(state->hasImage() && state->errorInForm());
        QVERIFY(placed.count() >= 4);
    }

    // What the form shows for each result.
    void results_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("done");
        QTest::addColumn<QString>("message");

        QTest::newRow("201") << 201 << QByteArray(R"({"detail":"Proof received."})") << true << "";
        QTest::newRow("202 without a body") << 202 << QByteArray() << true << "";
        QTest::newRow("error") << 409 << QByteArray(R"({"error":"Too many proofs.","detail":"x"})") << false
                               << "Too many proofs.";
        QTest::newRow("detail only") << 400 << QByteArray(R"({"detail":"Bad image."})") << false << "Bad image.";
        QTest::newRow("array") << 400 << QByteArray(R"(["hash","missing"])") << false << R"(["hash","missing"])";
        QTest::newRow("neither") << 400 << QByteArray(R"({"code":7})") << false << "Upload failed. Please try again.";
        QTest::newRow("blank error") << 400 << QByteArray(R"({"error":" "})") << false
                                     << "Upload failed. Please try again.";
        QTest::newRow("500 claiming success")
            << 500 << QByteArray(R"({"statusCode":201})") << false << "Upload failed. Please try again.";
        QTest::newRow("html page") << 502 << QByteArray("<html>Bad gateway</html>") << false
                                   << "Server error (502): <html>Bad gateway</html>";
        QTest::newRow("empty 500") << 500 << QByteArray() << false << "Server returned status 500 with no body.";
    }
    void results()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        service->on("POST", proofPath, ScriptedReply::raw(status, body, "application/json"));
        openWithImage();
        state->setTxHash(QStringLiteral("  0xfeed  "));
        state->setNotes(QStringLiteral("   "));
        QCoro::waitFor(state->submitProof());
        QTEST(state->done(), "done");
        QTEST(state->errorText(), "message");
        QVERIFY(!state->uploading());
        // Sent trimmed; a note of spaces is not sent at all.
        const QByteArray sent = service->requests().first().body;
        QVERIFY(sent.contains("\r\n\r\n0xfeed\r\n"));
        QVERIFY(!sent.contains("name=\"notes\""));
        // After a failure the form is as it was and can be sent again.
        if (!state->done()) {
            QVERIFY(state->hasImage());
            QCOMPARE(state->txHash(), QStringLiteral("  0xfeed  "));
        }
    }

    // Closed during the upload: the late answer changes nothing.
    void closedDuringUpload()
    {
        service->on("POST", proofPath, ScriptedReply::json(400, QJsonObject{ { "error", "late" } }).after(300));
        openWithImage();
        auto upload = state->submitProof();
        QVERIFY(state->uploading());
        QVERIFY(waitUntil([&] { return service->count(proofPath) == 1; }));
        state->close();
        QCoro::waitFor(std::move(upload));
        QVERIFY(!state->isOpen() && !state->uploading() && !state->done());
        QVERIFY(state->errorText().isEmpty());
        QVERIFY(state->txHash().isEmpty() && state->notes().isEmpty());
        // A pick that arrives after closing is ignored too.
        state->removeImage();
        state->pickImage(QUrl::fromLocalFile(receipt));
        QVERIFY(!state->hasImage());
    }

    // Closed between attempts: no further attempt, and a new opening is not
    // disturbed by the old upload.
    void closingStopsTheRetries()
    {
        service->on("POST", proofPath, ScriptedReply::never());
        state->setAnswerTimeout(200);
        state->setRetryStep(400);
        openWithImage();
        auto upload = state->submitProof();
        QVERIFY(waitUntil([&] { return service->count(proofPath) == 1; }));
        state->close();
        state->begin(QStringLiteral("pay_8"));
        QCoro::waitFor(std::move(upload));
        QCOMPARE(service->count(proofPath), 1);
        QVERIFY(!state->uploading() && state->errorText().isEmpty());
        QCOMPARE(state->paymentId(), QStringLiteral("pay_8"));
    }

    // One upload at a time; a new opening starts from an empty form.
    void oneUploadAtATimeAndFreshForm()
    {
        service->on("POST", proofPath, ScriptedReply::json(201, QJsonObject()).after(200));
        openWithImage();
        auto first = state->submitProof();
        QCoro::waitFor(state->submitProof()); // ignored while the first runs
        QCoro::waitFor(std::move(first));
        QVERIFY(state->done());
        QCOMPARE(service->count(proofPath), 1);
        QCoro::waitFor(state->submitProof()); // and after success, nothing more
        QCOMPARE(service->count(proofPath), 1);

        state->close();
        state->begin(QStringLiteral("pay_7"));
        QVERIFY(!state->done() && !state->hasImage() && state->errorText().isEmpty());
        QVERIFY(state->txHash().isEmpty() && state->notes().isEmpty());
    }
};

QTEST_GUILESS_MAIN(PaymentProofDialogTest)
#include "payment_proof_dialog_test.moc"
