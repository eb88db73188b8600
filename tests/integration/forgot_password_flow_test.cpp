// The reset page's step machine against a scripted service: the exact request
// bodies, every failure's banner text, "Change email", "Resend code", leaving
// for the sign-in page, and a page closed while its request is in flight.
#include "fixtures/test_session.h"
#include "fixtures/test_support.h"
#include "screens/auth/forgot_password_screen.h"
#include "services/api_service.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QTest>

using namespace velmora;
using velmora::test::ScriptedReply;
using velmora::test::TestSession;
using velmora::test::waitUntil;

namespace {
const QString forgotPath = TestSession::apiPath(QStringLiteral("/auth/desktop/forgot-password/"));
const QString verifyPath = TestSession::apiPath(QStringLiteral("/auth/desktop/verify-otp/"));
const ScriptedReply sent = ScriptedReply::json(200, QJsonObject{ { "detail", "Code sent." } });
} // namespace

class ForgotPasswordFlowTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestSession> session;
    std::unique_ptr<ForgotPasswordScreenState> state;

    // A page already on the code step, with a valid form filled in.
    void reachCodeStep()
    {
        session->service().on("POST", forgotPath, sent);
        state->setEmail(QStringLiteral("ann@x.io"));
        QCoro::waitFor(state->sendOTP());
        QCOMPARE(state->step(), int(ForgotPasswordScreenState::CodeStep));
        state->setCode(QStringLiteral("123456"));
        state->setNewPassword(QStringLiteral("new-password"));
        state->setConfirmPassword(QStringLiteral("new-password"));
        session->service().clearRequests();
    }

