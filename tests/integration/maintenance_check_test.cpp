// The maintenance screen's health checks against a scripted service, with the
// real session and router: the automatic check after 00:00, each outcome of the
// check, "Check Now" while a check runs, and a screen closed mid-check.
#include "fixtures/test_session.h"
#include "fixtures/test_support.h"
#include "screens/maintenance/maintenance_screen.h"
#include "services/api_service.h"

#include <QTest>

using namespace velmora;
using namespace std::chrono_literals;
using velmora::test::ScriptedReply;
using velmora::test::TestSession;
using velmora::test::waitUntil;

namespace {
const QString mePath = TestSession::apiPath(QStringLiteral("/auth/me/"));
const QString healthPath = TestSession::apiPath(QStringLiteral("/health/"));
const QJsonObject profile{ { "id", 4 }, { "email", "ann@x.io" }, { "username", "ann" }, { "credits", 100 } };
constexpr int never = 3600 * 1000; // a tick that never comes: the test steps by hand

ScriptedReply maintenanceReply(int retryAfter, const QString &message = QStringLiteral("Upgrading storage"))
{
    return ScriptedReply::json(503,
        QJsonObject{ { "maintenance", true }, { "message", message }, { "title", "Storage upgrade" },
            { "retry_after", retryAfter } });
}
} // namespace

class MaintenanceCheckTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestSession> session;

    // A signed-in session that met a maintenance reply while loading its profile.
    void enterMaintenance(int retryAfter)
    {
        session->presetTokens();
        ApiService::instance().setHealthCheckTimeout(10s);
        session->service().enqueue("GET", mePath, maintenanceReply(retryAfter));
        session->service().on("GET", mePath, ScriptedReply::json(200, profile));
        session->start();
        QVERIFY(session->auth().maintenance());
        QCOMPARE(session->router().location(), QStringLiteral("/maintenance"));
    }
    std::unique_ptr<MaintenanceScreenState> openScreen(int tickMs)
    {
        auto state = std::make_unique<MaintenanceScreenState>();
        state->setTickInterval(tickMs);
        state->setAuth(&session->auth());
        state->start();
        return state;
    }

