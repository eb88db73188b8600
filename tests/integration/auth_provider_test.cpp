// The session against a scripted service: start-up, the profile retry schedule
// (with its exact log lines), maintenance (met by any call), sign-out on a
// lost token or with a store that cannot forget, the balance poll, the
// lifecycle, and sign-in / registration errors, which leave nothing stored.
// The session's clock runs at 10 ms per "second", so the real schedule runs in
// a fraction of a second.
#include "fixtures/test_session.h"
#include "fixtures/test_support.h"
#include "services/api_service.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

using namespace velmora;
using namespace std::chrono_literals;
using velmora::test::FakeService;
using velmora::test::LogCapture;
using velmora::test::ScriptedReply;
using velmora::test::TestSession;
using velmora::test::waitUntil;

namespace {
// These paths are built before main runs, so TestSession::apiPath has to work without an
// application object. The same string is used to script a reply and to count requests, so a path
// that differs from what the client asks would leave the script unused and the count at zero.
const QString mePath = TestSession::apiPath(QStringLiteral("/auth/me/"));
const QString pollPath = TestSession::apiPath(QStringLiteral("/auth/poll/"));
const QString refreshPath = TestSession::apiPath(QStringLiteral("/auth/refresh/"));
// Later checks rest on these figures: a poll answering 100 must go unnoticed while 42.5 counts as
// new, and "ann" and "pro" show that the rest of the profile came through.
const QJsonObject profile{ { "id", 4 }, { "email", "ann@x.io" }, { "username", "ann" }, { "credits", 100 },
    { "plan", "pro" } };
} // namespace

// Qt Test runs init() and cleanup() around each test function and each data row, so every case
// gets its own TestSession. ApiService is shared by the whole process, which is why sign-out is
// checked in three places: the AuthProvider, the session's store and the tokens held by `api`.
class AuthProviderTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestSession> session;
    ApiService &api = ApiService::instance();

    // Scripts the profile, stores tokens and starts, in that order, because start() asks for the
    // profile itself. The first fetch has been answered when start() returns, so no wait is
    // needed. A failed QVERIFY leaves just this helper; the calling test goes on and fails at its
    // own checks.
    void signInDirectly()
    {
        // A reply set with on() answers every later request to the path until another on()
        // replaces it. The tests use this to change the service's mind half-way.
        session->service().on("GET", mePath, ScriptedReply::json(200, profile));
        session->presetTokens();
        session->start();
        QVERIFY(session->auth().isLoggedIn());
    }

