// The redirect rule, the stream route's arguments, and navigation following the session.
#include "fixtures/test_session.h"
#include "services/api_service.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <QTest>

using namespace velmora;
using namespace std::chrono_literals;
using velmora::test::ScriptedReply;
using velmora::test::TestSession;

// Makes Router::Session known to the meta-type system, so that it can be a column type in the
// redirect table and be read back with QFETCH.
Q_DECLARE_METATYPE(Router::Session)

class RouterTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void redirect_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<Router::Session>("session");
        QTest::addColumn<QString>("expected"); // empty: stays

        // The flags are positional: the first marks maintenance, the second a session still
        // starting, the third a signed-in user. Swapping two of them would still compile, so keep
        // the order in step with Router::Session.
        const Router::Session out{ false, false, false };
        const Router::Session in{ false, false, true };
        const Router::Session starting{ false, true, false };
        // All three flags are set on purpose of precedence: maintenance has to win even when the
        // session is also starting and signed in.
        const Router::Session maintenance{ true, true, true };

        QTest::newRow("out: shell page goes to login") << "/billing" << out << "/login";
        QTest::newRow("out: login stays") << "/login" << out << "";
        QTest::newRow("out: forgot-password stays") << "/forgot-password" << out << "";
        QTest::newRow("out: splash goes to login") << "/splash" << out << "/login";
        // An unknown location depends on the session. Signed out it leads to /login like a shell
        // page; signed in it stays, so that the error view can show it.
        QTest::newRow("out: unknown goes to login") << "/nowhere" << out << "/login";
        // The stream is open to both signed-out and signed-in sessions. Only the starting and
        // maintenance rows further down move it away.
        QTest::newRow("out: stream stays") << "/stream" << out << "";
        QTest::newRow("in: login goes to dashboard") << "/login" << in << "/dashboard";
        QTest::newRow("in: forgot-password goes to dashboard") << "/forgot-password" << in << "/dashboard";
        QTest::newRow("in: splash goes to dashboard") << "/splash" << in << "/dashboard";
        QTest::newRow("in: billing stays") << "/billing" << in << "";
        QTest::newRow("in: stream stays") << "/stream" << in << "";
        QTest::newRow("in: unknown stays (error view)") << "/nowhere" << in << "";
        QTest::newRow("starting: anything goes to splash") << "/stream" << starting << "/splash";
        QTest::newRow("starting: splash stays") << "/splash" << starting << "";
        QTest::newRow("maintenance wins over everything") << "/stream" << maintenance << "/maintenance";
        QTest::newRow("maintenance stays") << "/maintenance" << maintenance << "";
        QTest::newRow("no maintenance leaves maintenance page") << "/maintenance" << in << "";
    }
    void redirect()
    {
        QFETCH(QString, location);
        QFETCH(Router::Session, session);
        QFETCH(QString, expected);
        // redirect returns no value when the location may stay. value_or turns that into an empty
        // string, which matches the empty "expected" column.
        QCOMPARE(Router::redirect(location, session).value_or(QString()), expected);
    }

    void streamArguments()
    {
        const StreamArguments none = StreamArguments::from({});
        QCOMPARE(none.model, QStringLiteral("lucy-latest"));
        QVERIFY(!none.prompt && !none.faceImageBase64);

        // A key that is present with a null value counts as missing, so the default model is used
        // here just as for an empty map.
        const StreamArguments nulls = StreamArguments::from(
            { { QStringLiteral("model"), QVariant() }, { QStringLiteral("prompt"), QVariant() } });
        QCOMPARE(nulls.model, QStringLiteral("lucy-latest"));

        const StreamArguments given = StreamArguments::from({ { QStringLiteral("model"), QStringLiteral("lucy-2") },
            { QStringLiteral("faceImageBase64"), QStringLiteral("QUJD") } });
        QCOMPARE(given.model, QStringLiteral("lucy-2"));
        // The image text comes through exactly as it was given; from does not decode it.
        QCOMPARE(given.faceImageBase64.value_or(QString()), QStringLiteral("QUJD"));
    }

    void navigationFollowsTheSession()
    {
        TestSession session(5ms);
        AuthProvider &auth = session.auth();
        Router &router = session.router();

        // No tokens were preset, so starting ends signed out and the router has already settled on
        // /login when start returns.
        session.start();
        QCOMPARE(router.location(), QStringLiteral("/login"));

        router.push(QStringLiteral("/forgot-password"));
        QCOMPARE(router.location(), QStringLiteral("/forgot-password"));
        // push adds an entry above /login, which is what makes going back possible. back removes
        // it again, and the single entry left cannot be popped.
        QVERIFY(router.canGoBack());
        router.back();
        QCOMPARE(router.location(), QStringLiteral("/login"));
        QVERIFY(!router.canGoBack());

        // Replacing from a pushed page goes back to a single entry.
        router.push(QStringLiteral("/forgot-password"));
        router.replace(QStringLiteral("/login"));
        QCOMPARE(router.location(), QStringLiteral("/login"));
        // Without this collapse the forgot-password entry would stay below and the user could go
        // back from /login to a page already left.
        QCOMPARE(router.stack()->count(), 1);

        // Signing in moves the window off the sign-in page on its own.
        session.service().on("POST", TestSession::apiPath(QStringLiteral("/auth/login/")),
            ScriptedReply::json(200,
                QJsonObject{
                    { "access", "a1" }, { "refresh", "r1" }, { "user", QJsonObject{ { "email", "ann@x.io" } } } }));
        // waitFor runs the event loop until the sign-in coroutine has finished. The reply has to
        // be scripted before this call, because the request is made while it runs.
        QVERIFY(QCoro::waitFor(auth.login(QStringLiteral("ann@x.io"), QStringLiteral("pw"))));
        QCOMPARE(router.location(), QStringLiteral("/dashboard"));

        // Moving between shell pages updates the one row in place.
        QSignalSpy removed(router.stack(), &QAbstractItemModel::rowsRemoved);
        // The spy above was created after sign-in, so it counts row removals from this point on. A
        // replace done as remove and insert would show up in it.
        router.replace(QStringLiteral("/billing"));
        QCOMPARE(router.location(), QStringLiteral("/billing"));
        QCOMPARE(router.stack()->top().screen, QStringLiteral("BillingScreen"));
        QVERIFY(router.stack()->top().inShell);
        QCOMPARE(removed.count(), 0);

        router.replace(QStringLiteral("/splash"));
        // The redirect rule applies to replace as well: a signed-in session asking for /splash is
        // sent to /dashboard.
        QCOMPARE(router.location(), QStringLiteral("/dashboard"));

        router.replace(QStringLiteral("/nowhere?x=1"));
        // The query is cut from the location. An empty screen name on the top entry is how an
        // unknown location is represented.
        QCOMPARE(router.location(), QStringLiteral("/nowhere"));
        QVERIFY(router.stack()->top().screen.isEmpty());

        const QVariantMap args{ { QStringLiteral("model"), QStringLiteral("lucy-latest") } };
        router.replace(QStringLiteral("/stream"), args);
        QCOMPARE(router.arguments(), args);

        // Signing out from anywhere but the stream lands on the sign-in page.
        router.replace(QStringLiteral("/usage"));
        // The router stands on /usage first because a signed-out session may stay on /stream,
        // where this sign-out would cause no move.
        QCoro::waitFor(auth.logout());
        QCOMPARE(router.location(), QStringLiteral("/login"));
        // Signing out must also clear the stored values, or the next start could find the old
        // tokens.
        QVERIFY(session.store().values.isEmpty());
    }

    void maintenanceTakesOverEvenTheStream()
    {
        TestSession session(5ms);
        // The tokens have to be in place before start, which then loads the profile with them and
        // meets the scripted 503.
        session.presetTokens(QStringLiteral("a"), QStringLiteral("r"));
        AuthProvider &auth = session.auth();
        Router &router = session.router();
        // The stream is opened before the session starts, while no redirect applies to it. This
        // gives start a page to take over.
        router.replace(QStringLiteral("/stream"));
        QCOMPARE(router.location(), QStringLiteral("/stream"));

        const QString mePath = TestSession::apiPath(QStringLiteral("/auth/me/"));
        session.service().on("GET", mePath, ScriptedReply::json(503, QJsonObject{ { "maintenance", true } }));
        // Created after the move to /stream, so that move is not counted. The final location alone
        // would not reveal whether the splash was passed on the way.
        QSignalSpy moves(&router, &Router::locationChanged);
        session.start();
        QCOMPARE(router.location(), QStringLiteral("/maintenance"));
        QVERIFY(moves.count() >= 2); // splash first, then maintenance

        // Back from maintenance: splash while the profile loads, then the dashboard.
        session.service().on("GET", mePath, ScriptedReply::json(200, QJsonObject{ { "email", "ann@x.io" } }));
        // The profile path must answer 200 before this call, since leaving maintenance loads the
        // profile again. With the old 503 still scripted the router would have no reason to leave.
        QCoro::waitFor(auth.clearMaintenance());
        QCOMPARE(router.location(), QStringLiteral("/dashboard"));
    }

    // Maintenance met by a page's own call while signed in: the maintenance
    // screen at once, and back to that page (not the dashboard) after it.
    // A stream is not started again; it ends on the dashboard.
    void maintenanceReturnsToThePage_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("after");
        QTest::newRow("billing") << "/billing"
                                 << "/billing";
        QTest::newRow("security") << "/change-password"
                                  << "/change-password";
        QTest::newRow("stream") << "/stream"
                                << "/dashboard";
    }
    void maintenanceReturnsToThePage()
    {
        QFETCH(QString, page);
        TestSession session(5ms);
        const QString mePath = TestSession::apiPath(QStringLiteral("/auth/me/"));
        session.service().on("GET", mePath, ScriptedReply::json(200, QJsonObject{ { "email", "ann@x.io" } }));
        session.presetTokens(QStringLiteral("a"), QStringLiteral("r"));
        // The profile reply and the tokens are set up first so that start ends signed in. Signed
        // out, the replace below would be redirected to /login for the billing page and the test
        // would begin in the wrong place.
        session.start();
        Router &router = session.router();
        router.replace(page);
        QCOMPARE(router.location(), page);

        session.service().on("GET", TestSession::apiPath(QStringLiteral("/keys/")),
            ScriptedReply::json(503, QJsonObject{ { "maintenance", true }, { "message", "Back soon." } }));
        // The call itself fails, and the same reply moves the router. By the time the caller has
        // its result, the maintenance screen is already the location.
        QVERIFY(!QCoro::waitFor(ApiService::instance().getApiKeys()));
        QCOMPARE(router.location(), QStringLiteral("/maintenance"));

        QCoro::waitFor(session.auth().clearMaintenance());
        // QTEST compares with the "after" column directly. For billing the expected location
        // equals the page it started on; for the stream it is /dashboard.
        QTEST(router.location(), "after");
        // Maintenance interrupts the session without ending it, so the user does not have to sign
        // in again.
        QVERIFY(session.auth().isLoggedIn());
    }

    // Signed out, on the reset page: the same, and no sign-in is asked for.
    void maintenanceReturnsToASignedOutPage()
    {
        TestSession session(5ms);
        session.start();
        Router &router = session.router();
        router.push(QStringLiteral("/forgot-password"));
        session.service().on("POST", TestSession::apiPath(QStringLiteral("/auth/desktop/forgot-password/")),
            ScriptedReply::json(503, QJsonObject{ { "maintenance", true } }));
        // The result is ignored because only the side effect matters here: the 503 with the
        // maintenance flag has to move the router even without a signed-in user.
        QCoro::waitFor(ApiService::instance().desktopForgotPassword(QStringLiteral("ann@x.io")));
        QCOMPARE(router.location(), QStringLiteral("/maintenance"));
        QCoro::waitFor(session.auth().clearMaintenance());
        // Returning to /login would also satisfy the signed-out redirect rule, so this shows that
        // the page itself was remembered.
        QCOMPARE(router.location(), QStringLiteral("/forgot-password"));
    }
};

QTEST_GUILESS_MAIN(RouterTest)
#include "router_test.moc"
