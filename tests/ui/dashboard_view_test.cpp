// The dashboard offscreen as the workspace shows it: the loaded page with its
// cards, chart and activity, paging through activity, the low balance, the
// error banner with "Retry", the empty page, the two-by-two cards of a narrow
// window and keyboard reach. Renders each look to PNG; any QML warning fails.
#include "fixtures/test_session.h"
#include "fixtures/test_support.h"
#include "screens/dashboard/dashboard_screen.h"
#include "theme/fonts.h"

#include <QJsonArray>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace velmora;
using velmora::test::click;
using velmora::test::QmlHarness;
using velmora::test::RecordedRequest;
using velmora::test::ScriptedReply;
using velmora::test::TestSession;
using velmora::test::waitUntil;

namespace {
// The same path is scripted three times below, and each new script replaces the one before for
// later requests.
const QString dashboardPath = TestSession::apiPath(QStringLiteral("/auth/dashboard/"));
const QString mePath = TestSession::apiPath(QStringLiteral("/auth/me/"));
// The page's size inside the workspace shell at 1280 × 800.
const QSize pageSize(1056, 752);

// Builds one page of the scripted answer. Totals, plan and chart are the same for every page; only
// the activity rows depend on `page`, and a request without a page number arrives here as 0 and
// gets eight rows.
QJsonObject dashboardReply(int page)
{
    QJsonArray daily;
    // The last nine days are lifted by 150. The peak is day 29: 29 * 37 = 1073, 1073 % 220 = 193,
    // plus 150 makes 343, which is why the axis is expected to run to 400.
    for (int day = 0; day < 30; ++day)
        daily.append(QJsonObject{ { "credits", (day * 37) % 220 + (day > 20 ? 150 : 0) } });
    const char *endpoints[] = { "realtime_token", "queue_video", "queue_image", "realtime_token" };
    QJsonArray rows;
    // The last page is short, three rows instead of eight. The endpoint is shifted by the page
    // number, so row 0 is "queue_video" on page 1 and "queue_image" on page 2.
    for (int i = 0; i < (page == 3 ? 3 : 8); ++i) {
        QJsonObject row{ { "endpoint", endpoints[(i + page) % 4] }, { "credits_used", 60 + 45 * i } };
        // Rows 0, 3, 4 and 7 name a model and the others leave the key out, so the page meets both
        // cases. Row 0 carries markup, so a screenshot reveals whether the view interprets it.
        if (i % 4 == 0 || i % 4 == 3)
            row.insert("model_used", i == 0 ? "<b>lucy</b>-latest" : "lucy-latest");
        rows.append(row);
    }
    return QJsonObject{ { "total_credits_used", 5234 }, { "plan", "pro" }, { "daily_usage", daily },
        { "recent_activity", rows }, { "activity_total_pages", 3 } };
}

// Items by name in the visual tree (delegates of a Repeater have no QObject parent).
QList<QQuickItem *> itemsNamed(QQuickItem *root, const QString &objectName)
{
    QList<QQuickItem *> found;
    // Depth first, a match before its own descendants. Hidden items are included; shown() filters
    // them.
    for (QQuickItem *child : root->childItems()) {
        if (child->objectName() == objectName)
            found.append(child);
        found.append(itemsNamed(child, objectName));
    }
    return found;
}

// isVisible() also takes hidden ancestors into account, but not opacity: a fully faded item still
// counts as shown, so fades need their own check.
QQuickItem *shown(QQuickItem *root, const QString &objectName)
{
    for (QQuickItem *item : itemsNamed(root, objectName)) {
        if (item->isVisible())
            return item;
    }
    return nullptr;
}

QString textOf(QQuickItem *root, const QString &objectName)
{
    QQuickItem *item = shown(root, objectName);
    // The marker lets a failed comparison tell a missing item from one with empty text.
    return item ? item->property("text").toString() : QStringLiteral("<hidden>");
}

// The entrance (the activity card comes last, 300 ms after the header).
bool settled(QQuickItem *root)
{
    return waitUntil([root] {
        QQuickItem *card = shown(root, QStringLiteral("activityCard"));
        return card && card->opacity() == 1.0;
    });
}

void scrollToEnd(QQuickItem *root)
{
    QQuickItem *scroller = shown(root, QStringLiteral("scroller"));
    // The clamp keeps content shorter than the view at 0; content of 1000 in a view of 752 scrolls
    // to 248.
    scroller->setProperty("contentY", std::max(0.0, scroller->property("contentHeight").toReal() - scroller->height()));
}
} // namespace