private Q_SLOTS:
    void init() { session = std::make_unique<TestSession>(); }
    void cleanup()
    {
        session.reset();
        ApiService::instance().setHealthCheckTimeout(10s);
    }

    // Countdown from the clamped wait; the display reaches 00:00 and only the
    // tick after it starts the check, which stops the countdown meanwhile.
    void checksOnTheTickAfterZero()
    {
        enterMaintenance(0);
        session->service().on("GET", healthPath, ScriptedReply::never());
        auto screen = openScreen(never);
        QCOMPARE(screen->title(), QStringLiteral("Storage upgrade"));
        QCOMPARE(screen->countdownText(), QStringLiteral("00:10"));
        for (int i = 0; i < 10; ++i)
            screen->tick();
        QCOMPARE(screen->countdownText(), QStringLiteral("00:00"));
        QVERIFY(!screen->checking());
        QTest::qWait(50);
        QCOMPARE(session->service().count(healthPath), 0);

        screen->tick();
        QVERIFY(screen->checking());
        QVERIFY(!screen->countdownRunning());
        QVERIFY(waitUntil([&] { return session->service().count(healthPath) == 1; }));
        const auto request = session->service().requestsTo(healthPath).first();
        QVERIFY(request.header("authorization").isEmpty());
    }

    // Each answer of the health check, reached by the automatic check with short ticks.
    void outcomes_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("back");
        QTest::addColumn<QString>("countdown"); // shown when the countdown restarts
        QTest::addColumn<bool>("hint");

        QTest::newRow("500 counts as back") << "500" << true << "" << false;
        QTest::newRow("plain 503 counts as back") << "503" << true << "" << false;
        QTest::newRow("still in maintenance, retry after 30") << "maintenance" << false << "00:30" << false;
        QTest::newRow("time-out") << "timeout" << false << "01:00" << true;
        QTest::newRow("refused") << "refused" << false << "01:00" << true;
    }
    void outcomes()
    {
        QFETCH(QString, answer);
        QFETCH(bool, back);
        QFETCH(QString, countdown);
        QFETCH(bool, hint);

        enterMaintenance(0);
        if (answer == u"500")
            session->service().on("GET", healthPath, ScriptedReply::json(500, QJsonObject{ { "error", "boom" } }));
        else if (answer == u"503")
            session->service().on("GET", healthPath, ScriptedReply::raw(503, "Service Unavailable", "text/plain"));
        else if (answer == u"maintenance")
            session->service().on("GET", healthPath, maintenanceReply(30, QStringLiteral("A new message")));
        else if (answer == u"timeout") {
            ApiService::instance().setHealthCheckTimeout(150ms);
            session->service().on("GET", healthPath, ScriptedReply::never());
        }

        QStringList locations;
        connect(&session->router(), &Router::locationChanged, this,
            [&] { locations.append(session->router().location()); });
        auto screen = openScreen(5);
        // What the screen shows when the check is over and the countdown restarts.
        QString restartedAt;
        bool hintShown = false;
        connect(screen.get(), &MaintenanceScreenState::checkingChanged, this, [&] {
            if (!screen->checking() && restartedAt.isEmpty()) {
                restartedAt = screen->countdownText();
                hintShown = screen->hasErrorHint();
            }
        });
        if (answer == u"refused")
            session->service().refuse();

        if (back) {
            QVERIFY(waitUntil([&] { return session->router().location() == u"/dashboard"; }));
            // The session took over: splash, then signed in again without a sign-in.
            QCOMPARE(locations, (QStringList{ "/splash", "/dashboard" }));
            QVERIFY(!session->auth().maintenance());
            QVERIFY(session->auth().isLoggedIn());
            QVERIFY(screen->checking()); // the router closes the screen; nothing resets it
            QCOMPARE(session->service().count(healthPath), 1);
        } else {
            QVERIFY(waitUntil([&] { return !restartedAt.isEmpty(); }));
            QCOMPARE(restartedAt, countdown);
            QCOMPARE(hintShown, hint);
            if (hint)
                QCOMPARE(screen->errorHint(), QStringLiteral("Could not reach server. Retrying automatically…"));
            QVERIFY(screen->countdownRunning());
            // The first notice stays shown; the session is left alone.
            QCOMPARE(screen->message(), QStringLiteral("Upgrading storage"));
            QVERIFY(session->auth().maintenance());
            QCOMPARE(session->router().location(), QStringLiteral("/maintenance"));
        }
    }

    // "Check Now" twice sends one check; a tick reaching zero during it does
    // nothing and leaves the countdown stopped until the check restarts it.
    void checkNowWhileChecking()
    {
        enterMaintenance(0);
        session->service().on("GET", healthPath, maintenanceReply(45).after(300));
        auto screen = openScreen(never);
        for (int i = 0; i < 10; ++i)
            screen->tick();
        QCOMPARE(screen->secondsLeft(), 0);

        screen->checkNow();
        screen->checkNow();
        QVERIFY(screen->checking());
        screen->tick(); // zero reached during the manual check
        QVERIFY(!screen->countdownRunning());
        QVERIFY(waitUntil([&] { return !screen->checking(); }));
        QCOMPARE(session->service().count(healthPath), 1);
        QCOMPARE(screen->countdownText(), QStringLiteral("00:45"));
        QVERIFY(screen->countdownRunning());
        QVERIFY(!screen->hasErrorHint());
    }

    // A failed check's hint goes as soon as the next check starts.
    void nextCheckClearsTheHint()
    {
        enterMaintenance(600);
        ApiService::instance().setHealthCheckTimeout(150ms);
        session->service().enqueue("GET", healthPath, ScriptedReply::never());
        session->service().on("GET", healthPath, maintenanceReply(600).after(100));
        auto screen = openScreen(never);
        screen->checkNow();
        QVERIFY(waitUntil([&] { return screen->hasErrorHint(); }));
        screen->checkNow();
        QVERIFY(screen->checking());
        QVERIFY(!screen->hasErrorHint());
        QVERIFY(waitUntil([&] { return !screen->checking(); }));
        QCOMPARE(screen->countdownText(), QStringLiteral("10:00"));
    }

    // The screen closes while its check is in flight: the late answer touches
    // neither the closed screen nor the session.
    void closedDuringCheck()
    {
        enterMaintenance(600);
        session->service().on(
            "GET", healthPath, ScriptedReply::json(200, QJsonObject{ { "status", "ok" } }).after(150));
        auto screen = openScreen(never);
        screen->checkNow();
        QVERIFY(waitUntil([&] { return session->service().count(healthPath) == 1; }));
        screen.reset();
        QTest::qWait(400);
        QVERIFY(session->auth().maintenance());
        QCOMPARE(session->router().location(), QStringLiteral("/maintenance"));
    }
};

QTEST_GUILESS_MAIN(MaintenanceCheckTest)
#include "maintenance_check_test.moc"
