// The maintenance screen offscreen, created as the root view creates it (no
// properties; the notice comes from the session): without and with a schedule,
// while checking, and with the hint of a failed check; and what a screen
// reader reads of the card. Any QML warning fails.
#include "fixtures/accessibility.h"
#include "fixtures/test_session.h"
#include "fixtures/test_support.h"
#include "screens/maintenance/maintenance_screen.h"
#include "services/api_service.h"
#include "theme/fonts.h"

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace velmora;
using namespace std::chrono_literals;
using velmora::test::click;
using velmora::test::QmlHarness;
using velmora::test::ScriptedReply;
using velmora::test::TestSession;
using velmora::test::waitUntil;

namespace {
const QString mePath = TestSession::apiPath(QStringLiteral("/auth/me/"));
const QString healthPath = TestSession::apiPath(QStringLiteral("/health/"));

// Returns the first item of this name that is effectively visible, which in Qt Quick means its
// ancestors are visible too. Null covers both an item that does not exist and one that is merely
// hidden, so the tests use a null result to say that something is not on screen.
QQuickItem *shown(QQuickItem *root, const QString &objectName)
{
    for (QQuickItem *item : root->findChildren<QQuickItem *>(objectName)) {
        if (item->isVisible())
            return item;
    }
    return nullptr;
}

// A missing or hidden item gives an empty string instead of a null access, so a comparison then
// fails with both texts printed and the test run goes on.
QString textOf(QQuickItem *root, const QString &objectName)
{
    QQuickItem *item = shown(root, objectName);
    return item ? item->property("text").toString() : QString();
}

// Negative seconds give a time in the past. Qt::ISODate has no milliseconds, so the result can lie
// up to one second before the requested moment.
QString isoIn(qint64 seconds)
{
    return QDateTime::currentDateTimeUtc().addSecs(seconds).toString(Qt::ISODate);
}
} // namespace

class MaintenanceViewTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestSession> session;

    // A session held by maintenance with the given notice.
    void enterMaintenance(const QJsonObject &notice)
    {
        session = std::make_unique<TestSession>();
        session->presetTokens();
        // The reply must be scripted before start(), because the session learns of the maintenance
        // from this 503 answer and its JSON body.
        session->service().on("GET", mePath, ScriptedReply::json(503, notice));
        session->start();
        // A failing QVERIFY returns only from this helper, not from the test that called it; the
        // test is still recorded as failed.
        QVERIFY(session->auth().maintenance());
    }