// One long scenario: each stage starts from the scroll position, credits and scripted replies the
// previous one left, so stages can't be reordered freely.
class DashboardViewTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { registerApplicationFonts(); }

    void throughThePage()
    {
        TestSession session;
        // The greeting and balance checked below come from this reply, as the dashboard's own
        // answer holds neither name nor balance. It is scripted before the session starts.
        session.service().on("GET", mePath,
            ScriptedReply::json(200, QJsonObject{ { "id", 1 }, { "username", "demo" }, { "credits", 5000 } }));
        session.presetTokens();
        session.start();
        session.service().on("GET", dashboardPath, [](const RecordedRequest &request) {
            const int page = request.query.queryItemValue(QStringLiteral("activity_page")).toInt();
            // Page 1 answers without delay; later pages take 300 ms, which leaves time to observe
            // the loading state after "nextPage".
            return ScriptedReply::json(200, dashboardReply(page)).after(page == 1 ? 0 : 300);
        });

        QmlHarness harness;
        QQuickItem *root = harness.show(QStringLiteral("DashboardScreen"), {}, pageSize);
        QVERIFY2(root, qPrintable(harness.warnings().join('\n')));
        QQuickWindow *window = harness.window();
        auto *state = root->findChild<DashboardScreenState *>();
        QVERIFY(state);
        QVERIFY(waitUntil([&] { return !state->loading(); }));
        QVERIFY(settled(root));

        QCOMPARE(textOf(root, "greeting"), QStringLiteral("Good day, demo \U0001F44B"));
        // Two credits make a second: 5000 credits are 2500 s, or 41m 40s.
        QCOMPARE(textOf(root, "balanceValue"), QStringLiteral("41m 40s"));
        QVERIFY(!shown(root, "lowTag"));
        QCOMPARE(shown(root, "cards")->property("perRow").toInt(), 4);
        QVERIFY(!shown(root, "noChartData"));
        QCOMPARE(itemsNamed(root, QStringLiteral("axisLabel")).size(), 5); // 0..400
        QVERIFY(!shown(root, "errorBanner"));
        harness.screenshot(QStringLiteral("dashboard_loaded"));

        // Activity: eight rows and the pager below them.
        scrollToEnd(root);
        QCOMPARE(shown(root, "activityRows")->childItems().size() - 1, 8); // + the Repeater
        QCOMPARE(textOf(root, "pageText"), QStringLiteral("Page 1 of 3"));
        QVERIFY(!shown(root, "previousPage")->isEnabled());
        harness.screenshot(QStringLiteral("dashboard_activity"));

        click(window, shown(root, "nextPage"));
        // Checked without waiting, so the click itself must start the load and disable the pager
        // before the delayed reply arrives.
        QVERIFY(state->activityLoading());
        QVERIFY(!shown(root, "nextPage")->isEnabled());
        // The spinner fades in, so being visible isn't enough; the wait ends at full opacity,
        // ahead of the screenshot.
        QVERIFY(waitUntil(
            [&] { return shown(root, "activitySpinner") && shown(root, "activitySpinner")->opacity() == 1.0; }));
        harness.screenshot(QStringLiteral("dashboard_activity_loading"));
        QVERIFY(waitUntil([&] { return textOf(root, "pageText") == QStringLiteral("Page 2 of 3"); }));
        QVERIFY(shown(root, "previousPage")->isEnabled());

        // The balance follows the session: below 100 credits the card warns.
        session.auth().updateCredits(99.9);
        QVERIFY(shown(root, "lowTag"));
        // 99.9 credits are 49.95 s, and the fraction is dropped, not rounded up.
        QCOMPARE(textOf(root, "balanceValue"), QStringLiteral("49s"));
        // Back to the top, since the page is still scrolled to the activity and the cards would be
        // missing from the picture.
        shown(root, "scroller")->setProperty("contentY", 0);
        harness.screenshot(QStringLiteral("dashboard_low_balance"));

        // A service error: the banner, and the figures held stay shown.
        session.service().on("GET", dashboardPath,
            ScriptedReply::json(500, QJsonObject{ { "error", "Statistics are <i>unavailable</i>." } }));
        click(window, shown(root, "refreshButton"));
        QVERIFY(waitUntil([&] { return !state->loading() && shown(root, "errorBanner"); }));
        QVERIFY(settled(root));
        QCOMPARE(textOf(root, "errorText"), QStringLiteral("Statistics are <i>unavailable</i>."));
        // The message contains tags on purpose: server text must appear literally, not as
        // formatting.
        QCOMPARE(shown(root, "errorText")->property("textFormat").toInt(), int(Qt::PlainText));
        QVERIFY(!shown(root, "noChartData"));
        harness.screenshot(QStringLiteral("dashboard_error"));

        // "Retry" with an empty answer: no chart, no activity, no pager.
        session.service().on("GET", dashboardPath, ScriptedReply::json(200, QJsonObject()));
        // Counted before the click, so that the totals below prove "Retry" and later Space each
        // send exactly one request.
        const int before = session.service().count(dashboardPath);
        click(window, shown(root, "retryButton"));
        // Both conditions are needed: a banner that is gone while loading still runs would not yet
        // show the empty answer.
        QVERIFY(waitUntil([&] { return !state->loading() && !shown(root, "errorBanner"); }));
        QVERIFY(settled(root));
        QCOMPARE(session.service().count(dashboardPath), before + 1);
        QVERIFY(shown(root, "noChartData"));
        QVERIFY(shown(root, "activityEmpty"));
        QVERIFY(!shown(root, "pager"));
        // The earlier reply said "pro"; an answer without a plan must fall back to this value
        // instead of keeping the old one.
        QCOMPARE(shown(root, "planCard")->property("value").toString(), QStringLiteral("FREE"));
        harness.screenshot(QStringLiteral("dashboard_empty"));

        // A narrow page puts the cards two by two.
        window->resize(860, 700);
        root->setSize(QSizeF(860, 700));
        QVERIFY(waitUntil([&] { return shown(root, "cards")->property("perRow").toInt() == 2; }));
        harness.screenshot(QStringLiteral("dashboard_narrow"));

        // Keyboard: Tab reaches the refresh button; Space runs it.
        window->requestActivate();
        // An item has active focus only while its window is active, so the key checks below depend
        // on this wait.
        QVERIFY(QTest::qWaitForWindowActive(window));
        // Focus starts at the page itself, which makes the refresh button the first Tab stop.
        root->forceActiveFocus();
        QTest::keyClick(window, Qt::Key_Tab);
        QVERIFY(waitUntil([&] { return shown(root, "refreshButton")->hasActiveFocus(); }));
        QTest::keyClick(window, Qt::Key_Space);
        QVERIFY(waitUntil([&] { return session.service().count(dashboardPath) == before + 2; }));

        // Checked last to cover warnings from every stage, not just from loading.
        QVERIFY2(harness.warnings().isEmpty(), qPrintable(harness.warnings().join('\n')));
    }
};

QTEST_MAIN(DashboardViewTest)
#include "dashboard_view_test.moc"
