// The usage history's state against a scripted service: the log paged twenty
// to a page on the client, the footer and the chips, the 999-page cap, silent
// failures that keep the table, and overlapping loads (the latest wins).
#include "fixtures/test_session.h"
#include "fixtures/test_support.h"
#include "screens/usage/usage_screen.h"
#include "services/api_service.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QTest>

using namespace velmora;
using velmora::test::RecordedRequest;
using velmora::test::ScriptedReply;
using velmora::test::TestSession;
using velmora::test::waitUntil;

namespace {
const QString usagePath = TestSession::apiPath(QStringLiteral("/auth/usage/"));

// `count` records; record i is used by model "m<i>".
QJsonArray log(int count)
{
    QJsonArray records;
    for (int i = 0; i < count; ++i) {
        // The records differ in their model alone, so the model on a row tells which record of the
        // log it came from.
        records.append(QJsonObject{ { "endpoint", "realtime_token" }, { "model_used", QStringLiteral("m%1").arg(i) },
            { "credits_used", 120 }, { "timestamp", "2025-03-05T14:30:00Z" } });
    }
    return records;
}

// Pages counted from 0, as the log's slices are.
int pageIndex(const UsageScreenState &state)
{
    // The pager itself counts pages from 1, so the record at the top of a page is this index times
    // 20.
    return state.pager()->page() - 1;
}

void goToIndex(UsageScreenState &state, int index)
{
    // No range check here: an index of -1 asks the pager for page 0, and the tests use that to see
    // such pages refused.
    state.pager()->goTo(index + 1);
}

// Identifies the slice on screen by its first record; a null string stands for an empty page.
QString firstModel(const UsageScreenState &state)
{
    return state.pageRows().isEmpty() ? QString() : state.pageRows().first().toMap().value("model").toString();
}
} // namespace

// The session scripts the reply, constructing a UsageScreenState starts the first load, and the
// test spins the event loop until loading() turns false before it looks at rows, footer or pager.
// Replies must therefore be scripted before the state is constructed or refresh() is called.
class UsageFlowTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestSession> session;

    // Queues a single reply and builds the state that uses it up, so a later refresh() needs a
    // reply of its own. QVERIFY returns without a value and can't be used here; a timeout gives
    // nullptr, which the caller has to check.
    std::unique_ptr<UsageScreenState> loaded(int records)
    {
        session->service().enqueue("GET", usagePath, ScriptedReply::json(200, log(records)));
        auto state = std::make_unique<UsageScreenState>();
        if (!waitUntil([&] { return !state->loading(); }))
            return nullptr;
        return state;
    }