private Q_SLOTS:
    void initTestCase() { registerApplicationFonts(); }
    void cleanup()
    {
        // ApiService is a single instance shared by the tests, so a timeout shortened in one of
        // them would carry over to the next. It is put back here, which also happens when a test
        // stopped early at a failed check.
        session.reset();
        ApiService::instance().setHealthCheckTimeout(10s);
    }

    void plainNotice()
    {
        enterMaintenance({ { "maintenance", true }, { "retry_after", 125 } });
        QmlHarness harness;
        QQuickItem *root = harness.show(QStringLiteral("MaintenanceScreen"));
        QVERIFY2(root, qPrintable(harness.warnings().join('\n')));
        QCOMPARE(textOf(root, "maintenanceTitle"), QStringLiteral("Under Maintenance"));
        QCOMPARE(
            textOf(root, "maintenanceMessage"), QStringLiteral("We are under maintenance. Please check back soon."));
        QVERIFY(!shown(root, "scheduleCard"));
        QVERIFY(!shown(root, "errorHint"));
        // 125 seconds are 2 minutes and 5 seconds. The comparison has to run before the first
        // tick, so nothing slow belongs between showing the screen and this line.
        QCOMPARE(textOf(root, "countdown"), QStringLiteral("02:05"));
        // The countdown runs in real seconds by default.
        QVERIFY(waitUntil([&] { return textOf(root, "countdown") == u"02:04"; }, 2500));
        harness.screenshot(QStringLiteral("maintenance_plain"));
        QVERIFY2(harness.warnings().isEmpty(), qPrintable(harness.warnings().join('\n')));
    }

    void scheduledNoticeThenChecks()
    {
        // The end lies 2 h 05 min and 30 s ahead. The spare 30 seconds absorb the dropped
        // milliseconds and the loading time, so the remaining time still reads "2 h 05 min" when
        // it is compared below. With no spare it could already have fallen to 2 h 04 min.
        enterMaintenance({ { "maintenance", true }, { "title", "Scheduled database upgrade" },
            { "message", "We are moving your data to faster storage. Streams are paused until we finish." },
            { "retry_after", 300 }, { "scheduled_start", isoIn(-1800) },
            { "scheduled_end", isoIn(2 * 3600 + 5 * 60 + 30) } });
        QmlHarness harness;
        QQuickItem *root = harness.show(QStringLiteral("MaintenanceScreen"));
        QVERIFY2(root, qPrintable(harness.warnings().join('\n')));
        QQuickWindow *window = harness.window();
        auto *state = root->findChild<MaintenanceScreenState *>();
        QVERIFY(state);

        QCOMPARE(textOf(root, "maintenanceTitle"), QStringLiteral("Scheduled database upgrade"));
        QVERIFY(shown(root, "scheduleCard"));
        QVERIFY(shown(root, "scheduleStart"));
        QVERIFY(shown(root, "scheduleEnd"));
        QCOMPARE(textOf(root, "timeRemainingValue"), QStringLiteral("2 h 05 min"));
        QCOMPARE(textOf(root, "countdown"), QStringLiteral("05:00"));
        harness.screenshot(QStringLiteral("maintenance_schedule"));

        // A screen reader reads each caption with its value, as one line.
        using velmora::test::accessibleName;
        QCOMPARE(accessibleName(shown(root, "maintenanceTitle")), QStringLiteral("Scheduled database upgrade"));
        // The expected text is built from the state's own startText() and endText(), so the test
        // does not depend on how a date is written. Empty texts would match as well, which is why
        // startText() is checked for content further down.
        QCOMPARE(accessibleName(shown(root, "scheduleStart")), QStringLiteral("Starts: ") + state->startText());
        QCOMPARE(accessibleName(shown(root, "scheduleEnd")), QStringLiteral("Expected end: ") + state->endText());
        QCOMPARE(accessibleName(shown(root, "timeRemaining")), QStringLiteral("Est. time remaining: 2 h 05 min"));
        QCOMPARE(accessibleName(shown(root, "countdownGroup")), QStringLiteral("Auto-checking in: 05:00"));
        for (const char *row : { "scheduleStart", "scheduleEnd", "timeRemaining", "countdownGroup" }) {
            QAccessibleInterface *line = QAccessible::queryAccessibleInterface(shown(root, row));
            QCOMPARE(line->role(), QAccessible::StaticText);
            QCOMPARE(line->childCount(), 0); // the caption and the value are not read twice
        }
        QVERIFY(!state->startText().isEmpty());

        // "Check Now": the box shows the check and the button its spinner.
        ApiService::instance().setHealthCheckTimeout(700ms);
        // The request is left unanswered on purpose: the checking look stays up long enough to be
        // examined, and only the 700 ms limit ends it. The wait for that end allows 3 seconds.
        session->service().on("GET", healthPath, ScriptedReply::never());
        click(window, shown(root, "checkNowButton"));
        QVERIFY(state->checking());
        QVERIFY(shown(root, "checkingCaption"));
        QVERIFY(!shown(root, "countdown"));
        QVERIFY(!shown(root, "checkNowButton")->isEnabled());
        harness.screenshot(QStringLiteral("maintenance_checking"));

        // No answer in time: the hint, and a minute until the next check.
        QVERIFY(waitUntil([&] { return !state->checking(); }, 3000));
        QCOMPARE(textOf(root, "errorHintText"), QStringLiteral("Could not reach server. Retrying automatically…"));
        // The failed check starts a countdown of its own: 60 seconds, not the 300 of the notice.
        QCOMPARE(textOf(root, "countdown"), QStringLiteral("01:00"));
        harness.screenshot(QStringLiteral("maintenance_error_hint"));

        // At the smallest window the column scrolls instead of being cut.
        window->resize(960, 640);
        root->setSize(QSizeF(960, 640));
        QQuickItem *scroller = shown(root, "scroller");
        QQuickItem *button = shown(root, "checkNowButton");
        // Works the position out anew on each call, because scrolling moves the button within the
        // scene.
        auto buttonBottom = [&] { return button->mapToScene(QPointF(0, button->height())).y(); };
        // The button has to be cut off first, otherwise the check after scrolling would pass
        // without any scrolling.
        QVERIFY(buttonBottom() > 640);
        // Content height less visible height is the largest scroll offset, so this moves the
        // column to its very end.
        scroller->setProperty("contentY", scroller->property("contentHeight").toReal() - scroller->height());
        QVERIFY(buttonBottom() <= 640);
        harness.screenshot(QStringLiteral("maintenance_small_scrolled"));

        // Exactly one request: the click sent it, and neither the countdown nor the timeout added
        // a second.
        QCOMPARE(session->service().count(healthPath), 1);
        QVERIFY2(harness.warnings().isEmpty(), qPrintable(harness.warnings().join('\n')));
    }
};

QTEST_MAIN(MaintenanceViewTest)
#include "maintenance_view_test.moc"
