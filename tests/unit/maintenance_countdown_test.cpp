// The maintenance screen's arithmetic and formatting: the wait taken from the
// notice, the countdown's texts, durations, the schedule's dates (English and
// local time whatever the system's locale), and the remaining-time line.
#include "screens/maintenance/maintenance_screen.h"

#include <QJsonObject>
#include <QLocale>
#include <QTest>
#include <QTimeZone>

#include <ctime>

using namespace velmora;
using namespace std::chrono_literals;

namespace {

// Unwraps the parsed notice for the tests. The JSON must be something fromJson() accepts, because
// there is no path for a failure here.
MaintenanceInfo notice(const QJsonObject &json)
{
    auto info = MaintenanceInfo::fromJson(json);
    Q_ASSERT(info);
    return *info;
}

} // namespace

// Every test builds its own state and drives it by hand: set the tick interval and, where dates
// matter, the clock, then hand over the notice, call start(), and step with tick(). Nothing waits
// for real time, so the expected texts are exact.
class MaintenanceCountdownTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before all tests and their data functions, so the local date-times in the rows are
    // built in this zone too.
    void initTestCase()
    {
        // A fixed zone with a daylight-saving rule, and a system locale that is
        // not English: the schedule must still read "14 Dec 2025, 15:05".
        qputenv("TZ", "America/New_York");
        // Makes the C library read TZ again; without it the zone from before the change could stay
        // in use.
        tzset();
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }

    // The wait is kept between 10 and 3600 seconds: 0 and -30 are raised to 10, a day (86400) is
    // cut to 3600, and values in between pass unchanged.
    void waitFromNotice_data()
    {
        QTest::addColumn<int>("retryAfter");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("shown");

        QTest::newRow("zero") << 0 << 10 << "00:10";
        QTest::newRow("negative") << -30 << 10 << "00:10";
        QTest::newRow("just above the floor") << 11 << 11 << "00:11";
        QTest::newRow("75 s") << 75 << 75 << "01:15";
        QTest::newRow("the ceiling") << 3600 << 3600 << "60:00";
        QTest::newRow("a day") << 86400 << 3600 << "60:00";
    }
    void waitFromNotice()
    {
        QFETCH(int, retryAfter);
        QFETCH(int, seconds);
        QFETCH(QString, shown);
        MaintenanceScreenState state;
        // An hour in milliseconds, so the state's own timer cannot fire during the test and take a
        // second off by itself.
        state.setTickInterval(3600 * 1000); // ticks are stepped by hand
        state.setNotice(notice({ { "maintenance", true }, { "retry_after", retryAfter } }));
        state.start();
        QCOMPARE(state.secondsLeft(), seconds);
        QCOMPARE(state.countdownText(), shown);
        QVERIFY(state.countdownRunning());
        // One tick takes one second off, whatever the interval: 75 becomes 74.
        state.tick();
        QCOMPARE(state.secondsLeft(), seconds - 1);
    }

    void formatCountdown_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << "00:00";
        QTest::newRow("9") << 9 << "00:09";
        QTest::newRow("60") << 60 << "01:00";
        QTest::newRow("599") << 599 << "09:59";
        QTest::newRow("3599") << 3599 << "59:59";
        // Minutes do not roll over into hours, so the longest wait reads "60:00" and not
        // "1:00:00".
        QTest::newRow("3600") << 3600 << "60:00";
    }
    void formatCountdown()
    {
        QFETCH(int, seconds);
        QFETCH(QString, text);
        QCOMPARE(MaintenanceScreenState::formatCountdown(seconds), text);
    }

    void formatDuration_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << "0 s";
        QTest::newRow("42 s") << 42 << "42 s";
        QTest::newRow("59 s") << 59 << "59 s";
        QTest::newRow("1 min") << 60 << "1 min 00 s";
        // 307 = 5 * 60 + 7; the smaller unit is padded to two digits, the leading one is not.
        QTest::newRow("5 min 07 s") << 307 << "5 min 07 s";
        QTest::newRow("59 min 59 s") << 3599 << "59 min 59 s";
        QTest::newRow("1 h") << 3600 << "1 h 00 min";
        // 7530 = 2 * 3600 + 5 * 60 + 30. From one hour on the seconds are cut off, not rounded up
        // to the next minute.
        QTest::newRow("2 h 05 min, seconds dropped") << 7530 << "2 h 05 min";
        // 90061 = 25 * 3600 + 60 + 1: hours go on past 24, as there is no unit for days.
        QTest::newRow("25 h 01 min") << 90061 << "25 h 01 min";
    }
    void formatDuration()
    {
        QFETCH(int, seconds);
        QFETCH(QString, text);
        QCOMPARE(MaintenanceScreenState::formatDuration(std::chrono::seconds(seconds)), text);
    }

    void formatDateTime_data()
    {
        QTest::addColumn<QDateTime>("dateTime");
        QTest::addColumn<QString>("text");
        QTest::newRow("afternoon, local") << QDateTime(QDate(2025, 12, 14), QTime(15, 5)) << "14 Dec 2025, 15:05";
        QTest::newRow("half past midnight") << QDateTime(QDate(2025, 1, 2), QTime(0, 30)) << "2 Jan 2025, 00:30";
        QTest::newRow("noon") << QDateTime(QDate(2025, 5, 31), QTime(12, 0)) << "31 May 2025, 12:00";
        // New York is five hours behind UTC in winter, so 20:05 becomes 15:05.
        QTest::newRow("UTC shown in local winter time")
            << QDateTime(QDate(2025, 12, 14), QTime(20, 5), QTimeZone::utc()) << "14 Dec 2025, 15:05";
        // In summer the difference is four hours, and 03:45 on the 4th falls on the evening of the
        // 3rd: the date has to be converted along with the time.
        QTest::newRow("UTC shown in local summer time")
            << QDateTime(QDate(2025, 7, 4), QTime(3, 45), QTimeZone::utc()) << "3 Jul 2025, 23:45";
    }
    void formatDateTime()
    {
        QFETCH(QDateTime, dateTime);
        QFETCH(QString, text);
        QCOMPARE(MaintenanceScreenState::formatDateTime(dateTime), text);
    }

    void schedule_data()
    {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<bool>("card");
        QTest::addColumn<QString>("starts");
        QTest::addColumn<QString>("ends");
        QTest::addColumn<QString>("remaining"); // empty: no remaining-time line

        const QJsonObject base{ { "maintenance", true } };
        // Works on a copy of `base`, so the fields of one row do not leak into the next.
        auto with = [&](std::initializer_list<QPair<QString, QJsonValue>> extra) {
            QJsonObject json = base;
            for (const auto &[key, value] : extra)
                json.insert(key, value);
            return json;
        };
        // "Now" is 2025-12-14 15:00 local (20:00 UTC).
        QTest::newRow("no dates") << base << false << ""
                                  << ""
                                  << "";
        QTest::newRow("start only") << with({ { "scheduled_start", "2025-12-14T19:30:00Z" } }) << true
                                    << "14 Dec 2025, 14:30"
                                    << ""
                                    << "";
        // From 20:00:00 to 22:05:07 UTC is 2 h 5 min 7 s, shown without the seconds; the end
        // itself reads 17:05 local time.
        QTest::newRow("end in the future") << with({ { "scheduled_end", "2025-12-14T22:05:07Z" } }) << true << ""
                                           << "14 Dec 2025, 17:05"
                                           << "2 h 05 min";
        // A schedule that is over keeps its card with both dates; just the remaining-time line is
        // gone.
        QTest::newRow("both, end passed")
            << with({ { "scheduled_start", "2025-12-14T18:00:00Z" }, { "scheduled_end", "2025-12-14T19:00:00Z" } })
            << true << "14 Dec 2025, 13:00"
            << "14 Dec 2025, 14:00"
            << "";
        // A date that cannot be read counts as absent. It was the one date in the notice, so there
        // is no card at all.
        QTest::newRow("unreadable end") << with({ { "scheduled_end", "soon" } }) << false << ""
                                        << ""
                                        << "";
    }
    void schedule()
    {
        QFETCH(QJsonObject, json);
        QFETCH(bool, card);
        QFETCH(QString, starts);
        QFETCH(QString, ends);
        QFETCH(QString, remaining);

        const QDateTime now(QDate(2025, 12, 14), QTime(20, 0), QTimeZone::utc());
        MaintenanceScreenState state;
        state.setTickInterval(3600 * 1000);
        // The clock is fixed before the notice is set and the state started, so nothing is worked
        // out from the real date.
        state.setClock([now] { return now; });
        state.setNotice(notice(json));
        state.start();
        QCOMPARE(state.hasSchedule(), card);
        QCOMPARE(state.startText(), starts);
        QCOMPARE(state.endText(), ends);
        QCOMPARE(state.showsTimeRemaining(), !remaining.isEmpty());
        if (!remaining.isEmpty())
            QCOMPARE(state.timeRemainingText(), remaining);
    }

    // The remaining time runs down with the ticks and its line goes once the
    // scheduled end has passed.
    void remainingTimeRunsDown()
    {
        QDateTime now(QDate(2025, 12, 14), QTime(20, 0), QTimeZone::utc());
        MaintenanceScreenState state;
        state.setTickInterval(3600 * 1000);
        // Captured by reference, unlike in schedule(): moving `now` forward below moves the
        // state's clock with it.
        state.setClock([&now] { return now; });
        state.setNotice(notice({ { "maintenance", true }, { "scheduled_end", "2025-12-14T20:01:02Z" } }));
        state.start();
        QCOMPARE(state.timeRemainingText(), QStringLiteral("1 min 02 s"));

        now = now.addSecs(20);
        state.tick();
        QCOMPARE(state.timeRemainingText(), QStringLiteral("42 s"));
        // 20 + 42 = 62 seconds, exactly the 1 min 02 s there were at the start. At zero the line
        // is already gone; it never reads "0 s".
        now = now.addSecs(42);
        state.tick();
        QVERIFY(!state.showsTimeRemaining());
        QVERIFY(state.hasSchedule());
    }

    // Title and message are read without start(), so they depend on the notice alone. Two separate
    // states keep the first notice from influencing the second.
    void titleFallsBackWhenAbsent()
    {
        MaintenanceScreenState untitled;
        untitled.setNotice(notice({ { "maintenance", true } }));
        QCOMPARE(untitled.title(), QStringLiteral("Under Maintenance"));
        QCOMPARE(untitled.message(), QStringLiteral("We are under maintenance. Please check back soon."));

        MaintenanceScreenState titled;
        titled.setNotice(
            notice({ { "maintenance", true }, { "title", "Database upgrade" }, { "message", "Back soon" } }));
        QCOMPARE(titled.title(), QStringLiteral("Database upgrade"));
        QCOMPARE(titled.message(), QStringLiteral("Back soon"));
    }
};

QTEST_GUILESS_MAIN(MaintenanceCountdownTest)
#include "maintenance_countdown_test.moc"
