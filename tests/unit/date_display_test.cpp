// The client's one way to write a date: "5 Mar 2025" and "5 Mar 2025, 14:30",
// from the service's ISO-8601 texts, in UTC or as written, never in this
// computer's zone; anything else shown as it came.
#include "utils/date_display.h"

#include <QTest>

using velmora::DateDisplay;

// Each row gives one text and both forms expected of it. If the local zone leaked in, the first
// row would show 09:30 instead of 14:30.
class DateDisplayTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this once before the first row, so the zone is set before any date is
    // formatted.
    void initTestCase()
    {
        // A zone far from UTC, with daylight saving: no shown date may move with it.
        qputenv("TZ", "America/New_York");
    }

    void formats_data()
    {
        QTest::addColumn<QString>("iso");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("dateTime");

        QTest::newRow("Z") << "2025-03-05T14:30:00Z"
                           << "5 Mar 2025"
                           << "5 Mar 2025, 14:30";
        QTest::newRow("Z with fraction") << "2025-03-05T14:30:00.123456Z"
                                         << "5 Mar 2025"
                                         << "5 Mar 2025, 14:30";
        // 01:30 less two hours is 23:30 of the day before, so the short form must be converted
        // too, not cut from the text.
        QTest::newRow("+02:00 taken to UTC") << "2025-03-05T01:30:00+02:00"
                                             << "4 Mar 2025"
                                             << "4 Mar 2025, 23:30";
        // Five hours added to 22:00 cross midnight and the year's end together.
        QTest::newRow("-05:00 taken to UTC") << "2025-12-31T22:00:00-05:00"
                                             << "1 Jan 2026"
                                             << "1 Jan 2026, 03:00";
        // Reading this as New York time and taking it to UTC would give 04:30 on 6 March.
        QTest::newRow("no zone as written") << "2025-03-05T23:30:00"
                                            << "5 Mar 2025"
                                            << "5 Mar 2025, 23:30";
        // New York's clocks jump from 02:00 to 03:00 that night, so this hour does not exist there
        // and local handling would move it.
        QTest::newRow("no zone inside New York's spring gap") << "2025-03-09T02:30:00"
                                                              << "9 Mar 2025"
                                                              << "9 Mar 2025, 02:30";
        // Some English locales shorten the month to "Sept". Midnight is still written out as
        // 00:00.
        QTest::newRow("September is Sep") << "2024-09-23T00:00:00Z"
                                          << "23 Sep 2024"
                                          << "23 Sep 2024, 00:00";
        // No midnight is invented for a text without a time.
        QTest::newRow("bare date has no time") << "2025-03-05"
                                               << "5 Mar 2025"
                                               << "5 Mar 2025";
        QTest::newRow("garbage unchanged") << "last Tuesday"
                                           << "last Tuesday"
                                           << "last Tuesday";
        // Well formed, but February 2025 has 28 days; the date must not roll over into March.
        QTest::newRow("impossible date unchanged") << "2025-02-30T10:00:00Z"
                                                   << "2025-02-30T10:00:00Z"
                                                   << "2025-02-30T10:00:00Z";
        QTest::newRow("empty unchanged") << ""
                                         << ""
                                         << "";
    }
    void formats()
    {
        QFETCH(QString, iso);
        // QTEST compares with the column of that name in the current row, so these two need no
        // QFETCH.
        QTEST(DateDisplay::date(iso), "date");
        QTEST(DateDisplay::dateTime(iso), "dateTime");
    }
};

QTEST_GUILESS_MAIN(DateDisplayTest)
#include "date_display_test.moc"
