// The password change page against a scripted service: the exact request on
// the common path, the result table, a second submission while one is in
// flight, the fields after a success, and a page closed mid-request.
#include "fixtures/test_session.h"
#include "fixtures/test_support.h"
#include "screens/auth/change_password_screen.h"
#include "services/api_service.h"

#include <QCoro/QCoroTask>
#include <QJsonDocument>
#include <QTest>

using namespace velmora;
using velmora::test::ScriptedReply;
using velmora::test::TestSession;
using velmora::test::waitUntil;

namespace {
const QString changePath = TestSession::apiPath(QStringLiteral("/auth/desktop/change-password/"));
const QString refreshPath = TestSession::apiPath(QStringLiteral("/auth/refresh/"));
} // namespace

class ChangePasswordFlowTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestSession> session;
    std::unique_ptr<ChangePasswordScreenState> state;

    void fillValidForm()
    {
        state->setCurrentPassword(QStringLiteral(" old pass "));
        state->setNewPassword(QStringLiteral("New-pass 1 "));
        state->setConfirmPassword(QStringLiteral("New-pass 1 "));
    }

private Q_SLOTS:
    void init()
    {
        session = std::make_unique<TestSession>();
        session->store().values = { { TokenStore::accessTokenKey, "acc" }, { TokenStore::refreshTokenKey, "ref" } };
        QCoro::waitFor(ApiService::instance().loadTokens());
        state = std::make_unique<ChangePasswordScreenState>();
        state->setRouter(&session->router());
    }
    void cleanup()
    {
        state.reset();
        session.reset();
    }

    // The three texts go exactly as typed, in that key order, with the bearer token.
    void sendsTheChangeOnTheCommonPath()
    {
        session->service().on("POST", changePath, ScriptedReply::json(200, QJsonObject{ { "detail", "Changed." } }));
        fillValidForm();
        QCoro::waitFor(state->_submit());
        QCOMPARE(session->service().count(changePath), 1);
        const auto sent = session->service().requestsTo(changePath).first();
        QCOMPARE(sent.body,
            QByteArray(R"({"current_password":" old pass ","new_password":"New-pass 1 ",)"
                       R"("confirm_password":"New-pass 1 "})"));
        QCOMPARE(sent.header("authorization"), QByteArray("Bearer acc"));
        QCOMPARE(sent.header("content-type"), QByteArray("application/json"));
    }

    void results_data()
    {
        QTest::addColumn<int>("status"); // 0: the connection drops
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("succeeds");
        QTest::addColumn<QString>("banner");

        const QString connection = QStringLiteral("Connection error.");
        QTest::newRow("200 with detail") << 200 << QByteArray(R"({"detail":"Password changed."})") << true << "";
        QTest::newRow("200 empty object") << 200 << QByteArray("{}") << true << "";
        // The service changed the password; an odd body does not undo that.
        QTest::newRow("200 not JSON") << 200 << QByteArray("OK") << true << "";
        QTest::newRow("200 empty body") << 200 << QByteArray() << true << "";
        QTest::newRow("400 with error") << 400 << QByteArray(R"({"error":"Current password is incorrect."})") << false
                                        << "Current password is incorrect.";
        QTest::newRow("400 without error")
            << 400 << QByteArray(R"({"detail":"no"})") << false << "Failed to change password.";
        QTest::newRow("400 null error") << 400 << QByteArray(R"({"error":null})") << false
                                        << "Failed to change password.";
        QTest::newRow("400 not JSON") << 400 << QByteArray("<html>Bad</html>") << false << connection;
        QTest::newRow("429 with error") << 429 << QByteArray(R"({"error":"Too many attempts."})") << false
                                        << "Too many attempts.";
        QTest::newRow("error not text") << 400 << QByteArray(R"({"error":["bad"]})") << false
                                        << "Connection error. Check your internet.";
        QTest::newRow("maintenance") << 503 << QByteArray(R"({"maintenance":true,"message":"Back soon"})") << false
                                     << connection;
        QTest::newRow("connection dropped") << 0 << QByteArray() << false << connection;
    }
    void results()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, succeeds);
        QFETCH(QString, banner);
        session->service().on("POST", changePath,
            status == 0 ? ScriptedReply::dropped() : ScriptedReply::raw(status, body, "application/json"));
        fillValidForm();
        QCoro::waitFor(state->_submit());

        QCOMPARE(state->changed(), succeeds);
        QCOMPARE(state->errorText(), banner);
        QVERIFY(!state->busy());
        // After a success nothing of the passwords is kept; after a failure
        // the form stays filled in for another try.
        const QStringList fields{ state->currentPassword(), state->newPassword(), state->confirmPassword() };
        QCOMPARE(fields,
            succeeds ? QStringList({ "", "", "" }) : QStringList({ " old pass ", "New-pass 1 ", "New-pass 1 " }));
    }

    // An expired token is refreshed once; the repeat's answer is the result.
    void refreshesOnceOn401()
    {
        session->service().enqueue("POST", changePath, ScriptedReply::json(401, QJsonObject{ { "error", "expired" } }));
        session->service().on("POST", refreshPath, ScriptedReply::json(200, QJsonObject{ { "access", "acc2" } }));
        session->service().on(
            "POST", changePath, ScriptedReply::json(400, QJsonObject{ { "error", "Current password is incorrect." } }));
        fillValidForm();
        QCoro::waitFor(state->_submit());
        QCOMPARE(session->service().count(changePath), 2);
        QCOMPARE(session->service().requestsTo(changePath).last().header("authorization"), QByteArray("Bearer acc2"));
        QCOMPARE(state->errorText(), QStringLiteral("Current password is incorrect."));
    }

    // Enter pressed again while the change is on its way sends nothing more.
    void secondSubmitWhileBusyIsIgnored()
    {
        session->service().on(
            "POST", changePath, ScriptedReply::json(200, QJsonObject{ { "detail", "Changed." } }).after(200));
        fillValidForm();
        state->submit();
        QVERIFY(state->busy());
        state->submit();
        state->submit();
        QVERIFY(waitUntil([&] { return state->changed(); }));
        QTest::qWait(100); // a second request would have arrived by now
        QCOMPARE(session->service().count(changePath), 1);
    }

    // Field checks run on submission only and stop the request.
    void invalidFormSendsNothing()
    {
        state->setNewPassword(QStringLiteral("short"));
        QVERIFY(state->newError().isEmpty()); // typing shows nothing
        QCoro::waitFor(state->_submit());
        QCOMPARE(state->currentError(), QStringLiteral("Current password is required"));
        QCOMPARE(state->newError(), QStringLiteral("Must be at least 8 characters"));
        QCOMPARE(state->confirmError(), QStringLiteral("Please confirm your new password"));
        QVERIFY(session->service().requests().isEmpty());
        QVERIFY(!state->busy());
    }

    // A page closed while its request is in flight ignores the answer.
    void closedPageIgnoresTheAnswer()
    {
        session->service().on(
            "POST", changePath, ScriptedReply::json(200, QJsonObject{ { "detail", "Changed." } }).after(150));
        fillValidForm();
        state->submit();
        QVERIFY(waitUntil([&] { return session->service().count(changePath) == 1; }));
        state.reset();
        QTest::qWait(300); // the answer arrives and finds no page
    }

    void cancelGoesToTheDashboard()
    {
        session->service().on("GET", TestSession::apiPath(QStringLiteral("/auth/me/")),
            ScriptedReply::json(200, QJsonObject{ { "email", "ann@x.io" } }));
        session->start();
        session->router().replace(QStringLiteral("/change-password"));
        QCOMPARE(session->router().location(), QStringLiteral("/change-password"));
        state->backToDashboard();
        QCOMPARE(session->router().location(), QStringLiteral("/dashboard"));
    }
};

QTEST_GUILESS_MAIN(ChangePasswordFlowTest)
#include "change_password_flow_test.moc"