private Q_SLOTS:
    void init() { session = std::make_unique<TestSession>(); }
    // Destroys the old session before init() builds the next. Without this the assignment in
    // init() would construct the new session while the old one still existed.
    void cleanup() { session.reset(); }

    void startWithoutTokens()
    {
        QList<bool> initializing;
        // Connected before start(), since the first notification is sent while start() runs.
        connect(&session->auth(), &AuthProvider::changed, this,
            [&] { initializing.append(session->auth().isInitializing()); });
        session->start();
        // Exactly two notifications: start-up begins, start-up ends. With no stored token there is
        // nothing to ask, so the service must have seen no request.
        QCOMPARE(initializing, (QList<bool>{ true, false }));
        QVERIFY(session->service().requests().isEmpty());
        QVERIFY(!session->auth().isLoggedIn());
    }

    // The waits are 2 + 4 + 8 + 16 = 30 session seconds, about 300 ms at 10 ms each, after which
    // the session gives up and forgets its tokens.
    void unreachableServiceRetriesThenGivesUp()
    {
        // Must exist before start(), because the first retry line is logged during that call.
        LogCapture log;
        session->service().refuse();
        session->presetTokens();
        session->start();
        QVERIFY(session->auth().isInitializing()); // the splash stays up while retrying
        QVERIFY(waitUntil([&] { return !session->auth().isInitializing(); }));
        // Comparing the whole list checks the order and the doubling delays, and that nothing else
        // was logged under this prefix. Five lines stand for five failed fetches: the first one
        // and its four retries.
        QCOMPARE(log.linesStartingWith(QStringLiteral("velmora.session: ")),
            (QStringList{
                QStringLiteral("velmora.session: _loadProfile failed (network) — retry 1/4 in 2s"),
                QStringLiteral("velmora.session: _loadProfile failed (network) — retry 2/4 in 4s"),
                QStringLiteral("velmora.session: _loadProfile failed (network) — retry 3/4 in 8s"),
                QStringLiteral("velmora.session: _loadProfile failed (network) — retry 4/4 in 16s"),
                QStringLiteral("velmora.session: _loadProfile failed (network) after 4 retries — clearing session."),
            }));
        QVERIFY(!session->auth().isLoggedIn());
        // Giving up clears the store as well as the tokens in memory, so a later start has nothing
        // to sign in from.
        QVERIFY(session->store().values.isEmpty());
        QVERIFY(!api.hasAccessToken());
    }

    // `kind` picks how the service misbehaves and `reason` is the word expected in the log. A
    // reply that arrives but yields no profile counts as "parse/server", whether its body is not
    // JSON, has a wrong field type or comes with status 500.
    void failureReasons_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("connection broken off") << "drop"
                                               << "network";
        QTest::newRow("tls handshake") << "tls"
                                       << "tls";
        QTest::newRow("not json") << "html"
                                  << "parse/server";
        QTest::newRow("field of the wrong type") << "badfield"
                                                 << "parse/server";
        QTest::newRow("server error object is not a profile") << "500"
                                                              << "parse/server";
    }
    // Looks at the first retry line and leaves the rest of the schedule to
    // unreachableServiceRetriesThenGivesUp(), so each row ends with a retry still pending.
    void failureReasons()
    {
        QFETCH(QString, kind);
        // A broken handshake is a property of the whole service and not of one reply, so this row
        // replaces the session made by init(). That has to come before presetTokens() and start(),
        // which act on the current session.
        if (kind == u"tls") // a service that breaks off the TLS handshake
            session = std::make_unique<TestSession>(10ms, FakeService::Mode::BrokenTls);
        else if (kind == u"drop")
            session->service().on("GET", mePath, ScriptedReply::dropped());
        else if (kind == u"html")
            session->service().on("GET", mePath, ScriptedReply::raw(200, "<html></html>", "text/html"));
        else if (kind == u"badfield")
            session->service().on("GET", mePath, ScriptedReply::json(200, QJsonObject{ { "credits", "lots" } }));
        else if (kind == u"500")
            session->service().on("GET", mePath, ScriptedReply::json(500, QJsonObject{ { "error", "db down" } }));
        LogCapture log;
        session->presetTokens();
        session->start();
        QFETCH(QString, reason);
        // value(0) gives an empty string when nothing was logged, so a missing line fails the
        // comparison instead of reading past the end of the list.
        QCOMPARE(log.linesStartingWith("velmora.session:").value(0),
            QStringLiteral("velmora.session: _loadProfile failed (%1) — retry 1/4 in 2s").arg(reason));
        QVERIFY(!session->auth().isLoggedIn());
        QVERIFY(session->auth().hasPendingProfileRetry());
    }

    void successOnThirdAttemptResetsTheCount()
    {
        // Replies put in with enqueue() are used up one per request before the one set by on()
        // applies. The first fetch and retry 1 are dropped, and retry 2 gets the profile, which
        // makes three requests.
        session->service().enqueue("GET", mePath, ScriptedReply::dropped());
        session->service().enqueue("GET", mePath, ScriptedReply::dropped());
        session->service().on("GET", mePath, ScriptedReply::json(200, profile));
        session->presetTokens();
        session->start();
        // Success is due after 2 + 4 session seconds, about 60 ms.
        QVERIFY(waitUntil([&] { return session->auth().isLoggedIn(); }));
        QCOMPARE(session->service().count(mePath), 3);
        // Success sets the count back to 0; left at 2, a later failure would begin part-way
        // through the schedule.
        QCOMPARE(session->auth().profileRetryCount(), 0);
        QVERIFY(!session->auth().isInitializing());
        QVERIFY(session->auth().isPolling());
        QCOMPARE(session->auth().user()->plan(), QStringLiteral("pro"));
    }

    // A 503 that carries the maintenance flag is not treated as a failed fetch: it ends the splash
    // without a retry, stops the poll and keeps the stored tokens.
    void maintenanceAtStart()
    {
        LogCapture log;
        session->service().on("GET", mePath,
            ScriptedReply::json(503, QJsonObject{ { "maintenance", true }, { "message", "Upgrading storage" } }));
        session->presetTokens();
        session->start();
        QVERIFY(session->auth().maintenance());
        QCOMPARE(session->auth().maintenance()->message(), QStringLiteral("Upgrading storage"));
        QVERIFY(!session->auth().isInitializing());
        QVERIFY(!session->auth().hasPendingProfileRetry());
        QVERIFY(!session->auth().isPolling());
        // Both stored values survive, and that is what lets clearMaintenance() sign in below
        // without asking for a password.
        QCOMPARE(session->store().values.size(), 2);
        QVERIFY(log.contains(QStringLiteral("velmora.session: Maintenance mode: Upgrading storage")));

        // Back: clearMaintenance goes through the splash to signed in.
        session->service().on("GET", mePath, ScriptedReply::json(200, profile));
        // Connected after the first start, so the list holds just the notifications caused by
        // clearMaintenance().
        QList<bool> initializing;
        connect(&session->auth(), &AuthProvider::changed, this,
            [&] { initializing.append(session->auth().isInitializing()); });
        // waitFor runs the event loop until the coroutine has finished, so the checks below see
        // the final state.
        QCoro::waitFor(session->auth().clearMaintenance());
        QCOMPARE(initializing, (QList<bool>{ true, false }));
        QVERIFY(!session->auth().maintenance());
        QVERIFY(session->auth().isLoggedIn());
    }

    // The profile and the token refresh both answer 401, so no new access token can be had. The
    // session ends inside start() with no retry, unlike the network failures above.
    void expiredSessionSignsOutAtOnce()
    {
        LogCapture log;
        session->service().on("GET", mePath, ScriptedReply::json(401, QJsonObject{ { "detail", "expired" } }));
        session->service().on("POST", refreshPath, ScriptedReply::json(401, QJsonObject()));
        session->presetTokens();
        session->start();
        QVERIFY(!session->auth().isLoggedIn());
        QVERIFY(!session->auth().isInitializing());
        QVERIFY(!session->auth().hasPendingProfileRetry());
        QVERIFY(session->store().values.isEmpty());
        // This ending is silent; the "clearing session" line belongs to a retry schedule that ran
        // out.
        QVERIFY(log.linesStartingWith("velmora.session:").isEmpty());
    }

    // One session lives through four poll answers in turn, each put in place by a new on() for the
    // same path. The order matters, since the last answer signs the user out.
    void pollKeepsTheBalanceFresh()
    {
        signInDirectly();
        // Created after sign-in, so the notifications of signing in are not counted.
        QSignalSpy changes(&session->auth(), &AuthProvider::changed);

        // The same balance: no notification.
        session->service().on("GET", pollPath, ScriptedReply::json(200, QJsonObject{ { "credits", 100 } }));
        // A request can be counted before its answer has been handled. Waiting for a second one
        // gives the first answer time to take effect before the count of changes is read.
        QVERIFY(waitUntil([&] { return session->service().count(pollPath) >= 2; }));
        QCOMPARE(changes.count(), 0);

        // A new balance: one notification, the rest of the user unchanged.
        session->service().on("GET", pollPath, ScriptedReply::json(200, QJsonObject{ { "credits", 42.5 } }));
        // The balance goes from 100 to 42.5. Polls that repeat 42.5 afterwards are equal to the
        // stored value and stay silent like those before.
        QVERIFY(waitUntil([&] { return changes.count() == 1; }));
        QCOMPARE(session->auth().user()->credits(), 42.5);
        QCOMPARE(session->auth().user()->username(), QStringLiteral("ann"));

        // A failing poll is ignored.
        session->service().on("GET", pollPath, ScriptedReply::json(500, QJsonObject()));
        // Read after the failing reply is in place, so the two further polls waited for are both
        // answered with the 500.
        const int before = session->service().count(pollPath);
        QVERIFY(waitUntil([&] { return session->service().count(pollPath) >= before + 2; }));
        QVERIFY(session->auth().isLoggedIn());

        // A lost session signs out.
        session->service().on("GET", pollPath, ScriptedReply::json(401, QJsonObject()));
        // The refresh has to be refused too: the poll's 401 first leads to an attempt to get a new
        // access token.
        session->service().on("POST", refreshPath, ScriptedReply::json(401, QJsonObject()));
        QVERIFY(waitUntil([&] { return !session->auth().isLoggedIn(); }));
        QVERIFY(!session->auth().isPolling());
    }

    // Walks one session through Hidden, Inactive, Resumed, Paused and Resumed. The same call
    // handles an unfinished start-up in the first half and a running poll in the second.
    void lifecycle()
    {
        // A pending retry is cancelled by going to the background...
        session->service().on("GET", mePath, ScriptedReply::dropped());
        session->presetTokens();
        session->start();
        // No event loop runs between start() and the Hidden call, so the retry due 20 ms later
        // cannot fire before it is cancelled.
        QVERIFY(session->auth().hasPendingProfileRetry());
        session->auth().didChangeAppLifecycleState(LifecycleState::Hidden);
        QVERIFY(!session->auth().hasPendingProfileRetry());
        // Going to the background does not count as giving up: start-up is still unfinished, so
        // the splash stays for the return.
        QVERIFY(session->auth().isInitializing());

        // ...and coming back starts a fresh fetch with the count reset.
        session->service().on("GET", mePath, ScriptedReply::json(200, profile));
        session->auth().didChangeAppLifecycleState(LifecycleState::Inactive);
        // Inactive on the way back does not sign in; the profile is waited for after Resumed.
        QVERIFY(!session->auth().isLoggedIn());
        session->auth().didChangeAppLifecycleState(LifecycleState::Resumed);
        // Checked before the fetch has been answered, so the 0 comes from the resume itself and
        // not from a success.
        QCOMPARE(session->auth().profileRetryCount(), 0);
        QVERIFY(waitUntil([&] { return session->auth().isLoggedIn(); }));

        // Signed in: a pause stops the poll, a resume starts a fresh period.
        QVERIFY(session->auth().isPolling());
        session->auth().didChangeAppLifecycleState(LifecycleState::Paused);
        QVERIFY(!session->auth().isPolling());
        session->auth().didChangeAppLifecycleState(LifecycleState::Resumed);
        QVERIFY(session->auth().isPolling());
    }

    // Each row gives the raw answer and the text the user must see. Registration looks for the
    // first entry of the email list, then of the password list, then the error key, then a fixed
    // text. An answer that cannot be read as expected gives the connection message instead.
    void signInErrors_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");

        const QString login = TestSession::apiPath(QStringLiteral("/auth/login/"));
        const QString reg = TestSession::apiPath(QStringLiteral("/auth/register/"));
        const QString connection = AuthProvider::connectionErrorMessage;
        QTest::newRow("login: service error")
            << login << 401 << QByteArray(R"({"error":"Invalid credentials"})") << "Invalid credentials";
        QTest::newRow("login: no error key") << login << 400 << QByteArray("{}") << "Login failed.";
        QTest::newRow("login: not json") << login << 502 << QByteArray("<html>") << connection;
        // Tokens without a user do not make a sign-in. The rows with a 200 or 201 also show that
        // tokens in such an answer are not kept, because signInErrors() checks the store and `api`
        // afterwards.
        QTest::newRow("login: 200 without user")
            << login << 200 << QByteArray(R"({"access":"a","refresh":"r"})") << connection;
        QTest::newRow("login: 200 whose user is no object")
            << login << 200 << QByteArray(R"({"access":"a","refresh":"r","user":"ann"})") << connection;
        QTest::newRow("login: 200 whose user has a field of the wrong type")
            << login << 200 << QByteArray(R"({"access":"a","refresh":"r","user":{"id":"4"}})") << connection;
        // A statusCode in the body overrules the HTTP status here: 400 inside a 200 is a refusal.
        // With no error key to show, it falls to the fixed text.
        QTest::newRow("login: 200 whose body says statusCode 400")
            << login << 200 << QByteArray(R"({"statusCode":400,"access":"a","refresh":"r","user":{"id":4}})")
            << "Login failed.";
        QTest::newRow("register: 201 whose user is unreadable")
            << reg << 201 << QByteArray(R"({"access":"a","refresh":"r","user":{"credits":"lots"}})") << connection;
        // The message is the ordinary fallback, but this answer also puts the client into
        // maintenance, which signInErrors() checks separately.
        QTest::newRow("login: maintenance body")
            << login << 503 << QByteArray(R"({"maintenance":true})") << "Login failed.";
        // Just the first entry of the list is shown; the second entry, the password list and the
        // error key are passed over.
        QTest::newRow("register: email list wins")
            << reg << 400 << QByteArray(R"({"email":["Email taken","x"],"password":["Too short"],"error":"e"})")
            << "Email taken";
        QTest::newRow("register: password list")
            << reg << 400 << QByteArray(R"({"password":["Too short"]})") << "Too short";
        // The username list is not looked at, so its "Taken" is lost and the error key is used.
        QTest::newRow("register: other keys fall to error")
            << reg << 400 << QByteArray(R"({"username":["Taken"],"error":"Invalid data"})") << "Invalid data";
        QTest::newRow("register: nothing")
            << reg << 400 << QByteArray(R"({"username":["Taken"]})") << "Registration failed.";
        QTest::newRow("register: email not a list") << reg << 400 << QByteArray(R"({"email":"bad"})") << connection;
    }
    void signInErrors()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        // Sent as raw bytes so that broken JSON reaches the client unchanged.
        session->service().on("POST", path, ScriptedReply::raw(status, body, "application/json"));
        session->start();
        // The connection is made after start(), so start-up notifications stay out of the list.
        QList<bool> loading;
        connect(&session->auth(), &AuthProvider::changed, this, [&] { loading.append(session->auth().isLoading()); });
        const bool ok = path.endsWith(u"login/")
            ? QCoro::waitFor(session->auth().login(QStringLiteral("ann@x.io"), QStringLiteral("pw")))
            : QCoro::waitFor(
                session->auth().registerUser(QStringLiteral("ann@x.io"), QStringLiteral("ann"), QStringLiteral("pw")));
        QVERIFY(!ok);
        // QTEST compares with the column named "message" of the current row. A missing error
        // becomes an empty text, which matches no row.
        QTEST(session->auth().error().value_or(QString()), "message");
        // Loading from the first notification to the last (a maintenance
        // reply notifies once more in between).
        QCOMPARE(loading.value(0), true);
        // Exactly one false, at the end, means loading did not flicker: true, false for a plain
        // error and true, true, false with the extra maintenance notification.
        QCOMPARE(loading.count(false), 1);
        QCOMPARE(loading.last(), false);
        // Searches the raw body for the word, so a new row must not mention maintenance unless it
        // is meant to start it.
        QCOMPARE(session->auth().maintenance().has_value(), body.contains("maintenance"));
        QVERIFY(!session->auth().isLoggedIn());
        // Nothing of a session is left for the next start to sign in from.
        QVERIFY(session->store().values.isEmpty());
        // `api` outlives this session, so a token left in it would be sent by whatever runs next.
        QVERIFY(!api.hasAccessToken());
        QVERIFY(!api.hasRefreshToken());
    }

    // Whichever call meets the maintenance reply, signed in or not, the whole
    // client goes to maintenance at once with the service's notice.
    void maintenanceMetByAnyCall_data()
    {
        QTest::addColumn<QString>("call");
        QTest::newRow("the balance poll") << "poll";
        QTest::newRow("a page's call (common path)") << "keys";
        QTest::newRow("the packs (bare call)") << "packs";
        QTest::newRow("sign-in (plain call), signed out") << "login";
    }
    void maintenanceMetByAnyCall()
    {
        QFETCH(QString, call);
        const QJsonObject notice{ { "maintenance", true }, { "message", "Upgrading the streaming cluster." },
            { "scheduled_end", "2031-01-01T12:00:00Z" }, { "retry_after", 60 } };
        LogCapture log;
        // The notice is set on these paths before signing in. The profile path is not among them,
        // so signInDirectly() still succeeds. The poll may meet the notice in the other signed-in
        // rows too, yet a single log line is allowed below.
        for (const char *path : { "/auth/poll/", "/keys/", "/auth/packs/", "/auth/login/" })
            session->service().on(call == u"login" ? "POST" : "GET", TestSession::apiPath(QString::fromLatin1(path)),
                ScriptedReply::json(503, notice));
        if (call == u"login")
            session->start();
        else
            signInDirectly();

        // The poll runs on its timer, so its effect has to be waited for. The other calls have
        // finished when waitFor returns, and maintenance must be on by then.
        if (call == u"poll")
            QVERIFY(waitUntil([&] { return session->auth().maintenance().has_value(); }));
        else if (call == u"keys")
            QVERIFY(!QCoro::waitFor(api.getApiKeys()));
        else if (call == u"packs")
            QCoro::waitFor(api.getCreditPacks());
        else
            QVERIFY(!QCoro::waitFor(session->auth().login(QStringLiteral("ann@x.io"), QStringLiteral("pw"))));
        QVERIFY(session->auth().maintenance());
        QCOMPARE(session->auth().maintenance()->message(), QStringLiteral("Upgrading the streaming cluster."));
        QVERIFY(session->auth().maintenance()->scheduledEnd());
        QVERIFY(!session->auth().isPolling());
        QCOMPARE(log.linesStartingWith(QStringLiteral("velmora.session: ")),
            QStringList{ QStringLiteral("velmora.session: Maintenance mode: Upgrading the streaming cluster.") });

        // Back: the session returns as it was.
        session->service().on("GET", mePath, ScriptedReply::json(200, profile));
        QCoro::waitFor(session->auth().clearMaintenance());
        QVERIFY(!session->auth().maintenance());
        // The profile is scripted in every row, but the sign-in row has no tokens to fetch it with
        // and so comes back signed out.
        QCOMPARE(session->auth().isLoggedIn(), call != u"login");
    }

    // A sign-out whose tokens the store could not remove still signs out, and
    // the user is told once (a run) that the keychain still holds something.
    void signOutTellsOnceWhenTheStoreCannotForget()
    {
        signInDirectly();
        // From here removals from the store fail, while the tokens in memory must still go.
        session->store().failRemovals = true;
        QSignalSpy warnings(&session->auth(), &AuthProvider::warning);
        QCoro::waitFor(session->auth().logout());
        QVERIFY(!session->auth().isLoggedIn());
        QVERIFY(!api.hasAccessToken());
        QCOMPARE(warnings.count(), 1);
        QCOMPARE(warnings.first().first().toString(), AuthProvider::keychainNotClearedMessage);

        session->service().on("POST", TestSession::apiPath(QStringLiteral("/auth/login/")),
            ScriptedReply::json(200, QJsonObject{ { "access", "a" }, { "refresh", "r" }, { "user", profile } }));
        // The second sign-in gives the next logout something to remove. That removal fails too,
        // and the count of warnings must stay at one.
        QVERIFY(QCoro::waitFor(session->auth().login(QStringLiteral("ann@x.io"), QStringLiteral("pw"))));
        QCoro::waitFor(session->auth().logout());
        QVERIFY(!session->auth().isLoggedIn());
        QCOMPARE(warnings.count(), 1);

        // A store that forgets tells nothing.
        session->store().failRemovals = false;
        QVERIFY(QCoro::waitFor(session->auth().login(QStringLiteral("ann@x.io"), QStringLiteral("pw"))));
        QCoro::waitFor(session->auth().logout());
        QCOMPARE(warnings.count(), 1);
    }

    // The user comes from the registration answer itself; the profile path is not scripted in this
    // test.
    void signInSucceeds()
    {
        session->service().on("POST", TestSession::apiPath(QStringLiteral("/auth/register/")),
            ScriptedReply::json(201, QJsonObject{ { "access", "a" }, { "refresh", "r" }, { "user", profile } }));
        session->start();
        QVERIFY(QCoro::waitFor(session->auth().registerUser("ann@x.io", "ann", "password1")));
        QVERIFY(session->auth().isLoggedIn());
        QVERIFY(!session->auth().error());
        QVERIFY(session->auth().isPolling());

        // updateCredits while signed out changes nothing.
        QCoro::waitFor(session->auth().logout());
        // Made after the logout, so the sign-out's own notification is not counted. With no user
        // there is no balance to set, and listeners must hear nothing.
        QSignalSpy changes(&session->auth(), &AuthProvider::changed);
        session->auth().updateCredits(5);
        QCOMPARE(changes.count(), 0);
    }
};

// Runs on a QCoreApplication, which supplies the event loop for the timers and network without a
// display. The .moc include below is needed because a class with Q_OBJECT is defined in a source
// file.
QTEST_GUILESS_MAIN(AuthProviderTest)
#include "auth_provider_test.moc"
