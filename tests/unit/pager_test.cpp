/*
 * Checks the pager by setting a position, calling its navigation methods and reading back chips,
 * names and emitted signals. The pager does not turn pages itself: goBack, goForward and goTo emit
 * pageRequested, and the shown page changes when the owner calls setPosition. The tests therefore
 * attach a signal spy after the first setPosition and play the owner's part by hand. Chip layout
 * is compared as one line of text built by a helper.
 */
#include "widgets/pager.h"

#include <QSignalSpy>
#include <QTest>

using namespace velmora;

namespace {
// The chip row as the user reads it: "1 2 … 10" with the current page in brackets.
QString chipRow(const Pager &pager)
{
    QStringList parts;
    for (const QVariant &chip : pager.chips()) {
        const QVariantMap fields = chip.toMap();
        const QString label = fields.value(QStringLiteral("label")).toString();
        // Brackets are the only thing added here, so the "…" in the expected rows is the label of
        // the pager's own gap chip.
        parts.append(fields.value(QStringLiteral("current")).toBool() ? QStringLiteral("[%1]").arg(label) : label);
    }
    return parts.join(u' ');
}
} // namespace

class PagerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void chipRow_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("pageCount");
        QTest::addColumn<QString>("row");

        QTest::newRow("1 page") << 1 << 1 << "[1]";
        QTest::newRow("7 pages, all chips") << 4 << 7 << "1 2 3 [4] 5 6 7";
        QTest::newRow("7 pages, last") << 7 << 7 << "1 2 3 4 5 6 [7]";
        QTest::newRow("8 pages, first") << 1 << 8 << "[1] 2 … 8";
        // The row holds the first page, the last page and the current page with its neighbours. A
        // gap chip is used even for one hidden page: here the second "…" stands for page 7 alone.
        QTest::newRow("8 pages, middle") << 5 << 8 << "1 … 4 [5] 6 … 8";
        QTest::newRow("10 pages at 1") << 1 << 10 << "[1] 2 … 10";
        QTest::newRow("10 pages at 2") << 2 << 10 << "1 [2] 3 … 10";
        QTest::newRow("10 pages at 3") << 3 << 10 << "1 2 [3] 4 … 10";
        QTest::newRow("10 pages at 4") << 4 << 10 << "1 … 3 [4] 5 … 10";
        QTest::newRow("10 pages at 6") << 6 << 10 << "1 … 5 [6] 7 … 10";
        QTest::newRow("10 pages at 9") << 9 << 10 << "1 … 8 [9] 10";
        QTest::newRow("10 pages at 10") << 10 << 10 << "1 … 9 [10]";
        QTest::newRow("999 pages at 500") << 500 << 999 << "1 … 499 [500] 501 … 999";
        QTest::newRow("page past the end is the last") << 12 << 10 << "1 … 9 [10]";
        QTest::newRow("no pages is one") << 0 << 0 << "[1]";
    }
    void chipRow()
    {
        QFETCH(int, page);
        QFETCH(int, pageCount);
        Pager pager;
        pager.setChipsEnabled(true);
        pager.setPosition(page, pageCount);
        // The leading :: is needed because this slot has the same name as the helper and would
        // hide it.
        QTEST(::chipRow(pager), "row");
    }

    // The arrows and chips ask only for a page that exists and is not shown;
    // the owner moves the pager.
    void requestsOnlyOtherPages()
    {
        Pager pager;
        pager.setPosition(1, 3);
        QSignalSpy requested(&pager, &Pager::pageRequested);

        pager.goBack();
        pager.goTo(1);
        pager.goTo(4);
        QCOMPARE(requested.count(), 0);
        QCOMPARE(pager.backName(), QStringLiteral("Previous page"));
        QCOMPARE(pager.forwardName(), QStringLiteral("Next page: Page 2"));

        pager.goForward();
        QCOMPARE(requested.count(), 1);
        // takeFirst also empties the spy, so the later takeFirst reads the request made by the
        // second goBack.
        QCOMPARE(requested.takeFirst().at(0).toInt(), 2);
        QCOMPARE(pager.page(), 1);

        pager.setPosition(3, 3);
        QVERIFY(!pager.canGoForward());
        QCOMPARE(pager.label(), QStringLiteral("Page 3 of 3"));
        pager.goBack();
        QCOMPARE(requested.takeFirst().at(0).toInt(), 2);
    }

    // While a requested page is on its way nothing else is asked for, and the
    // arrows come back when the owner is done.
    void busyAsksForNothing()
    {
        Pager pager;
        pager.setPosition(2, 3);
        QSignalSpy requested(&pager, &Pager::pageRequested);

        pager.setBusy(true);
        QVERIFY(!pager.canGoBack());
        QVERIFY(!pager.canGoForward());
        pager.goForward();
        pager.goTo(1);
        QCOMPARE(requested.count(), 0);
        // The name still tells which page comes next although the arrow is disabled.
        QCOMPARE(pager.forwardName(), QStringLiteral("Next page: Page 3"));

        pager.setBusy(false);
        QVERIFY(pager.canGoBack());
        pager.goForward();
        // A count of one shows that the calls made while busy were dropped, not queued until the
        // pager was free.
        QCOMPARE(requested.count(), 1);
    }

    void shownOnlyForSeveralPages()
    {
        Pager pager;
        QVERIFY(!pager.shown());
        QVERIFY(pager.chips().isEmpty());
        pager.setPosition(1, 2);
        QVERIFY(pager.shown());
    }
};

QTEST_GUILESS_MAIN(PagerTest)
#include "pager_test.moc"
