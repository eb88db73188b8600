// The sign-in / create-account form against a scripted service: the validation
// table of both modes, what is actually sent (trimmed e-mail and user name,
// password as typed), one request however often it is submitted, messages
// that follow their field, the terms box, the mode switch, a clean form after
// the reset page, and where a success or a closed screen leaves the window.
#include "fixtures/test_session.h"
#include "fixtures/test_support.h"
#include "screens/auth/login_screen.h"

#include <QCoro/QCoroTask>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace velmora;
using velmora::test::ScriptedReply;
using velmora::test::TestSession;
using velmora::test::waitUntil;

namespace {
const QString loginPath = TestSession::apiPath(QStringLiteral("/auth/login/"));
const QString registerPath = TestSession::apiPath(QStringLiteral("/auth/register/"));
const QJsonObject user{ { "id", 4 }, { "email", "ann@x.io" }, { "username", "ann" }, { "credits", 10 } };
// One answer body serves both modes: the tests send it with 200 for a sign-in and with 201 for a
// registration. It copies `user`, so it has to be defined after it.
const QJsonObject accepted{ { "access", "a1" }, { "refresh", "r1" }, { "user", user } };
} // namespace

// Drives the form state directly, without a window. A test fills the fields, submits, then looks
// at three places: the state's messages, the requests the scripted service has recorded, and the
// router's location. init() scripts refusals for both endpoints, so a test that wants a success
// has to script its own reply before it submits.
class LoginStateTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestSession> session;
    // Holds pointers into `session` (its auth and its router), so it must be destroyed first. The
    // declaration order gives that by itself, and cleanup() spells it out.
    std::unique_ptr<LoginScreenState> state;

    // Adds up both endpoints, so a request that went to the wrong one still shows in the total.
    int requestCount() const { return session->service().count(loginPath) + session->service().count(registerPath); }

    // Brings the form into the wanted mode and types the three texts. Call it before
    // setAgreedToTerms(): the mode switch unticks the box, so a tick set earlier would be lost
    // whenever the mode changes here.
    void fill(bool isRegister, const QString &email, const QString &username, const QString &password)
    {
        if (state->isRegister() != isRegister)
            state->toggleMode();
        state->setEmail(email);
        state->setUsername(username);
        state->setPassword(password);
    }