private Q_SLOTS:
    void init()
    {
        session = std::make_unique<TestSession>();
        state = std::make_unique<ForgotPasswordScreenState>();
    }
    void cleanup()
    {
        state.reset();
        session.reset();
    }

    // The address goes trimmed and lower-cased while the code step shows it as
    // typed; passwords go exactly as typed. No login token on either call.
    void fullResetSendsExactBodies()
    {
        session->store().values = { { TokenStore::accessTokenKey, "stale" } };
        QCoro::waitFor(ApiService::instance().loadTokens());
        session->service().on("POST", forgotPath, ScriptedReply(sent).after(150));
        session->service().on(
            "POST", verifyPath, ScriptedReply::json(200, QJsonObject{ { "detail", "Password reset." } }));

        state->setEmail(QStringLiteral("  Ann.Lee@Example.COM \t"));
        auto request = state->sendOTP();
        QVERIFY(state->loading());
        QCoro::waitFor(std::move(request));
        QVERIFY(!state->loading());
        QCOMPARE(state->step(), int(ForgotPasswordScreenState::CodeStep));
        QCOMPARE(state->sentTo(), QStringLiteral("Ann.Lee@Example.COM"));
        QVERIFY(!state->hasError());

        QCOMPARE(session->service().count(forgotPath), 1);
        const auto ask = session->service().requestsTo(forgotPath).first();
        QCOMPARE(ask.body, QByteArray(R"({"email":"ann.lee@example.com"})"));
        QCOMPARE(ask.header("content-type"), QByteArray("application/json"));
        QVERIFY(ask.header("authorization").isEmpty());

        state->setCode(QStringLiteral("123456"));
        state->setNewPassword(QStringLiteral(" pass word1 "));
        state->setConfirmPassword(QStringLiteral(" pass word1 "));
        QCoro::waitFor(state->verifyOTP());
        QCOMPARE(state->step(), int(ForgotPasswordScreenState::DoneStep));
        QVERIFY(!state->loading());
        const auto reset = session->service().requestsTo(verifyPath).first();
        QCOMPARE(reset.body,
            QByteArray(R"({"email":"ann.lee@example.com","code":"123456",)"
                       R"("new_password":" pass word1 ","confirm_password":" pass word1 "})"));
        QVERIFY(reset.header("authorization").isEmpty());
    }

    void failures_data()
    {
        QTest::addColumn<bool>("verifying"); // false: the code request, true: the reset
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body"); // empty with status 0: the connection drops
        QTest::addColumn<QString>("banner");

        const QString connection = QStringLiteral("Connection error.");
        const QString raised = QStringLiteral("Connection error. Check your internet.");
        QTest::newRow("request: 400 with error")
            << false << 400 << QByteArray(R"({"error":"No such account."})") << "No such account.";
        QTest::newRow("request: 429 without error") << false << 429 << QByteArray("{}") << "Request failed.";
        QTest::newRow("request: 500 not JSON") << false << 500 << QByteArray("<h1>oops</h1>") << connection;
        QTest::newRow("request: body not an object") << false << 200 << QByteArray("[1]") << connection;
        QTest::newRow("request: connection dropped") << false << 0 << QByteArray() << connection;
        QTest::newRow("request: error is a number") << false << 400 << QByteArray(R"({"error":42})") << raised;
        QTest::newRow("reset: 400 with error")
            << true << 400 << QByteArray(R"({"error":"Invalid or expired code."})") << "Invalid or expired code.";
        QTest::newRow("reset: 400 with null error")
            << true << 400 << QByteArray(R"({"error":null})") << "Verification failed.";
        QTest::newRow("reset: 500 not JSON") << true << 500 << QByteArray("Internal Server Error") << connection;
        QTest::newRow("reset: error is a list") << true << 400 << QByteArray(R"({"error":["bad code"]})") << raised;
        QTest::newRow("reset: error is an object")
            << true << 400 << QByteArray(R"({"error":{"code":"bad"}})") << raised;
    }
    void failures()
    {
        QFETCH(bool, verifying);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, banner);

        const ScriptedReply reply
            = status == 0 ? ScriptedReply::dropped() : ScriptedReply::raw(status, body, "application/json");
        if (verifying) {
            reachCodeStep();
            session->service().on("POST", verifyPath, reply);
            QCoro::waitFor(state->verifyOTP());
            QCOMPARE(state->step(), int(ForgotPasswordScreenState::CodeStep));
        } else {
            session->service().on("POST", forgotPath, reply);
            state->setEmail(QStringLiteral("ann@x.io"));
            QCoro::waitFor(state->sendOTP());
            QCOMPARE(state->step(), int(ForgotPasswordScreenState::EmailStep));
        }
        QCOMPARE(state->error(), banner);
        QVERIFY(!state->loading());
        // What was entered survives.
        QCOMPARE(state->email(), QStringLiteral("ann@x.io"));
        if (verifying) {
            QCOMPARE(state->code(), QStringLiteral("123456"));
            QCOMPARE(state->newPassword(), QStringLiteral("new-password"));
        }
    }

    // An invalid form shows its messages and sends nothing.
    void invalidFormsSendNothing()
    {
        state->setEmail(QStringLiteral("ann@example"));
        QCoro::waitFor(state->sendOTP());
        QCOMPARE(state->emailError(), QStringLiteral("Enter a valid email"));

        reachCodeStep();
        QVERIFY(state->emailError().isEmpty()); // the e-mail form is gone
        state->setCode(QStringLiteral("12345"));
        state->setConfirmPassword(QStringLiteral("new-password "));
        QCoro::waitFor(state->verifyOTP());
        QCOMPARE(state->codeError(), QStringLiteral("Enter all 6 digits"));
        QCOMPARE(state->confirmError(), QStringLiteral("Passwords do not match"));
        QVERIFY(state->newPasswordError().isEmpty());
        QVERIFY(session->service().requests().isEmpty());
    }

    // After a failed reset, "Change email" goes back with no banner and an
    // empty code; sending again returns to the code step with the passwords kept.
    void changeEmailAfterFailedReset()
    {
        reachCodeStep();
        session->service().on(
            "POST", verifyPath, ScriptedReply::json(400, QJsonObject{ { "error", "Invalid or expired code." } }));
        QCoro::waitFor(state->verifyOTP());
        QVERIFY(state->hasError());

        state->changeEmail();
        QCOMPARE(state->step(), int(ForgotPasswordScreenState::EmailStep));
        QVERIFY(!state->hasError());
        QVERIFY(state->code().isEmpty());
        QCOMPARE(state->email(), QStringLiteral("ann@x.io"));

        state->setEmail(QStringLiteral("bob@x.io"));
        QCoro::waitFor(state->sendOTP());
        QCOMPARE(state->step(), int(ForgotPasswordScreenState::CodeStep));
        QCOMPARE(state->newPassword(), QStringLiteral("new-password"));
        QCOMPARE(state->confirmPassword(), QStringLiteral("new-password"));
        QVERIFY(state->codeError().isEmpty());
        QCOMPARE(session->service().requestsTo(forgotPath).last().body, QByteArray(R"({"email":"bob@x.io"})"));
    }

    // "Resend code" asks again for the same address, skips the e-mail rules,
    // clears the banner when it starts and stays on the code step.
    void resendStaysOnCodeStep()
    {
        reachCodeStep();
        session->service().on(
            "POST", verifyPath, ScriptedReply::json(400, QJsonObject{ { "error", "Invalid or expired code." } }));
        QCoro::waitFor(state->verifyOTP());
        session->service().on("POST", forgotPath, ScriptedReply(sent).after(150));

        state->resendCode();
        QVERIFY(!state->hasError());
        QVERIFY(state->loading());
        QVERIFY(waitUntil([&] { return !state->loading(); }));
        QCOMPARE(state->step(), int(ForgotPasswordScreenState::CodeStep));
        QCOMPARE(session->service().requestsTo(forgotPath).size(), 1);
        QCOMPARE(session->service().requestsTo(forgotPath).first().body, QByteArray(R"({"email":"ann@x.io"})"));

        // A failed resend shows its banner on the code step.
        session->service().on(
            "POST", forgotPath, ScriptedReply::json(429, QJsonObject{ { "error", "Too many requests." } }));
        state->resendCode();
        QVERIFY(waitUntil([&] { return !state->loading(); }));
        QCOMPARE(state->error(), QStringLiteral("Too many requests."));
        QCOMPARE(state->step(), int(ForgotPasswordScreenState::CodeStep));
    }

    // "Back to Sign In" and "Sign In" show the sign-in page in place of this one.
    void leavesForSignIn()
    {
        Router &router = session->router();
        QCOMPARE(router.location(), QStringLiteral("/login"));
        router.push(QStringLiteral("/forgot-password"));
        QCOMPARE(router.stack()->count(), 2);

        state->setRouter(&router);
        state->backToSignIn();
        QCOMPARE(router.location(), QStringLiteral("/login"));
        QCOMPARE(router.stack()->count(), 1); // back to the one sign-in page, nothing pushed
    }

    // A second Enter, a double click, "Resend code" while a request is out:
    // nothing more is sent (a second code would void the first one mailed).
    void secondRequestWhileInFlightIsIgnored_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::newRow("send code twice") << "send"
                                         << "send";
        QTest::newRow("resend while sending") << "resend"
                                              << "resend";
        QTest::newRow("reset twice") << "reset"
                                     << "reset";
        QTest::newRow("resend while resetting") << "reset"
                                                << "resend";
    }
    void secondRequestWhileInFlightIsIgnored()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        const auto act = [&](const QString &what) {
            if (what == u"send")
                state->submitEmail();
            else if (what == u"resend")
                state->resendCode();
            else
                state->submitReset();
        };
        if (first == u"send") {
            state->setEmail(QStringLiteral("ann@x.io"));
        } else {
            reachCodeStep();
        }
        session->service().on("POST", forgotPath, ScriptedReply(sent).after(150));
        session->service().on("POST", verifyPath, ScriptedReply::json(400, QJsonObject()).after(150));

        act(first);
        QVERIFY(state->loading());
        act(second);
        QVERIFY(waitUntil([&] { return !state->loading(); }));
        QCOMPARE(session->service().requests().size(), 1);

        // Once the answer is in, the next request goes out.
        act(second);
        QVERIFY(waitUntil([&] { return session->service().requests().size() == 2; }));
        QVERIFY(waitUntil([&] { return !state->loading(); }));
    }

    // The page closes while its request is in flight: the answer is dropped.
    void closedDuringRequest()
    {
        session->service().on("POST", forgotPath, ScriptedReply(sent).after(150));
        state->setEmail(QStringLiteral("ann@x.io"));
        state->submitEmail();
        QVERIFY(waitUntil([&] { return session->service().count(forgotPath) == 1; }));
        state.reset();
        QTest::qWait(300); // the answer arrives for a page that no longer exists
    }
};

QTEST_GUILESS_MAIN(ForgotPasswordFlowTest)
#include "forgot_password_flow_test.moc"