private Q_SLOTS:
    // Qt Test runs init() and cleanup() around each test function and each data row, so request
    // counts and scripted replies start afresh for every row.
    void init() { session = std::make_unique<TestSession>(); }
    void cleanup() { session.reset(); }

    void rowsOfAPage()
    {
        // Credits given as text are read like a number, a timestamp without a time of day is
        // valid, and the third record has the wrong type in each of its fields.
        QJsonArray records{
            QJsonObject{ { "endpoint", "queue_image" }, { "credits_used", "121" },
                { "timestamp", "2025-03-05T14:30:00Z" }, { "model_used", "lucy-latest" } },
            QJsonObject{ { "endpoint", "upscale" }, { "timestamp", "2025-03-05" } },
            QJsonObject{ { "endpoint", 5 }, { "model_used", 7 }, { "timestamp", 1741185000 } },
            QJsonValue("not a record"),
        };
        session->service().on("GET", usagePath, ScriptedReply::json(200, records));
        UsageScreenState state;
        // Loading is set by the constructor itself; otherwise the wait below could end before the
        // request was made.
        QVERIFY(state.loading());
        QVERIFY(waitUntil([&] { return !state.loading(); }));

        const QVariantList rows = state.pageRows();
        QCOMPARE(rows.size(), 4);
        const QVariantMap image = rows.at(0).toMap();
        QCOMPARE(image.value("label").toString(), QStringLiteral("Image Generation"));
        QCOMPARE(image.value("model").toString(), QStringLiteral("lucy-latest"));
        // The 121 credits of the first record come out as one full minute; a record without
        // credits shows 0s.
        QCOMPARE(image.value("time").toString(), QStringLiteral("1m 00s"));
        QCOMPARE(image.value("date").toString(), QStringLiteral("5 Mar 2025, 14:30"));
        const QVariantMap other = rows.at(1).toMap();
        QCOMPARE(other.value("label").toString(), QStringLiteral("upscale"));
        // An endpoint without a label of its own shows its raw name and the image icon.
        QCOMPARE(other.value("iconName").toString(), QStringLiteral("image"));
        QCOMPARE(other.value("model").toString(), QStringLiteral("\u2013"));
        QCOMPARE(other.value("time").toString(), QStringLiteral("0s"));
        // The date-only timestamp gives a date with no time, not midnight.
        QCOMPARE(other.value("date").toString(), QStringLiteral("5 Mar 2025"));
        // Fields that are not text show as absent; so does a record that is
        // not an object, which still counts.
        for (const int i : { 2, 3 }) {
            const QVariantMap odd = rows.at(i).toMap();
            QCOMPARE(odd.value("label").toString(), QString());
            QCOMPARE(odd.value("model").toString(), QStringLiteral("\u2013"));
            QCOMPARE(odd.value("date").toString(), QString());
        }
        // Malformed records are counted in the footer too, so its numbers agree with the rows on
        // screen.
        QCOMPARE(state.showingText(), QStringLiteral("Showing 1\u20134 of 4"));
    }

    // The footer's range starts at page index * 20 + 1 and ends at the log's size at the latest:
    // index 3 of 141 records gives 61 to 80, index 7 gives 141 to 141.
    void paging_data()
    {
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("goTo"); // page index asked for after loading
        QTest::addColumn<int>("page"); // page index shown then
        QTest::addColumn<QString>("showing");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("previous");
        QTest::addColumn<bool>("next");
        QTest::addColumn<int>("chips"); // chips and ellipses

        QTest::newRow("20 records") << 20 << 0 << 0 << "Showing 1–20 of 20" << 20 << false << false << 1;
        QTest::newRow("20 records, page 2 refused")
            << 20 << 1 << 0 << "Showing 1–20 of 20" << 20 << false << false << 1;
        QTest::newRow("21 records, page 2") << 21 << 1 << 1 << "Showing 21–21 of 21" << 1 << true << false << 2;
        // 140 / 20 is seven pages, and seven still fit without an ellipsis.
        QTest::newRow("140 records: seven chips") << 140 << 3 << 3 << "Showing 61–80 of 140" << 20 << true << true << 7;
        // An eighth page brings in the window: 1 … 3 4 5 … 8 is again seven entries, now two of
        // them ellipses. At either end one ellipsis is enough, as in 1 … 7 8, which makes four.
        QTest::newRow("141 records: windowed") << 141 << 3 << 3 << "Showing 61–80 of 141" << 20 << true << true << 7;
        QTest::newRow("141 records, last page") << 141 << 7 << 7 << "Showing 141–141 of 141" << 1 << true << false << 4;
        QTest::newRow("negative index refused") << 141 << -1 << 0 << "Showing 1–20 of 141" << 20 << false << true << 4;
        // 20500 records would fill 1025 pages. Page 999 starts at 998 * 20 + 1 = 19961 and has no
        // next page, while the footer still gives the full total.
        QTest::newRow("20500 records: page 999 is the last")
            << 20500 << 998 << 998 << "Showing 19961–19980 of 20500" << 20 << true << false << 4;
        // A page past the cap is refused like a negative one: the pager stays where it was and
        // does not move to the nearest page.
        QTest::newRow("20500 records: page 1000 does not exist")
            << 20500 << 999 << 0 << "Showing 1–20 of 20500" << 20 << false << true << 4;
    }
    void paging()
    {
        QFETCH(int, records);
        QFETCH(int, goTo);
        auto state = loaded(records);
        QVERIFY(state);
        // A fresh load starts on the first page, so a refused goTo() below has to leave index 0.
        QCOMPARE(pageIndex(*state), 0);
        goToIndex(*state, goTo);
        // QTEST compares with the column of that name in the current data row.
        QTEST(pageIndex(*state), "page");
        QTEST(state->showingText(), "showing");
        QTEST(int(state->pageRows().size()), "rows");
        QTEST(state->pager()->canGoBack(), "previous");
        QTEST(state->pager()->canGoForward(), "next");
        QTEST(int(state->pager()->chips().size()), "chips");
        if (!state->pageRows().isEmpty())
            QCOMPARE(firstModel(*state), QStringLiteral("m%1").arg(pageIndex(*state) * 20));
        QCOMPARE(session->service().count(usagePath), 1); // paging fetches nothing
    }

    void chipsNameTheirPages()
    {
        auto state = loaded(200); // 10 pages
        QVERIFY(state);
        goToIndex(*state, 5);
        QStringList labels;
        for (const QVariant &chip : state->pager()->chips()) {
            const QVariantMap map = chip.toMap();
            // Brackets mark the current chip, so the one string below checks labels, order and
            // selection together.
            labels.append(map.value("current").toBool() ? u'[' + map.value("label").toString() + u']'
                                                        : map.value("label").toString());
        }
        // Index 5 is page 6: the first and last page, the current one and its two neighbours, with
        // an ellipsis for each gap.
        QCOMPARE(labels.join(u' '), QStringLiteral("1 … 5 [6] 7 … 10"));
        state->pager()->goForward();
        QCOMPARE(pageIndex(*state), 6);
        state->pager()->goBack();
        state->pager()->goBack();
        QCOMPARE(pageIndex(*state), 4);
    }

    // Failures say nothing and keep what was shown; a good reload returns to
    // the first page.
    void failedRefreshKeepsTheTable_data()
    {
        QTest::addColumn<int>("status"); // 0: the connection drops
        QTest::addColumn<QByteArray>("body");

        QTest::newRow("connection dropped") << 0 << QByteArray();
        QTest::newRow("body not a list") << 200 << QByteArray(R"({"results":[]})");
        QTest::newRow("error status") << 500 << QByteArray(R"({"error":"Boom."})");
        QTest::newRow("maintenance") << 503 << QByteArray(R"({"maintenance":true})");
    }
    void failedRefreshKeepsTheTable()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        auto state = loaded(45);
        QVERIFY(state);
        // The last page, records 41 to 45, so that a reset to the first page would be noticed.
        goToIndex(*state, 2);

        session->service().on("GET", usagePath,
            status == 0 ? ScriptedReply::dropped() : ScriptedReply::raw(status, body, "application/json"));
        state->refresh();
        // refresh() has to set loading before it returns, or the wait below would pass at once and
        // check the old state.
        QVERIFY(state->loading());
        QVERIFY(waitUntil([&] { return !state->loading(); }));
        QCOMPARE(state->recordCount(), 45);
        QCOMPARE(pageIndex(*state), 2);
        QCOMPARE(state->showingText(), QStringLiteral("Showing 41–45 of 45"));

        session->service().on("GET", usagePath, ScriptedReply::json(200, log(30)));
        state->refresh();
        QVERIFY(waitUntil([&] { return !state->loading(); }));
        QCOMPARE(state->recordCount(), 30);
        // Two pages are left with 30 records, so the old index 2 would point past the end.
        QCOMPARE(pageIndex(*state), 0);
    }

    void firstLoadFailingShowsTheEmptyState()
    {
        session->service().on("GET", usagePath, ScriptedReply::dropped());
        UsageScreenState state;
        QVERIFY(waitUntil([&] { return !state.loading(); }));
        QVERIFY(state.isEmpty());
        // An empty log still has one page, so the pager's current page stays valid.
        QCOMPARE(state.pager()->pageCount(), 1);
    }

    // An older answer arriving after a newer one is dropped.
    void latestLoadWins()
    {
        // The handler tells the requests apart by their order of arrival and gives each its own
        // delay.
        int served = 0;
        session->service().on("GET", usagePath, [&](const RecordedRequest &) {
            ++served;
            if (served == 1)
                return ScriptedReply::json(200, log(50)).after(600); // the first, slow
            if (served == 2)
                return ScriptedReply::json(200, log(30)).after(50); // the refresh
            return ScriptedReply::json(200, QJsonArray()).after(900); // a probe, answered last
        });
        UsageScreenState state;
        // The refresh must not start until the service has the first request; otherwise the two
        // could arrive in the other order and swap their replies.
        QVERIFY(waitUntil([&] { return served == 1; }));
        state.refresh();
        // Ends with the refresh's answer after about 50 ms, while the first load's is still
        // outstanding.
        QVERIFY(waitUntil([&] { return !state.loading(); }));
        QCOMPARE(state.recordCount(), 30);
        // Asks the service directly, past the state. Its reply takes 900 ms and was requested
        // after the first, which takes 600 ms, so the old 50 records have been due for some time
        // when this returns.
        QVERIFY(QCoro::waitFor(ApiService::instance().getUsageHistory()));
        QCOMPARE(state.recordCount(), 30);
        QVERIFY(!state.loading());
    }
};

QTEST_GUILESS_MAIN(UsageFlowTest)
#include "usage_flow_test.moc"
