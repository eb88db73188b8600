// The usage history offscreen as the workspace shows it: the table with its
// footer and chips, paging by chips, arrows and keyboard, the refresh button,
// and the empty log. Renders each look to PNG; any QML warning fails.
#include "fixtures/test_session.h"
#include "fixtures/test_support.h"
#include "screens/usage/usage_screen.h"
#include "theme/fonts.h"

#include <QJsonArray>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace velmora;
using velmora::test::click;
using velmora::test::QmlHarness;
using velmora::test::ScriptedReply;
using velmora::test::TestSession;
using velmora::test::waitUntil;

namespace {
const QString usagePath = TestSession::apiPath(QStringLiteral("/auth/usage/"));
const QSize pageSize(1056, 752);

// Test records, made from the index alone. Record 0 is 28 March at 08:05 with 40 credits; record
// 140 is 5 March at 16:05 with 2420. The day drops by one every six records, so counts up to 168
// give valid dates.
QJsonArray log(int count)
{
    const char *endpoints[] = { "realtime_token", "queue_video", "queue_image", "upscale_4k" };
    QJsonArray records;
    for (int i = 0; i < count; ++i) {
        QJsonObject record{ { "endpoint", endpoints[i % 4] }, { "credits_used", 40 + 17 * i },
            { "timestamp",
                QStringLiteral("2025-03-%1T%2:05:00Z")
                    .arg(28 - i / 6, 2, 10, QChar(u'0'))
                    .arg(8 + i % 12, 2, 10, QChar(u'0')) } };
        // Every fourth record names a model and the others leave the key out, so the table gets
        // rows of both kinds.
        if (i % 4 == 0)
            record.insert("model_used", "lucy-latest");
        records.append(record);
    }
    return records;
}

// Walks the visual tree, which holds Repeater delegates such as rows and chips, and returns hidden
// items too, in tree order.
QList<QQuickItem *> itemsNamed(QQuickItem *root, const QString &objectName)
{
    QList<QQuickItem *> found;
    for (QQuickItem *child : root->childItems()) {
        if (child->objectName() == objectName)
            found.append(child);
        found.append(itemsNamed(child, objectName));
    }
    return found;
}

QList<QQuickItem *> allShown(QQuickItem *root, const QString &objectName)
{
    QList<QQuickItem *> visible;
    for (QQuickItem *item : itemsNamed(root, objectName)) {
        if (item->isVisible())
            visible.append(item);
    }
    return visible;
}

QQuickItem *shown(QQuickItem *root, const QString &objectName)
{
    const auto visible = allShown(root, objectName);
    return visible.isEmpty() ? nullptr : visible.first();
}

// Null when the current page offers no chip with this label: on page 1 there is no "4", for
// example.
QQuickItem *chip(QQuickItem *root, const QString &label)
{
    for (QQuickItem *item : allShown(root, QStringLiteral("pageChip"))) {
        if (item->property("text").toString() == label)
            return item;
    }
    return nullptr;
}

// The visible chips as one string with the current page in brackets, such as "1 [2] 3 8", so one
// comparison covers labels, order and selection.
QString chipRow(QQuickItem *root)
{
    QStringList labels;
    for (QQuickItem *item : allShown(root, QStringLiteral("pageChip")))
        labels.append(item->property("current").toBool() ? u'[' + item->property("text").toString() + u']'
                                                         : item->property("text").toString());
    return labels.join(u' ');
}

// The rows fade in one after another: wait for the last.
bool rowsSettled(QQuickItem *root)
{
    // Having no rows does not count as settled. The exact comparison works because an animation
    // finishes on its end value.
    return waitUntil([root] {
        const auto rows = allShown(root, QStringLiteral("usageRow"));
        return !rows.isEmpty() && rows.last()->opacity() == 1.0;
    });
}

// Puts the footer in view, as a mouse click needs it there. The offset is content height minus
// view height, held at 0 when everything fits.
void scrollToEnd(QQuickItem *root)
{
    QQuickItem *scroller = shown(root, QStringLiteral("scroller"));
    scroller->setProperty("contentY", std::max(0.0, scroller->property("contentHeight").toReal() - scroller->height()));
}
} // namespace

class UsageViewTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { registerApplicationFonts(); }

    void throughThePages()
    {
        TestSession session;
        // 141 records make seven full pages of 20 and an eighth with one. The delay leaves time to
        // see the spinner.
        session.service().on("GET", usagePath, ScriptedReply::json(200, log(141)).after(200));

        QmlHarness harness;
        QQuickItem *root = harness.show(QStringLiteral("UsageScreen"), {}, pageSize);
        QVERIFY2(root, qPrintable(harness.warnings().join('\n')));
        QQuickWindow *window = harness.window();
        auto *state = root->findChild<UsageScreenState *>();
        QVERIFY(state);
        QVERIFY(shown(root, "spinner"));
        QVERIFY(!shown(root, "tableCard"));
        harness.screenshot(QStringLiteral("usage_loading"));
        QVERIFY(waitUntil([&] { return !state->loading(); }));

        QCOMPARE(allShown(root, "usageRow").size(), 20);
        QVERIFY(rowsSettled(root));
        QCOMPARE(shown(root, "showingText")->property("text").toString(), QStringLiteral("Showing 1–20 of 141"));
        // The chips are the first page, the last, the current one and its neighbours, without
        // repeats: page 1 gives 1, 2, 8 and page 4 gives 1, 3, 4, 5, 8.
        QCOMPARE(chipRow(root), QStringLiteral("[1] 2 8"));
        QVERIFY(!shown(root, "emptyState"));
        harness.screenshot(QStringLiteral("usage_first_page"));

        scrollToEnd(root);
        QVERIFY(!shown(root, "previousPage")->isEnabled());
        harness.screenshot(QStringLiteral("usage_first_page_footer"));
        click(window, chip(root, "2"));
        // page() counts from 1; the checks compare the index from 0.
        QCOMPARE(state->pager()->page() - 1, 1);
        QCOMPARE(chipRow(root), QStringLiteral("1 [2] 3 8"));
        click(window, shown(root, "nextPage"));
        click(window, shown(root, "nextPage"));
        QCOMPARE(state->pager()->page() - 1, 3);
        QCOMPARE(chipRow(root), QStringLiteral("1 3 [4] 5 8"));
        // Page 4 starts after three pages of 20, at record 61, and ends at 80.
        QCOMPARE(shown(root, "showingText")->property("text").toString(), QStringLiteral("Showing 61–80 of 141"));
        click(window, chip(root, "4")); // the current chip does nothing
        QCOMPARE(state->pager()->page() - 1, 3);
        scrollToEnd(root);
        QVERIFY(rowsSettled(root));
        harness.screenshot(QStringLiteral("usage_middle_page"));

        click(window, chip(root, "8"));
        QCOMPARE(allShown(root, "usageRow").size(), 1);
        QVERIFY(!shown(root, "nextPage")->isEnabled());
        // The last page holds a single record, so the range starts and ends on the total.
        QCOMPARE(shown(root, "showingText")->property("text").toString(), QStringLiteral("Showing 141–141 of 141"));
        harness.screenshot(QStringLiteral("usage_last_page"));

        // Keyboard: focus a chip, Enter goes to its page.
        window->requestActivate();
        // Key events need an active window, or the chip would not get the active focus.
        QVERIFY(QTest::qWaitForWindowActive(window));
        chip(root, "1")->forceActiveFocus();
        QTest::keyClick(window, Qt::Key_Return);
        QCOMPARE(state->pager()->page() - 1, 0);
        QCOMPARE(chip(root, "1")->property("current").toBool(), true);

        // Refresh fetches again and stays on the first page.
        session.service().on("GET", usagePath, ScriptedReply::json(200, QJsonArray()));
        // Back to the top, so that the refresh button is in view for the click.
        shown(root, "scroller")->setProperty("contentY", 0);
        click(window, shown(root, "refreshButton"));
        // Both conditions are needed: loading() by itself may still be false from before the
        // click.
        QVERIFY(waitUntil([&] { return !state->loading() && shown(root, "emptyState"); }));
        // The first load and the refresh. Paging asked for nothing, so it works on the records
        // already fetched.
        QCOMPARE(session.service().count(usagePath), 2);
        QVERIFY(!shown(root, "tableCard"));
        harness.screenshot(QStringLiteral("usage_empty"));

        QVERIFY2(harness.warnings().isEmpty(), qPrintable(harness.warnings().join('\n')));
    }
};

QTEST_MAIN(UsageViewTest)
#include "usage_view_test.moc"
