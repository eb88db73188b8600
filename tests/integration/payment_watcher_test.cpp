// The session-wide payment watcher against a scripted service, with its
// schedule shortened: which payments it follows (created in this run, the
// pending ones of the history's first page after each sign-in), one status
// request at a time across them, the slower period and giving up, the rules
// for answers (each outcome once, the balance from the answer or the
// profile), and sign-out ending it all.
#include "fixtures/test_session.h"
#include "fixtures/test_support.h"
#include "services/api_service.h"
#include "services/payment_watcher.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

using namespace velmora;
using velmora::test::LogCapture;
using velmora::test::RecordedRequest;
using velmora::test::ScriptedReply;
using velmora::test::TestSession;
using velmora::test::waitUntil;

namespace {

// These paths are built during static initialisation, before the test's main creates its
// application object, so apiPath() has to work without one.
const QString mePath = TestSession::apiPath(QStringLiteral("/auth/me/"));
const QString historyPath = TestSession::apiPath(QStringLiteral("/payments/"));
const QString loginPath = TestSession::apiPath(QStringLiteral("/auth/login/"));

// The status route sits under /auth/ although the history sits under /payments/: "pay_1" gives the
// API path of /auth/pay_1/status/.
QString statusPath(const QString &id)
{
    return TestSession::apiPath(QStringLiteral("/auth/%1/status/").arg(id));
}

// The id is a QJsonValue so that a test can also pass one of the wrong type, such as the number
// 42; the status goes in exactly as written, case included.
QJsonObject row(const QJsonValue &id, const QString &status)
{
    return QJsonObject{ { "payment_id", id }, { "pack_label", "Starter" }, { "amount_usd", "9.99" },
        { "credits_to_add", 1200 }, { "currency", "usdttrc20" }, { "status", status },
        { "created_at", "2025-03-01T10:00:00Z" } };
}

// The count follows the rows while total_pages stays 1, so even an empty list reads as a complete
// history of one page.
QJsonObject historyOf(const QJsonArray &rows)
{
    return QJsonObject{ { "results", rows }, { "count", rows.size() }, { "total_pages", 1 } };
}

// Serves both as the answer of the profile route and as the "user" object inside the login answer,
// so the two describe the same account.
QJsonObject me(double credits)
{
    return QJsonObject{ { "id", 1 }, { "email", "ann@example.com" }, { "credits", credits } };
}

} // namespace

// A test scripts its routes, calls startSession() and then follows payments through watch() or the
// history. Results are read from three sides: the watcher's list and signals, the session's
// balance, and the requests that reached the service. The waits run the event loop, which is what
// lets timers and answers through.
class PaymentWatcherTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestSession> session;
    std::unique_ptr<PaymentWatcher> watcher;

    // Usable between init() and cleanup(), as it reaches through the session pointer.
    velmora::test::FakeService &service() { return session->service(); }

    // As the entry point does: the watcher exists before the session starts.
    void startSession(int firstInterval = 40)
    {
        watcher = std::make_unique<PaymentWatcher>(ApiService::instance(), &session->auth());
        watcher->setFirstInterval(firstInterval);
        // With both intervals equal, a payment's age makes no difference to the pace. A test about
        // slowing down has to set the later interval after this helper has run.
        watcher->setLaterInterval(firstInterval);
        session->start();
        QVERIFY(session->auth().isLoggedIn());
        // Waits for the history request to arrive, not for its rows to be taken in, so tests that
        // need the rows wait on watched() as well. The exact count of 1 is the base for later
        // counts.
        QVERIFY(waitUntil([&] { return service().count(historyPath) == 1; }));
    }

