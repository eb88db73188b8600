// The dashboard's state against a scripted service: the whole-page load and
// what it shows, every failure's banner, the activity pager (a failed page
// keeps the rows and page shown), overlapping loads, the greeting and balance
// card following the session, and a page closed while its load is in flight.
#include "fixtures/test_session.h"
#include "fixtures/test_support.h"
#include "screens/dashboard/dashboard_screen.h"
#include "services/api_service.h"
#include "services/error_handler.h"
#include "utils/credit_display.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

using namespace velmora;
using velmora::test::RecordedRequest;
using velmora::test::ScriptedReply;
using velmora::test::TestSession;
using velmora::test::waitUntil;

namespace {
// Replies and request counts are keyed by this path alone. The page number travels in the query,
// so a reload and a page fetch hit the same script and are told apart with pageOf().
const QString dashboardPath = TestSession::apiPath(QStringLiteral("/auth/dashboard/"));
const QString mePath = TestSession::apiPath(QStringLiteral("/auth/me/"));

// `count` activity rows whose models name their page and place: "p2-r0", ...
QJsonArray activityRows(int page, int count)
{
    QJsonArray rows;
    for (int i = 0; i < count; ++i) {
        // Even rows are realtime_token and odd rows queue_video, so the first two rows cover both
        // labels. Credits rise by ten a row: row 0 uses 10, row 1 uses 20.
        rows.append(QJsonObject{ { "endpoint", i % 2 ? "queue_video" : "realtime_token" },
            { "credits_used", 10 * (i + 1) }, { "model_used", QStringLiteral("p%1-r%2").arg(page).arg(i) } });
    }
    return rows;
}

// The defaults (3 pages, plan "pro") are what loadedPage() leaves on screen. Tests pass other
// values when they need to see whether a later reply was taken.
QJsonObject dashboardReply(int page, int totalPages = 3, const QString &plan = QStringLiteral("pro"))
{
    QJsonArray daily;
    // Days divisible by 3 send their credits as the text "4.5", the others as the day's number, so
    // one reply holds both forms. Day 0 gives "4.5" and day 29 gives 29.
    for (int day = 0; day < 30; ++day)
        daily.append(QJsonObject{ { "date", "2025-03-01" }, { "credits", day % 3 ? QJsonValue(day) : "4.5" } });
    // The total is also sent as text. Page 1 carries ten rows, two more than the page size of 8
    // that the state asks for, so the rows kept and the rows shown can be told apart.
    return QJsonObject{ { "total_credits_used", "1234.5" }, { "plan", plan }, { "daily_usage", daily },
        { "recent_activity", activityRows(page, page == 1 ? 10 : 8) }, { "activity_total_pages", totalPages } };
}

int pageOf(const RecordedRequest &request)
{
    // A missing or malformed page number turns into 0, which matches no page these tests expect.
    return request.query.queryItemValue(QStringLiteral("activity_page")).toInt();
}

// Reads the rows as shown, not all that were received: page 1 gives p1-r0 to p1-r7 although ten
// rows came. The page number in the names tells which reply is on screen.
QStringList modelsShown(const DashboardScreenState &state)
{
    QStringList models;
    for (const QVariant &row : state.activityRows())
        models.append(row.toMap().value(QStringLiteral("model")).toString());
    return models;
}
} // namespace

// The tests share nothing but the session, which is made anew for each test function and data row.
// Dashboard states are locals of the test, so they are gone before cleanup() destroys the session
// they talk to.
class DashboardFlowTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestSession> session;

    // A state whose first load (page 1 of 3) has finished.
    std::unique_ptr<DashboardScreenState> loadedPage()
    {
        // The reply has to be scripted before the state is made, because constructing the state
        // already starts the first load.
        session->service().enqueue("GET", dashboardPath, ScriptedReply::json(200, dashboardReply(1)));
        auto state = std::make_unique<DashboardScreenState>();
        // A timeout gives null instead of a failed check here, since QVERIFY returns without a
        // value and cannot be used in a function that returns one. Callers must check the pointer
        // before using it.
        if (!waitUntil([&] { return !state->loading(); }))
            return nullptr;
        // Drops the first load from the log, so request counts in the calling test start from
        // zero.
        session->service().clearRequests();
        return state;
    }