private Q_SLOTS:
    // Builds a fresh session and form for every test and every data row, so request counts start
    // at zero. The replies are scripted before start(), and the form is connected once the router
    // is known to stand on the sign-in page.
    void init()
    {
        session = std::make_unique<TestSession>();
        session->service().on(
            "POST", loginPath, ScriptedReply::json(401, QJsonObject{ { "error", "Invalid credentials" } }));
        // A refusal still counts as a request, which is enough for the tests that just ask whether
        // something was sent.
        session->service().on(
            "POST", registerPath, ScriptedReply::json(400, QJsonObject{ { "error", "Registration closed" } }));
        session->start();
        QCOMPARE(session->router().location(), QStringLiteral("/login"));
        state = std::make_unique<LoginScreenState>();
        state->setAuth(&session->auth());
        state->setRouter(&session->router());
    }
    void cleanup()
    {
        // The state goes before the session it points into. It may already be null here, as after
        // screenClosedWhileSigningIn(), and resetting it again does nothing.
        state.reset();
        session.reset();
    }

    // An empty expected message means that the field shows none. A row with three empty messages
    // is a valid form, and validation() then expects one request.
    void validation_data()
    {
        QTest::addColumn<bool>("isRegister");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("emailError");
        QTest::addColumn<QString>("usernameError");
        QTest::addColumn<QString>("passwordError");

        // clang-format off
        QTest::newRow("sign in: empty form") << false << "" << "" << "" << "Email required" << "" << "Password required";
        QTest::newRow("sign in: no @") << false << "ann.x.io" << "" << "pw" << "Invalid email" << "" << "";
        // Three spaces give "Invalid email", not "Email required": the check for a missing value
        // looks at the text as typed, before trimming.
        QTest::newRow("sign in: blank e-mail is not empty") << false << "   " << "" << "pw" << "Invalid email" << "" << "";
        // The same seven characters are refused in the registration row below, so the minimum
        // length belongs to that mode alone. The empty user name draws no message here either.
        QTest::newRow("sign in: no minimum, no user name") << false << "ann@x.io" << "" << "1234567" << "" << "" << "";
        QTest::newRow("sign in: blank password is typed text") << false << "ann@x.io" << "" << " " << "" << "" << "";
        QTest::newRow("register: empty form") << true << "" << "" << "" << "Email required" << "Username required" << "Password required";
        QTest::newRow("register: 7 characters") << true << "ann@x.io" << "ann" << "1234567" << "" << "" << "Minimum 8 characters";
        QTest::newRow("register: 8 characters") << true << "ann@x.io" << "ann" << "12345678" << "" << "" << "";
        // One space, six digits and one space make 8 characters. If the password were trimmed
        // before counting, 6 would be left and the row would fail.
        QTest::newRow("register: spaces count") << true << "ann@x.io" << "ann" << " 123456 " << "" << "" << "";
        QTest::newRow("register: each field its own message") << true << "ann" << "" << "short" << "Invalid email" << "Username required" << "Minimum 8 characters";
        // The service's rule for user names, checked on the name as it is sent (trimmed).
        const QString rule = LoginScreenState::usernameRuleMessage;
        // The typed text is not empty, so "Username required" does not apply. Trimmed it has no
        // characters left, and that breaks the naming rule instead.
        QTest::newRow("register: blank user name") << true << "ann@x.io" << "   " << "12345678" << "" << rule << "";
        QTest::newRow("register: 2 characters") << true << "ann@x.io" << "an" << "12345678" << "" << rule << "";
        QTest::newRow("register: 3 characters") << true << "ann@x.io" << "ann" << "12345678" << "" << "" << "";
        // 30 is the longest name accepted and 31 the first refused; the rows above do the same for
        // the lower end with 2 and 3.
        QTest::newRow("register: 30 characters") << true << "ann@x.io" << QString(30, u'a') << "12345678" << "" << "" << "";
        QTest::newRow("register: 31 characters") << true << "ann@x.io" << QString(31, u'a') << "12345678" << "" << rule << "";
        QTest::newRow("register: dots, dashes, underscores, digits") << true << "ann@x.io" << "a.n-n_2" << "12345678" << "" << "" << "";
        QTest::newRow("register: a space inside") << true << "ann@x.io" << "ann lee" << "12345678" << "" << rule << "";
        QTest::newRow("register: other characters") << true << "ann@x.io" << "ann@lee" << "12345678" << "" << rule << "";
        // Four characters are within the length limits, so it is the accented letter that is
        // refused: a check for letters of any script would let this name through.
        QTest::newRow("register: letters of other scripts") << true << "ann@x.io" << "anné" << "12345678" << "" << rule << "";
        // clang-format on
    }
    void validation()
    {
        QFETCH(bool, isRegister);
        QFETCH(QString, email);
        QFETCH(QString, username);
        QFETCH(QString, password);
        QFETCH(QString, emailError);
        QFETCH(QString, usernameError);
        QFETCH(QString, passwordError);

        fill(isRegister, email, username, password);
        // Ticked in every row, so that a registration with valid fields is not held back by the
        // terms and the request count depends on validation alone.
        state->setAgreedToTerms(true);
        // The result is not checked: a valid form is refused by the scripted reply as well, so it
        // would not tell the two cases apart.
        QCoro::waitFor(state->submitAndWait());
        QCOMPARE(state->emailError(), emailError);
        QCOMPARE(state->usernameError(), usernameError);
        QCOMPARE(state->passwordError(), passwordError);
        const bool valid = emailError.isEmpty() && usernameError.isEmpty() && passwordError.isEmpty();
        QCOMPARE(requestCount(), valid ? 1 : 0);
    }

    // The bodies are compared as whole objects, so a surplus key fails as much as a missing one: a
    // sign-in must not carry a user name.
    void sentValuesAreTrimmedExceptThePassword_data()
    {
        QTest::addColumn<bool>("isRegister");
        QTest::addColumn<QString>("username");
        QTest::addColumn<QJsonObject>("body");

        QTest::newRow("sign in") << false << ""
                                 << QJsonObject{ { "email", "ann@x.io" }, { "password", "  pass word \t" } };
        // The registration sends the password twice, as `password` and `password2`, and both keep
        // the surrounding spaces and the tab.
        QTest::newRow("register") << true << "\t ann  "
                                  << QJsonObject{ { "email", "ann@x.io" }, { "username", "ann" },
                                         { "password", "  pass word \t" }, { "password2", "  pass word \t" } };
    }
    void sentValuesAreTrimmedExceptThePassword()
    {
        QFETCH(bool, isRegister);
        QFETCH(QString, username);
        QFETCH(QJsonObject, body);

        fill(isRegister, QStringLiteral("  ann@x.io \n"), username, QStringLiteral("  pass word \t"));
        state->setAgreedToTerms(true);
        QCoro::waitFor(state->submitAndWait());
        const auto sent = session->service().requestsTo(isRegister ? registerPath : loginPath);
        // Has to come before sent.first(): a failed QCOMPARE leaves the function, so an empty list
        // is never read.
        QCOMPARE(sent.size(), 1);
        QCOMPARE(QJsonDocument::fromJson(sent.first().body).object(), body);
        // The typed texts themselves are left as they were.
        QCOMPARE(state->email(), QStringLiteral("  ann@x.io \n"));
    }

    void termsMustBeTicked()
    {
        QSignalSpy termsChanges(state.get(), &LoginScreenState::termsChanged);
        fill(true, QStringLiteral("ann@x.io"), QStringLiteral("ann"), QStringLiteral("password1"));

        QVERIFY(!QCoro::waitFor(state->submitAndWait()));
        QVERIFY(state->showTermsError());
        QCOMPARE(requestCount(), 0);

        // Unticking leaves the line; ticking removes it.
        state->setAgreedToTerms(false);
        QVERIFY(state->showTermsError());
        state->setAgreedToTerms(true);
        QVERIFY(!state->showTermsError());
        QVERIFY(state->agreedToTerms());
        // A lower bound, not an exact number: what matters is that the line's coming and going is
        // announced.
        QVERIFY(termsChanges.count() >= 2);

        // A form that fails validation stops before the terms are looked at.
        state->setAgreedToTerms(false);
        // Both faults are present now, no password and no tick. Just the password message may
        // appear, which shows that validation comes first and ends the attempt.
        state->setPassword(QString());
        QVERIFY(!QCoro::waitFor(state->submitAndWait()));
        QVERIFY(!state->showTermsError());
        QCOMPARE(state->passwordError(), QStringLiteral("Password required"));

        state->setPassword(QStringLiteral("password1"));
        state->setAgreedToTerms(true);
        QCoro::waitFor(state->submitAndWait());
        // The total covers all three submits, so the two refused attempts sent nothing.
        QCOMPARE(requestCount(), 1);
    }

    void modeSwitchResetsTheTermsBoxAndTheBanner()
    {
        // A failed sign-in leaves the session's error on the banner, until
        // the form changes: it does not follow the user to the other form.
        fill(false, QStringLiteral("ann@x.io"), QString(), QStringLiteral("pw"));
        QVERIFY(!QCoro::waitFor(state->submitAndWait()));
        QCOMPARE(state->errorText(), QStringLiteral("Invalid credentials"));

        state->toggleMode();
        QVERIFY(state->isRegister());
        QCOMPARE(state->errorText(), QString());
        state->setUsername(QStringLiteral("ann"));
        QCoro::waitFor(state->submitAndWait()); // validation fails: "pw" is short
        QCOMPARE(state->passwordError(), QStringLiteral("Minimum 8 characters"));
        // With the password long enough the fields pass, and the submit gets as far as the terms,
        // which nobody has ticked.
        state->setPassword(QStringLiteral("password1"));
        QCoro::waitFor(state->submitAndWait());
        QVERIFY(state->showTermsError());

        // Going back drops the terms line but keeps the three typed texts.
        state->toggleMode();
        QVERIFY(!state->isRegister());
        QVERIFY(!state->showTermsError());
        QVERIFY(!state->agreedToTerms());
        QCOMPARE(state->email(), QStringLiteral("ann@x.io"));
        QCOMPARE(state->username(), QStringLiteral("ann"));
        QCOMPARE(state->password(), QStringLiteral("password1"));

        // The tick is set in sign-in mode this time, to show that switching towards registration
        // clears it too.
        state->setAgreedToTerms(true);
        state->toggleMode();
        QVERIFY(state->isRegister());
        QVERIFY(!state->agreedToTerms());
        QVERIFY(!state->showTermsError());
        // The one request is the failed sign-in at the start; of the two registration attempts,
        // validation stopped the first and the terms the second.
        QCOMPARE(requestCount(), 1);
    }

    // Seven characters are too few for a registration but fine for a sign-in, so a message kept
    // across the switch would complain about a rule that no longer applies.
    void modeSwitchDropsMessagesOfTheOtherRules()
    {
        fill(true, QStringLiteral("ann@x.io"), QString(), QStringLiteral("1234567"));
        QCoro::waitFor(state->submitAndWait());
        QCOMPARE(state->passwordError(), QStringLiteral("Minimum 8 characters"));
        QCOMPARE(state->usernameError(), QStringLiteral("Username required"));
        state->toggleMode();
        QCOMPARE(state->passwordError(), QString());
        QCOMPARE(state->usernameError(), QString());
    }

    void successGoesToTheDashboard_data()
    {
        QTest::addColumn<bool>("isRegister");
        QTest::newRow("sign in") << false;
        QTest::newRow("create account") << true;
    }
    void successGoesToTheDashboard()
    {
        QFETCH(bool, isRegister);
        // Takes the place of the refusals scripted in init() for the same paths.
        session->service().on("POST", loginPath, ScriptedReply::json(200, accepted));
        session->service().on("POST", registerPath, ScriptedReply::json(201, accepted));
        fill(isRegister, QStringLiteral("ann@x.io"), QStringLiteral("ann"), QStringLiteral("password1"));
        state->setAgreedToTerms(true);

        // Created after the form is filled, so it counts the signals of the submit and not those
        // of the setup.
        QSignalSpy sessionChanges(state.get(), &LoginScreenState::sessionChanged);
        QVERIFY(QCoro::waitFor(state->submitAndWait()));
        QVERIFY(sessionChanges.count() >= 2); // loading, then done
        QVERIFY(!state->isLoading());
        QCOMPARE(state->errorText(), QString());
        QVERIFY(session->auth().isLoggedIn());
        QCOMPARE(session->router().location(), QStringLiteral("/dashboard"));
        // The sign-in page must not stay in the history under the dashboard, or going back would
        // show it to a signed-in user.
        QVERIFY(!session->router().canGoBack());
    }

    void failureStaysOnTheForm()
    {
        fill(false, QStringLiteral("ann@x.io"), QString(), QStringLiteral("pw"));
        QVERIFY(!QCoro::waitFor(state->submitAndWait()));
        QCOMPARE(session->router().location(), QStringLiteral("/login"));
        QCOMPARE(state->errorText(), QStringLiteral("Invalid credentials"));
    }

    // The page is put on top of the sign-in page and does not replace it, so back() finds the form
    // again.
    void forgotPasswordIsPushed()
    {
        state->forgotPassword();
        QCOMPARE(session->router().location(), QStringLiteral("/forgot-password"));
        session->router().back();
        QCOMPARE(session->router().location(), QStringLiteral("/login"));
    }

    // The sign-in form waits under the reset page: coming back (after a new
    // password, typically) it holds no banner and no password from before.
    void resetPageLeavesTheFormClean()
    {
        fill(false, QStringLiteral("ann@x.io"), QString(), QStringLiteral("old-pass"));
        QVERIFY(!QCoro::waitFor(state->submitAndWait()));
        QCOMPARE(state->errorText(), QStringLiteral("Invalid credentials"));
        // A refused sign-in and then a refused field give the form both kinds of message, so the
        // checks below have something to clear.
        state->setEmail(QStringLiteral("ann"));
        QCoro::waitFor(state->submitAndWait());
        QCOMPARE(state->emailError(), QStringLiteral("Invalid email"));

        state->forgotPassword();
        // `state` is the same object throughout, so the cleaning has to happen inside it and does
        // not come from a newly built form.
        session->router().replace(QStringLiteral("/login")); // "Sign In" after the reset
        QCOMPARE(session->router().location(), QStringLiteral("/login"));
        QCOMPARE(state->errorText(), QString());
        QCOMPARE(state->password(), QString());
        QCOMPARE(state->emailError(), QString());
        // The e-mail stays, even though it was the text that failed validation.
        QCOMPARE(state->email(), QStringLiteral("ann"));
    }

    // Enter in any field, a double click: whatever arrives while the request
    // is out sends nothing more (a wrong password would count twice towards
    // the lock-out; a second registration would fail with "already exists").
    void secondSubmitWhileInFlightIsIgnored_data()
    {
        QTest::addColumn<bool>("isRegister");
        QTest::newRow("sign in") << false;
        QTest::newRow("create account") << true;
    }
    void secondSubmitWhileInFlightIsIgnored()
    {
        QFETCH(bool, isRegister);
        // The delay of 150 ms keeps the request open while the two further submits below arrive.
        session->service().on("POST", loginPath, ScriptedReply::json(401, QJsonObject()).after(150));
        session->service().on("POST", registerPath, ScriptedReply::json(201, accepted).after(150));
        fill(isRegister, QStringLiteral("ann@x.io"), QStringLiteral("ann"), QStringLiteral("password1"));
        state->setAgreedToTerms(true);

        // A QCoro task starts running when it is called, so this request is already under way
        // before the next line.
        auto first = state->submitAndWait();
        state->submit();
        QVERIFY(!QCoro::waitFor(state->submitAndWait()));
        // The registration is answered with 201 and gives true, the sign-in with 401 and gives
        // false, so the expected result equals `isRegister`. The task can be moved but not copied,
        // hence std::move.
        QCOMPARE(QCoro::waitFor(std::move(first)), isRegister);
        QCOMPARE(requestCount(), 1);
        if (isRegister)
            return; // signed in

        // Once the answer is in, the form can be sent again.
        QVERIFY(!QCoro::waitFor(state->submitAndWait()));
        // One request from the first round and one from this submit; the ignored ones never add to
        // it.
        QCOMPARE(requestCount(), 2);
    }

    // A field's message goes as soon as that field is edited; the others stay
    // until their own field changes or the form is sent again.
    void messageGoesWhenItsFieldIsEdited()
    {
        // Every field breaks its own rule: no @, one character, five characters.
        fill(true, QStringLiteral("ann"), QStringLiteral("a"), QStringLiteral("short"));
        QCoro::waitFor(state->submitAndWait());
        QCOMPARE(state->emailError(), QStringLiteral("Invalid email"));
        QCOMPARE(state->usernameError(), LoginScreenState::usernameRuleMessage);
        QCOMPARE(state->passwordError(), QStringLiteral("Minimum 8 characters"));

        // Attached after the submit, so the counts below are those of the edits alone: one signal
        // for each of the three.
        QSignalSpy changes(state.get(), &LoginScreenState::validationChanged);
        state->setEmail(QStringLiteral("ann@"));
        QCOMPARE(state->emailError(), QString());
        QCOMPARE(state->usernameError(), LoginScreenState::usernameRuleMessage);
        QCOMPARE(changes.count(), 1);
        // Two characters are still too few, yet the message goes: an edit clears it without
        // checking the new text. The same holds for "short1" below, with six characters.
        state->setUsername(QStringLiteral("an"));
        QCOMPARE(state->usernameError(), QString());
        QCOMPARE(state->passwordError(), QStringLiteral("Minimum 8 characters"));
        state->setPassword(QStringLiteral("short1"));
        QCOMPARE(state->passwordError(), QString());
        QCOMPARE(changes.count(), 3);
        QCOMPARE(requestCount(), 0);
    }

    // The request belongs to the session, not to the form, so destroying the form halfway must
    // neither cancel the sign-in nor leave the session loading.
    void screenClosedWhileSigningIn()
    {
        session->service().on("POST", loginPath, ScriptedReply::json(200, accepted).after(100));
        fill(false, QStringLiteral("ann@x.io"), QString(), QStringLiteral("pw"));
        state->submit();
        // Makes sure that the form is really destroyed during the request and not after it.
        QVERIFY(session->auth().isLoading());
        state.reset();
        QVERIFY(waitUntil([&] { return !session->auth().isLoading(); }));
        QVERIFY(session->auth().isLoggedIn());
        // The session's own redirect still takes the window off the sign-in page.
        QCOMPARE(session->router().location(), QStringLiteral("/dashboard"));
    }
};

// Runs on a QCoreApplication: there is an event loop for the replies and the coroutines, but no
// GUI.
QTEST_GUILESS_MAIN(LoginStateTest)
#include "login_state_test.moc"