private Q_SLOTS:
    void init()
    {
        // A session clock so slow that its own balance poll never runs here.
        session = std::make_unique<TestSession>(std::chrono::minutes(1));
        // Stored tokens let start() come up signed in without a login request; the isLoggedIn()
        // check in startSession() depends on them.
        session->presetTokens();
        // Defaults for tests that don't care: 900 credits and no payments. A test scripts the same
        // route again to put its own answer in place, so 900 later means "balance untouched".
        service().on("GET", mePath, ScriptedReply::json(200, me(900)));
        service().on("GET", historyPath, ScriptedReply::json(200, historyOf({})));
    }
    void cleanup()
    {
        // The watcher was given a pointer to the session's auth object, so it has to go before the
        // session does.
        watcher.reset();
        session.reset();
    }

    void followsThePendingPaymentsOfTheFirstHistoryPageAfterEachSignIn()
    {
        // Two of these eight rows qualify. Three are already final, 42 is not a string, ".." would
        // climb a level in the status path, and "WAITING" fails because the status is compared
        // with its case.
        service().on("GET", historyPath,
            ScriptedReply::json(200,
                historyOf({ row("pay_w", "waiting"), row("pay_c", "confirming"), row("pay_ok", "confirmed"),
                    row("pay_f", "failed"), row("pay_x", "expired"), row(42, "waiting"), row("..", "waiting"),
                    row("pay_upper", "WAITING") })));
        service().on("GET", statusPath("pay_w"), ScriptedReply::json(200, QJsonObject{ { "status", "waiting" } }));
        service().on("GET", statusPath("pay_c"), ScriptedReply::json(200, QJsonObject{ { "status", "confirming" } }));
        // An interval of 100 seconds keeps status requests out of the test, so the list shows what
        // the history alone put there.
        startSession(100000);
        QVERIFY(waitUntil([&] { return watcher->watched().size() == 2; }));
        // The order is that of the history rows, so this comparison also fails if the watcher
        // reorders them.
        QCOMPARE(watcher->watched(), (QStringList{ "pay_w", "pay_c" }));
        QCOMPARE(service().requestsTo(historyPath).first().query.toString(), QStringLiteral("page=1&page_size=10"));

        // Signed out: nothing is followed; signed in again: the page is read again, once.
        QCoro::waitFor(session->auth().logout());
        // Checked directly after the logout, with no waiting: the list has to be empty and the
        // watcher stopped by the time logout() has finished.
        QVERIFY(watcher->watched().isEmpty());
        QVERIFY(!watcher->isRunning());
        service().on("POST", loginPath,
            ScriptedReply::json(200, QJsonObject{ { "access", "a2" }, { "refresh", "r2" }, { "user", me(900) } }));
        QVERIFY(QCoro::waitFor(session->auth().login(QStringLiteral("ann@example.com"), QStringLiteral("pw"))));
        QVERIFY(waitUntil([&] { return watcher->watched().size() == 2; }));
        // One read from startSession() and one from the second sign-in; signing out adds none.
        QCOMPARE(service().count(historyPath), 2);
    }

    void unreadableHistoryRowsAreSkippedNotThePage()
    {
        // The first row has a number as its status and the second is no object at all. Both stand
        // before the good row, so a reader that stops at the first bad one would miss pay_w.
        service().on("GET", historyPath,
            ScriptedReply::json(200,
                historyOf({ QJsonObject{ { "payment_id", "pay_bad" }, { "status", 3 } }, QJsonValue("nonsense"),
                    row("pay_w", "waiting") })));
        startSession(100000);
        QVERIFY(waitUntil([&] { return !watcher->watched().isEmpty(); }));
        QCOMPARE(watcher->watched(), QStringList{ "pay_w" });
    }

    void oneStatusRequestAtATimeAcrossPayments()
    {
        // Four times the 20 ms interval used below, so all three payments fall due while an answer
        // is still out. Requests sent on their own timers would then arrive much closer together
        // than 80 ms.
        const int answerMs = 80;
        QElapsedTimer clock;
        clock.start();
        QList<qint64> arrivals;
        QStringList asked;
        for (const QString id : { "pay_a", "pay_b", "pay_c" }) {
            // The id is captured by value because the loop variable ends with its round, while the
            // handler runs later; the shared records are captured by reference.
            service().on("GET", statusPath(id), [&, id](const RecordedRequest &) {
                arrivals.append(clock.elapsed());
                asked.append(id);
                return ScriptedReply::json(200, QJsonObject{ { "status", "waiting" } }).after(answerMs);
            });
        }
        startSession(20);
        // The others join while the first one's request is out, and are due
        // before its answer comes.
        watcher->watch(QStringLiteral("pay_a"));
        // Waiting for the first arrival makes sure that pay_b and pay_c join during a request
        // rather than before it.
        QVERIFY(waitUntil([&] { return arrivals.size() == 1; }));
        watcher->watch(QStringLiteral("pay_b"));
        watcher->watch(QStringLiteral("pay_c"));
        QCOMPARE(watcher->watched().size(), 3);
        // Nine requests are three rounds if the turns are even. The checks below ask for less:
        // gaps of at least 75 ms, which leaves 5 ms for timing error, and two requests for each
        // payment, in whatever order.
        QVERIFY(waitUntil([&] { return arrivals.size() >= 9; }, 10000));
        // A request goes out only once the one before it has been answered.
        for (int i = 1; i < arrivals.size(); ++i)
            QVERIFY2(arrivals.at(i) - arrivals.at(i - 1) >= answerMs - 5, qPrintable(QString::number(i)));
        // ...and none is left behind.
        for (const QString id : { "pay_a", "pay_b", "pay_c" })
            QVERIFY2(asked.count(id) >= 2, qPrintable(asked.join(',')));
    }

    void slowsDownAfterTheFirstPeriodThenGivesUp()
    {
        // In milliseconds. Requests come about 40 apart until the payment is 400 old, then about
        // 400 apart, so roughly at 800 and 1200, and the watch ends near 1400. The later interval
        // is ten times the first so that the two paces can't be confused.
        const int first = 40, period = 400, later = 400, giveUp = 1400;
        QElapsedTimer clock;
        QList<qint64> ages; // of the payment, at each request
        service().on("GET", statusPath("pay_1"), [&](const RecordedRequest &) {
            ages.append(clock.elapsed());
            return ScriptedReply::json(200, QJsonObject{ { "status", "waiting" } });
        });
        // Comes before the setters because startSession() sets the later interval to the first one
        // and would overwrite the 400 ms.
        startSession(first);
        watcher->setFirstPeriod(period);
        watcher->setLaterInterval(later);
        watcher->setGiveUpAfter(giveUp);
        LogCapture log;
        // Started right before watch(), so that elapsed time equals the payment's age. No request
        // for pay_1 can come earlier, so the handler doesn't read a clock that isn't running.
        clock.start();
        watcher->watch(QStringLiteral("pay_1"));
        // Giving up sends no final answer to wait for; it shows as the payment leaving the list,
        // and in the log line checked next.
        QVERIFY(waitUntil([&] { return watcher->watched().isEmpty(); }, 10000));
        QVERIFY(log.contains(QStringLiteral("velmora.payments: Gave up on payment pay_1 after")));

        // (A coarse timer may fire up to 5 % early.)
        QVERIFY(ages.first() >= first * 95 / 100);
        // About ten requests fit into the first period. Asking for two proves the fast pace
        // without failing on a slow machine.
        const auto fast = std::count_if(ages.cbegin(), ages.cend(), [&](qint64 age) { return age < period; });
        QVERIFY2(fast >= 2, qPrintable(QString::number(fast)));
        // The gap depends on the age at the earlier request of a pair: after one at 360 ms the
        // next may follow in 40 ms, after one at 410 ms it has to wait 400.
        for (int i = 1; i < ages.size(); ++i) {
            // Once the payment is older than the first period, it is asked less often.
            const int expected = ages.at(i - 1) >= period ? later : first;
            // Just a lower bound, since a busy machine may delay a request. The limits come to 33
            // ms for the fast pace and 375 ms for the slow one.
            QVERIFY2(ages.at(i) - ages.at(i - 1) >= expected * 95 / 100 - 5,
                qPrintable(
                    QStringLiteral("request %1 at %2 ms after %3 ms").arg(i).arg(ages.at(i)).arg(ages.at(i - 1))));
        }
        QVERIFY(ages.last() < giveUp);
        const int asked = int(ages.size());
        // Two later intervals are long enough for a further request to show up if the payment were
        // still followed.
        QTest::qWait(2 * later); // given up: never asked again
        QCOMPARE(int(ages.size()), asked);
    }

    // Each final answer ends the watch once; a confirmation sets the balance
    // from the answer, else from the profile, and says what it knows.
    void finalAnswers_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("meStatus"); // the profile asked for the balance
        QTest::addColumn<PaymentSettlement::Outcome>("outcome");
        // The -1 in this column and the next stands for an empty optional, which finalAnswers()
        // turns into -1 with value_or().
        QTest::addColumn<qint64>("credits"); // -1: not known
        QTest::addColumn<double>("balance"); // -1: not known
        QTest::addColumn<int>("profileReads");

        const auto C = PaymentSettlement::Outcome::Confirmed;
        // The fraction tells the sources apart: the profile would say 2100, so 2100.5 can come
        // from the answer alone, and no profile read is expected.
        QTest::newRow("confirmed with its balance")
            << QByteArray(R"({"status":"confirmed","credits":1200,"credits_balance":2100.5})") << 200 << C
            << qint64(1200) << 2100.5 << 0;
        QTest::newRow("confirmed without a balance: the profile's")
            << QByteArray(R"({"status":"confirmed","credits":1200})") << 200 << C << qint64(1200) << 2100.0 << 1;
        // Text is not converted to a number. The balance of 2100 would look the same either way,
        // so the one profile read is what shows where it came from.
        QTest::newRow("confirmed with a balance as text: the profile's")
            << QByteArray(R"({"status":"confirmed","credits":1200,"credits_balance":"2100"})") << 200 << C
            << qint64(1200) << 2100.0 << 1;
        // The two fields are judged separately: unreadable credits don't spoil the balance next to
        // them, and no profile read follows.
        QTest::newRow("confirmed with credits as text: not known")
            << QByteArray(R"({"status":"confirmed","credits":"1200","credits_balance":2100})") << 200 << C << qint64(-1)
            << 2100.0 << 0;
        // The confirmation is still reported when the profile can't be read; the balance alone
        // stays unknown.
        QTest::newRow("confirmed, profile unreadable: balance not known")
            << QByteArray(R"({"status":"confirmed","credits":1200,"credits_balance":null})") << 500 << C << qint64(1200)
            << -1.0 << 1;
        // The answer carries credits and a balance on purpose: both have to be ignored unless the
        // payment was confirmed.
        QTest::newRow("failed") << QByteArray(R"({"status":"failed","credits":1200,"credits_balance":5})") << 200
                                << PaymentSettlement::Outcome::Failed << qint64(-1) << -1.0 << 0;
        QTest::newRow("expired") << QByteArray(R"({"status":"expired"})") << 200 << PaymentSettlement::Outcome::Expired
                                 << qint64(-1) << -1.0 << 0;
    }
    void finalAnswers()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, meStatus);
        QFETCH(PaymentSettlement::Outcome, outcome);
        QFETCH(qint64, credits);
        QFETCH(double, balance);
        QFETCH(int, profileReads);

        // Sent as raw bytes so that the service sees exactly the JSON of the row, wrong types
        // included.
        service().on("GET", statusPath("pay_1"), ScriptedReply::raw(200, answer, "application/json"));
        startSession(30);
        // Scripted after the sign-in, which has already read 900. A balance of 2100 can therefore
        // only come from a profile read made for the settlement.
        service().on(
            "GET", mePath, meStatus == 200 ? ScriptedReply::json(200, me(2100)) : ScriptedReply::json(500, {}));
        // The sign-in reads the profile too, so the later check counts from here.
        const int readsBefore = service().count(mePath);
        QSignalSpy settled(watcher.get(), &PaymentWatcher::settled);
        QSignalSpy sessionChanges(&session->auth(), &AuthProvider::changed);
        watcher->watch(QStringLiteral("pay_1"));
        QVERIFY(settled.wait(5000));
        const auto settlement = settled.first().first().value<PaymentSettlement>();
        QCOMPARE(settlement.paymentId, QStringLiteral("pay_1"));
        QCOMPARE(settlement.outcome, outcome);
        QCOMPARE(settlement.credits.value_or(-1), credits);
        QCOMPARE(settlement.balance.value_or(-1.0), balance);
        QCOMPARE(service().count(mePath) - readsBefore, profileReads);
        // With a known balance the session takes it over and signals one change; otherwise it
        // keeps the 900 from the sign-in and signals none.
        QCOMPARE(session->auth().user()->credits(), balance >= 0 ? balance : 900.0);
        QCOMPARE(sessionChanges.count(), balance >= 0 ? 1 : 0);
        QVERIFY(watcher->watched().isEmpty());

        // Once: never asked again, and not followed again in this session.
        watcher->watch(QStringLiteral("pay_1"));
        QVERIFY(watcher->watched().isEmpty());
        // More than six intervals of 30 ms, enough for a repeated request or a second signal to
        // appear.
        QTest::qWait(200);
        QCOMPARE(settled.count(), 1);
        QCOMPARE(service().count(statusPath("pay_1")), 1);
    }

    void otherAnswersKeepItFollowed_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("Confirmed with a capital") << 200 << QByteArray(R"({"status":"Confirmed","credits":5})");
        QTest::newRow("waiting") << 200 << QByteArray(R"({"status":"waiting"})");
        // The status code decides before the body does: a confirmation inside a 500 answer must
        // not settle anything.
        QTest::newRow("error status with a confirmed body")
            << 500 << QByteArray(R"({"status":"confirmed","credits_balance":1})");
        QTest::newRow("not found") << 404 << QByteArray(R"({"error":"Payment not found."})");
        QTest::newRow("not JSON") << 200 << QByteArray("confirmed");
        // Valid JSON but no object, unlike the row above, which doesn't parse at all.
        QTest::newRow("a list") << 200 << QByteArray(R"(["confirmed"])");
    }
    void otherAnswersKeepItFollowed()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        service().on("GET", statusPath("pay_1"), ScriptedReply::raw(status, body, "application/json"));
        startSession(20);
        QSignalSpy settled(watcher.get(), &PaymentWatcher::settled);
        watcher->watch(QStringLiteral("pay_1"));
        // The third request shows that the watcher went on after two such answers, errors
        // included.
        QVERIFY(waitUntil([&] { return service().count(statusPath("pay_1")) >= 3; }));
        QCOMPARE(watcher->watched(), QStringList{ "pay_1" });
        QCOMPARE(settled.count(), 0);
        // Still the balance from the sign-in, and not the 1 that the body of the 500 answer
        // offers.
        QCOMPARE(session->auth().user()->credits(), 900.0);
    }

    void aChangedStatusIsToldOnce()
    {
        int asked = 0;
        service().on("GET", statusPath("pay_1"), [&](const RecordedRequest &) {
            ++asked;
            return ScriptedReply::json(200, QJsonObject{ { "status", asked < 2 ? "waiting" : "confirming" } });
        });
        startSession(20);
        QSignalSpy changed(watcher.get(), &PaymentWatcher::statusChanged);
        // The known status is handed over at the start, so the first "waiting" answer is no change
        // and must not be signalled.
        watcher->watch(QStringLiteral("pay_1"), QStringLiteral("waiting"));
        // The second answer brings the change, and by the fourth request "confirming" has come in
        // at least twice. One signal then proves that repeats stay silent.
        QVERIFY(waitUntil([&] { return asked >= 4; }));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first(), (QVariantList{ "pay_1", "confirming" }));
    }

    void signingOutEndsEverything()
    {
        // The delay of 300 ms leaves room to sign out while the request is out. Taken into
        // account, this answer would settle the payment and bring a balance of 5000.
        service().on("GET", statusPath("pay_1"),
            ScriptedReply::json(200, QJsonObject{ { "status", "confirmed" }, { "credits_balance", 5000 } }).after(300));
        startSession(20);
        QSignalSpy settled(watcher.get(), &PaymentWatcher::settled);
        watcher->watch(QStringLiteral("pay_1"));
        // Has no scripted route because it must not be asked: pay_1's request holds it back at
        // first, and the sign-out then drops it.
        watcher->watch(QStringLiteral("pay_2"));
        QVERIFY(waitUntil([&] { return service().count(statusPath("pay_1")) == 1; }));
        QCoro::waitFor(session->auth().logout());
        QVERIFY(watcher->watched().isEmpty());
        watcher->watch(QStringLiteral("pay_3")); // nobody signed in: ignored
        QVERIFY(watcher->watched().isEmpty());
        QTest::qWait(600); // past the answer in flight: it counts for nothing
        QCOMPARE(settled.count(), 0);
        QCOMPARE(service().count(statusPath("pay_2")), 0);
        QCOMPARE(service().count(statusPath("pay_3")), 0);
        QCOMPARE(service().count(statusPath("pay_1")), 1);
    }
};

// Gives the test an event loop without a GUI. The .moc file is included below because the Q_OBJECT
// class is defined in this source file.
QTEST_GUILESS_MAIN(PaymentWatcherTest)
#include "payment_watcher_test.moc"