private Q_SLOTS:
    void init() { session = std::make_unique<TestSession>(); }
    void cleanup() { session.reset(); }

    void loadsTheWholePage()
    {
        // The token must be stored and then loaded into ApiService before the state exists.
        // Otherwise the load begun by the constructor would go out without the bearer header
        // checked below.
        session->presetTokens(QStringLiteral("the-access"));
        session->service().on("GET", dashboardPath, ScriptedReply::json(200, dashboardReply(1)).after(100));
        QCoro::waitFor(ApiService::instance().loadTokens());

        DashboardScreenState state;
        QVERIFY(state.loading());
        QVERIFY(waitUntil([&] { return !state.loading(); }));

        const auto request = session->service().requestsTo(dashboardPath).first();
        // Compares the whole query, so a change in the window of days, the page size or even the
        // order of the parameters fails here.
        QCOMPARE(request.query.toString(), QStringLiteral("days=30&activity_page=1&activity_page_size=8"));
        QCOMPARE(request.header("authorization"), QByteArray("Bearer the-access"));
        QVERIFY(!state.hasError());
        QCOMPARE(state.timeUsedText(), CreditDisplay::toTime(1234.5));
        // The reply says "pro"; the state shows the plan in capitals.
        QCOMPARE(state.planText(), QStringLiteral("PRO"));
        QVERIFY(state.hasChartData());
        QCOMPARE(state.chart().pointCount(), 30);
        QCOMPARE(state.chart().values().at(0), 4.5); // numeric text
        // Day 29 is not divisible by 3, so it went out as a plain number, against the text of day
        // 0.
        QCOMPARE(state.chart().values().at(29), 29.0);
        // Ten rows came; eight show.
        QCOMPARE(state.rows().size(), 10);
        QCOMPARE(state.activityRows().size(), 8);
        const QVariantMap first = state.activityRows().first().toMap();
        QCOMPARE(first.value("label").toString(), QStringLiteral("Realtime Stream"));
        // Row 0 used 10 credits, shown as 5 seconds: half a second for each credit.
        QCOMPARE(first.value("time").toString(), QStringLiteral("5s"));
        QCOMPARE(state.activityRows().at(1).toMap().value("label").toString(), QStringLiteral("Video Generation"));
        QVERIFY(state.pager()->shown());
        QCOMPARE(state.pager()->label(), QStringLiteral("Page 1 of 3"));
        QVERIFY(!state.pager()->canGoBack());
        QVERIFY(state.pager()->canGoForward());
    }

    // Figures the reply leaves out, or gives in a form that is no number.
    void figuresAndDefaults_data()
    {
        // Values in each row below must be streamed in the order the columns are added here, and
        // with the same types.
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<QString>("timeUsed");
        QTest::addColumn<QString>("plan");
        QTest::addColumn<int>("points");
        QTest::addColumn<bool>("pager");

        QTest::newRow("empty reply") << QJsonObject() << "0s"
                                     << "FREE" << 0 << false;
        // 245 credits at half a second each make 122.5 seconds, shown as 2m 02s. The one daily
        // entry has no date and still counts as a chart point, and a single page needs no pager.
        QTest::newRow("one day, one page")
            << QJsonObject{ { "daily_usage", QJsonArray{ QJsonObject{ { "credits", 8 } } } },
                   { "activity_total_pages", 1 }, { "total_credits_used", 245 } }
            << "2m 02s"
            << "FREE" << 1 << false;
        QTest::newRow("time used not a number") << QJsonObject{ { "total_credits_used", "lots" } } << "0s"
                                                << "FREE" << 0 << false;
        // A number parser may accept this text and yield a value that is not finite, so handling
        // only text that fails to parse would not be enough for "0s".
        QTest::newRow("time used NaN") << QJsonObject{ { "total_credits_used", "NaN" } } << "0s"
                                       << "FREE" << 0 << false;
        QTest::newRow("time used infinite") << QJsonObject{ { "total_credits_used", "-Infinity" } } << "0s"
                                            << "FREE" << 0 << false;
        // Two pages but no rows: the empty state, without a pager.
        QTest::newRow("plan in any case, no rows")
            << QJsonObject{ { "plan", "Enterprise" }, { "activity_total_pages", 2 } } << "0s"
            << "ENTERPRISE" << 0 << false;
    }
    void figuresAndDefaults()
    {
        QFETCH(QJsonObject, reply);
        session->service().on("GET", dashboardPath, ScriptedReply::json(200, reply));
        DashboardScreenState state;
        QVERIFY(waitUntil([&] { return !state.loading(); }));
        QVERIFY(!state.hasError());
        // QTEST fetches the expected value by column name, which is why only the reply is fetched
        // above.
        QTEST(state.timeUsedText(), "timeUsed");
        QTEST(state.planText(), "plan");
        QTEST(state.chart().pointCount(), "points");
        QTEST(state.pager()->shown(), "pager");
        // No reply in this table has recent_activity, so this covers the empty side;
        // failedPageKeepsTheRows() checks the flag while rows are present.
        QVERIFY(state.activityEmpty() == state.rows().isEmpty());
    }

    // A failed reload shows its banner and keeps the figures, rows and page.
    void failures_data()
    {
        QTest::addColumn<int>("status"); // 0: the connection drops
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("banner");

        QTest::newRow("500 without text") << 500 << QByteArray("{}") << "Server returned HTTP 500";
        QTest::newRow("401 with error") << 401 << QByteArray(R"({"error":"Session expired."})") << "Session expired.";
        // A 200 status alone is not success: a detail text makes the reply a failure. The plan
        // "max" beside it must not reach the card, which has to stay at PRO.
        QTest::newRow("200 with detail") << 200 << QByteArray(R"({"detail":"Try later.","plan":"max"})")
                                         << "Try later.";
        QTest::newRow("body not an object")
            << 200 << QByteArray("[]") << "Error: FormatException: expected a JSON object in response";
        // The plan here is well formed and only the page count is bad. The reply must be checked
        // in full before any of it is applied, or the card would change to MAX under an error
        // banner.
        QTest::newRow("page count not an integer")
            << 200 << QByteArray(R"({"plan":"max","activity_total_pages":2.5})")
            << "Error: type 'number' is not a subtype of type 'int' in \"activity_total_pages\"";
        QTest::newRow("activity not a list")
            << 200 << QByteArray(R"({"recent_activity":{"a":1}})")
            << "Error: type 'object' is not a subtype of type 'List' in \"recent_activity\"";
        QTest::newRow("maintenance") << 503 << QByteArray(R"({"maintenance":true,"message":"Back soon."})")
                                     << "Back soon.";
        // Status 0 is this table's mark for a dropped connection; the body is then not used.
        QTest::newRow("connection dropped") << 0 << QByteArray() << ErrorHandler::connectionMessage;
    }
    void failures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        // The good load comes first, so that there are figures, rows and a page number for the
        // failed reload to keep.
        auto state = loadedPage();
        QVERIFY(state);

        session->service().on("GET", dashboardPath,
            status == 0 ? ScriptedReply::dropped() : ScriptedReply::raw(status, body, "application/json"));
        state->refresh();
        // Checked without waiting: refresh() raises the loading flag before it returns, so the
        // wait that follows cannot end before the reload has begun.
        QVERIFY(state->loading());
        QVERIFY(waitUntil([&] { return !state->loading(); }));
        QTEST(state->error(), "banner");
        QCOMPARE(state->planText(), QStringLiteral("PRO"));
        QCOMPARE(state->chart().pointCount(), 30);
        QCOMPARE(state->rows().size(), 10);
        QCOMPARE(state->pager()->label(), QStringLiteral("Page 1 of 3"));

        // Retry clears the banner as it starts, and a good answer keeps it away.
        session->service().on("GET", dashboardPath, ScriptedReply::json(200, dashboardReply(1, 4)).after(100));
        // The new reply has 4 pages where the old one had 3, so the label at the end proves that
        // it was applied.
        state->refresh();
        // The reply is held back 100 ms, so the banner is seen to go when the retry starts, not
        // when it succeeds.
        QVERIFY(!state->hasError());
        QVERIFY(waitUntil([&] { return !state->loading(); }));
        QVERIFY(!state->hasError());
        QCOMPARE(state->pager()->label(), QStringLiteral("Page 1 of 4"));
    }

    void pagesThroughActivity()
    {
        auto state = loadedPage();
        QVERIFY(state);
        session->service().on("GET", dashboardPath, [](const RecordedRequest &request) {
            // Other pages carry other figures: the cards must not take them.
            return ScriptedReply::json(200, dashboardReply(pageOf(request), 3, QStringLiteral("other"))).after(100);
        });

        // The three checks after this call run before any answer can arrive: the pager must lock
        // both ways as soon as a fetch begins.
        state->pager()->goForward();
        QVERIFY(state->activityLoading());
        QVERIFY(!state->pager()->canGoBack());
        QVERIFY(!state->pager()->canGoForward());
        state->pager()->goForward(); // ignored while the page is fetched
        QVERIFY(waitUntil([&] { return !state->activityLoading(); }));
        // One request for two calls of goForward() shows that the second was ignored, not queued.
        // The first load does not count, as loadedPage() cleared the log.
        QCOMPARE(session->service().count(dashboardPath), 1);
        QCOMPARE(pageOf(session->service().requestsTo(dashboardPath).first()), 2);
        QCOMPARE(state->pager()->label(), QStringLiteral("Page 2 of 3"));
        QCOMPARE(modelsShown(*state).first(), QStringLiteral("p2-r0"));
        // The reply for page 2 named the plan "other", so PRO shows that a page fetch updates the
        // activity only.
        QCOMPARE(state->planText(), QStringLiteral("PRO"));
        QVERIFY(state->pager()->canGoBack());

        state->pager()->goForward();
        QVERIFY(waitUntil([&] { return !state->activityLoading(); }));
        QCOMPARE(state->pager()->label(), QStringLiteral("Page 3 of 3"));
        QVERIFY(!state->pager()->canGoForward());
        state->pager()->goForward(); // past the last page: nothing
        // An accepted goForward() raises this flag at once, as seen above, so finding it down
        // right after the call means that no fetch began.
        QVERIFY(!state->activityLoading());

        state->pager()->goBack();
        QVERIFY(waitUntil([&] { return !state->activityLoading(); }));
        QCOMPARE(state->pager()->label(), QStringLiteral("Page 2 of 3"));
        // Going back asks the service again: the pages requested are 2, 3 and then 2, with no
        // stored copy of page 2 used.
        QCOMPARE(pageOf(session->service().requestsTo(dashboardPath).last()), 2);
    }

    // A page fetch that fails in any way leaves the rows and the page number
    // as they were, with no message.
    void failedPageKeepsTheRows_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");

        // The empty list in these bodies is valid by itself. If a failed reply were applied in
        // part, the rows would vanish and the comparison below would catch it.
        QTest::newRow("500 with error") << 500 << QByteArray(R"({"error":"Boom.","recent_activity":[]})");
        QTest::newRow("200 with detail") << 200 << QByteArray(R"({"detail":"Slow down.","recent_activity":[]})");
        QTest::newRow("404 without text") << 404 << QByteArray("{}");
        // Credits may come as text, but the page count may not: "2" fails the fetch just as 2.5
        // fails a whole reload.
        QTest::newRow("page count not an integer")
            << 200 << QByteArray(R"({"recent_activity":[],"activity_total_pages":"2"})");
        QTest::newRow("connection dropped") << 0 << QByteArray();
    }
    void failedPageKeepsTheRows()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        auto state = loadedPage();
        QVERIFY(state);
        // Taken before the failing script is set, so it holds the eight p1 names that must still
        // be shown afterwards.
        const QStringList before = modelsShown(*state);

        session->service().on("GET", dashboardPath,
            status == 0 ? ScriptedReply::dropped() : ScriptedReply::raw(status, body, "application/json"));
        state->pager()->goForward();
        QVERIFY(waitUntil([&] { return !state->activityLoading(); }));
        QCOMPARE(modelsShown(*state), before);
        QCOMPARE(state->pager()->label(), QStringLiteral("Page 1 of 3"));
        QVERIFY(!state->activityEmpty());
        QVERIFY(!state->hasError());
        // The pager must unlock after a failure, or the user could not try the page again.
        QVERIFY(state->pager()->canGoForward());
    }

    // A reload started while a page is fetched wins: the page's late answer
    // does not replace the first page.
    void reloadSupersedesAPageFetch()
    {
        auto state = loadedPage();
        QVERIFY(state);
        session->service().on("GET", dashboardPath, [](const RecordedRequest &request) {
            // Delays depend on the page: the reload's page 1 answers after 50 ms, page 2 after 600
            // and the probe after 900. The answers thus arrive in a different order from the
            // requests.
            const int page = pageOf(request);
            // Page 9 is a probe whose answer comes after page 2's.
            return ScriptedReply::json(200, dashboardReply(page)).after(page == 2 ? 600 : page == 9 ? 900 : 50);
        });
        state->pager()->goForward();
        // Waits until the service has the page-2 request. Reloading sooner might leave no fetch in
        // flight to supersede.
        QVERIFY(waitUntil([&] { return session->service().count(dashboardPath) == 1; }));
        state->refresh();
        // The reload ends the page fetch's loading flag itself, without waiting for the late
        // answer, which is to be ignored.
        QVERIFY(!state->activityLoading());
        QVERIFY(waitUntil([&] { return !state->loading(); }));
        QCOMPARE(state->pager()->label(), QStringLiteral("Page 1 of 3"));
        // The page-2 answer comes later (before the probe's) and is dropped.
        QVERIFY(QCoro::waitFor(ApiService::instance().getDashboard(9)));
        // The probe was sent after the page-2 request and takes 300 ms longer, so by now the late
        // answer has come in. Without this wait the checks could pass merely because it had not
        // arrived.
        QCOMPARE(state->pager()->label(), QStringLiteral("Page 1 of 3"));
        QCOMPARE(modelsShown(*state).first(), QStringLiteral("p1-r0"));
        QVERIFY(!state->activityLoading());
    }

    void greetingAndBalanceFollowTheSession()
    {
        session->service().on("GET", dashboardPath, ScriptedReply::json(200, QJsonObject()));
        DashboardScreenState state;
        state.setAuth(&session->auth());
        // With no user signed in, the greeting falls back to "User" and the balance counts as
        // zero, which is also low.
        QCOMPARE(state.greeting(), QStringLiteral("Good day, User \U0001F44B"));
        QCOMPARE(state.balanceText(), QStringLiteral("0s"));
        QVERIFY(state.lowBalance());

        session->service().on("GET", mePath,
            ScriptedReply::json(200, QJsonObject{ { "id", 1 }, { "username", "ann" }, { "credits", 99.9 } }));
        // The spy must be attached before start(), or a change signalled during sign-in would be
        // missed.
        QSignalSpy userChanges(&state, &DashboardScreenState::userChanged);
        session->presetTokens();
        session->start();
        QVERIFY(userChanges.count() > 0);
        QCOMPARE(state.greeting(), QStringLiteral("Good day, ann \U0001F44B"));
        // 99.9 credits are still low and 100, set below, are not, which pins the limit from both
        // sides.
        QVERIFY(state.lowBalance());
        QCOMPARE(state.balanceText(), CreditDisplay::toTime(99.9));

        // Noted before the balance changes, so the last check can tell that the card follows the
        // session without another dashboard request.
        const int requests = session->service().count(dashboardPath);
        session->auth().updateCredits(100);
        QVERIFY(!state.lowBalance());
        QCOMPARE(state.balanceText(), QStringLiteral("50s"));
        QCOMPARE(session->service().count(dashboardPath), requests); // no new call
    }

    void closedWhileLoading()
    {
        session->service().enqueue("GET", dashboardPath, ScriptedReply::json(200, dashboardReply(1)).after(200));
        auto state = std::make_unique<DashboardScreenState>();
        // The state is destroyed only once the service has the request; destroying it earlier
        // might test a load that was never sent.
        QVERIFY(waitUntil([&] { return session->service().count(dashboardPath) == 1; }));
        state.reset();
        // The answer arrives (before the probe's) for a page that is gone.
        session->service().enqueue("GET", dashboardPath, ScriptedReply::json(200, QJsonObject()).after(400));
        // The probe's reply takes 400 ms against 200 for the first, so this wait keeps events
        // running past the moment when the first answer arrives. Code that still used the
        // destroyed state would run here.
        QVERIFY(QCoro::waitFor(ApiService::instance().getDashboard(1)));
        // The abandoned load and the probe make two; closing the page triggers no further request.
        QCOMPARE(session->service().count(dashboardPath), 2);
    }
};

// Runs on a QCoreApplication, without a GUI application, so the state under test has to work
// without windows.
QTEST_GUILESS_MAIN(DashboardFlowTest)
#include "dashboard_flow_test.moc"
