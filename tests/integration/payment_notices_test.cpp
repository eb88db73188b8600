// How a settled payment reaches the user: the snack bar on the page that is
// open (held back over the stream page), and a desktop notification through
// a fake org.freedesktop.Notifications on a private session bus while the
// window is not in front: its title, body, application name, icon and
// action, and that taking the action opens the billing page. Without a
// notification service nothing breaks: one console line, and the snack bar.
#include "fixtures/fake_notifications.h"
#include "fixtures/test_session.h"
#include "fixtures/test_support.h"
#include "platform/desktop_notifier_dbus.h"
#include "services/api_service.h"
#include "services/payment_watcher.h"
#include "services/payment_watcher_notices.h"
#include "widgets/snack_queue.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QTest>
#include <QWindow>

using namespace velmora;
using velmora::test::FakeNotifications;
using velmora::test::LogCapture;
using velmora::test::PrivateSessionBus;
using velmora::test::ScriptedReply;
using velmora::test::TestSession;
using velmora::test::waitUntil;

using Outcome = PaymentSettlement::Outcome;

// Sends settlements through a fresh set of notifier, notices and windows for each test and checks
// both ends: the process-wide SnackQueue, read directly after the call, and the fake desktop,
// reached over the bus and so waited for. An action taken on the desktop travels back over the bus
// to the notifier, and shows as a change in the router's location or the active window. The bus
// and the fake desktop live for the whole run and their list of notices keeps growing, so the
// tests note its size first and expect one more. Which window is active decides whether a desktop
// notice is due, so a test settles the focus before it tells anything.
class PaymentNoticesTest : public QObject
{
    Q_OBJECT

    PrivateSessionBus bus;
    FakeNotifications desktop;
    std::unique_ptr<TestSession> session;
    std::unique_ptr<PaymentWatcher> watcher;
    std::unique_ptr<DBusDesktopNotifier> notifier;
    std::unique_ptr<PaymentNotices> notices;
    std::unique_ptr<QWindow> window;
    std::unique_ptr<QWindow> elsewhere; // another program's window, in front

    // The user works in another program.
    bool lookElsewhere()
    {
        // The second window stays hidden after init() and is first shown here, so a test that
        // never calls this has only the client's window on screen.
        elsewhere->show();
        elsewhere->requestActivate();
        // Activation is asynchronous, so both sides are awaited: the other window has become
        // active and the client's has stopped being so. The result is false if that does not
        // happen in time, and callers wrap it in QVERIFY so that a focus problem stops the test
        // before anything is told.
        return waitUntil([&] { return elsewhere->isActive() && !window->isActive(); });
    }
    bool lookAtTheClient()
    {
        window->requestActivate();
        return waitUntil([&] { return window->isActive(); });
    }

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        QVERIFY2(bus.start(&error), qPrintable(error));
        // The fake desktop gets a bus connection of its own, apart from the notifier's "client"
        // one, so calls and signals really cross the bus as between two programs.
        QVERIFY(desktop.serveOn(bus.connect(QStringLiteral("desktop"))));
        // This is the name that the desktop notice is later expected to carry as its application
        // name.
        QGuiApplication::setApplicationDisplayName(QStringLiteral("Velmora"));
    }

    void init()
    {
        session = std::make_unique<TestSession>(std::chrono::minutes(1));
        session->presetTokens();
        // The account starts with 900 credits. The settlements below fit that: 900 + 1200 gives
        // the balance of 2100, and 900 + 4200 gives 5100.
        session->service().on("GET", TestSession::apiPath(QStringLiteral("/auth/me/")),
            ScriptedReply::json(200, QJsonObject{ { "id", 1 }, { "email", "ann@example.com" }, { "credits", 900 } }));
        session->service().on("GET", TestSession::apiPath(QStringLiteral("/payments/")),
            ScriptedReply::json(200, QJsonObject{ { "results", QJsonArray() } }));
        session->start();
        // Gives each test a known page to start from; the action test and the stream test compare
        // the location with it.
        session->router().replace(QStringLiteral("/playground"));
        watcher = std::make_unique<PaymentWatcher>(ApiService::instance(), &session->auth());
        notifier = std::make_unique<DBusDesktopNotifier>(bus.connect(QStringLiteral("client")));
        notices = std::make_unique<PaymentNotices>(watcher.get(), &session->router(), notifier.get());
        window = std::make_unique<QWindow>();
        window->resize(400, 300);
        window->show();
        elsewhere = std::make_unique<QWindow>();
        elsewhere->resize(200, 200);
        notices->setWindow(window.get());
        // The queue is a singleton that outlives each test, so a message left in it would be read
        // as the next test's first one.
        SnackQueue::instance()->clear();
    }
    void cleanup()
    {
        // The notices hold plain pointers to the watcher, router, notifier and window, so they go
        // first and the session, which owns the router, goes last of the objects.
        notices.reset();
        notifier.reset();
        watcher.reset();
        window.reset();
        elsewhere.reset();
        session.reset();
        SnackQueue::instance()->clear();
    }

    void eachOutcomeIsToldInTheWindowAndOnTheDesktop_data()
    {
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<qint64>("credits"); // -1: not known
        QTest::addColumn<double>("balance"); // -1: not known
        QTest::addColumn<QString>("snack");
        QTest::addColumn<SnackQueue::Kind>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");

        // The desktop body gives the balance as time, at two credits a second: 2100 credits are
        // 1050 seconds, or 17m 30s. The snack bar leaves the balance out.
        QTest::newRow("confirmed") << Outcome::Confirmed << qint64(1200) << 2100.0 << "Payment confirmed: +1200 credits"
                                   << SnackQueue::Success << "Payment confirmed"
                                   << "+1200 credits added. Balance: 17m 30s.";
        // With neither number known, the text falls back to a general sentence and the balance
        // part is dropped, so the -1 must not appear in any message.
        QTest::newRow("confirmed, nothing known")
            << Outcome::Confirmed << qint64(-1) << -1.0 << "Payment confirmed: your credits have been added"
            << SnackQueue::Success << "Payment confirmed"
            << "Your credits have been added.";
        // For a payment that did not go through, the snack bar and the desktop body carry the same
        // sentence with the payment's id; only the title is extra.
        QTest::newRow("failed") << Outcome::Failed << qint64(-1) << -1.0
                                << "Payment pay_1 failed. No credits were added." << SnackQueue::Error
                                << "Payment failed"
                                << "Payment pay_1 failed. No credits were added.";
        QTest::newRow("expired") << Outcome::Expired << qint64(-1) << -1.0
                                 << "Payment pay_1 expired. No credits were added." << SnackQueue::Error
                                 << "Payment expired"
                                 << "Payment pay_1 expired. No credits were added.";
    }
    void eachOutcomeIsToldInTheWindowAndOnTheDesktop()
    {
        QFETCH(Outcome, outcome);
        QFETCH(qint64, credits);
        QFETCH(double, balance);
        QFETCH(QString, title);
        QFETCH(QString, body);

        QVERIFY(lookElsewhere());
        const int before = int(desktop.notices().size());
        // The table's -1 becomes an empty optional here, since a settlement marks an unknown
        // number by its absence.
        notices->tell({ QStringLiteral("pay_1"), outcome, credits >= 0 ? std::optional(credits) : std::nullopt,
            balance >= 0 ? std::optional(balance) : std::nullopt });
        // QTEST reads the expected value from the named column itself, which is why "snack" and
        // "kind" are not fetched above.
        QTEST(SnackQueue::instance()->text(), "snack");
        QTEST(SnackQueue::instance()->kind(), "kind");
        QVERIFY(waitUntil([&] { return desktop.notices().size() == before + 1; }));
        const FakeNotifications::Notice shown = desktop.notices().last();
        QCOMPARE(shown.summary, title);
        QCOMPARE(shown.body, body);
        QCOMPARE(shown.appName, QStringLiteral("Velmora"));
        QCOMPARE(shown.appIcon, QStringLiteral("velmora"));
        QCOMPARE(shown.actions, (QStringList{ "default", "Open Billing" }));
        QCOMPARE(shown.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("velmora"));
        // Zero asks for a new notice instead of replacing an earlier one, and the -1 below leaves
        // the display time to the notification service.
        QCOMPARE(shown.replacesId, 0u);
        QCOMPARE(shown.timeout, -1);
    }

    void noDesktopNoticeWhileTheWindowIsInFront()
    {
        QVERIFY(lookAtTheClient());
        // The absence of a first notice is proved by the second. Had pay_1 been sent to the
        // desktop as well, the count would pass before + 1 or the last title would be "Payment
        // confirmed", and one of the checks at the end would fail.
        const int before = int(desktop.notices().size());
        notices->tell({ QStringLiteral("pay_1"), Outcome::Confirmed, 1200, 2100.0 });
        QCOMPARE(SnackQueue::instance()->text(), QStringLiteral("Payment confirmed: +1200 credits"));
        // Minimised counts as elsewhere.
        window->showMinimized();
        QVERIFY(waitUntil([&] { return window->visibility() == QWindow::Minimized; }));
        notices->tell({ QStringLiteral("pay_2"), Outcome::Expired, {}, {} });
        QVERIFY(waitUntil([&] { return desktop.notices().size() == before + 1; }));
        QCOMPARE(desktop.notices().last().summary, QStringLiteral("Payment expired"));
    }

    void theActionBringsTheWindowForwardOnTheBillingPage()
    {
        QVERIFY(lookElsewhere());
        const int before = int(desktop.notices().size());
        notices->tell({ QStringLiteral("pay_1"), Outcome::Confirmed, 1200, 2100.0 });
        QVERIFY(waitUntil([&] { return desktop.notices().size() == before + 1; }));
        const uint ours = desktop.notices().last().id;
        // The fake service records the notice before its reply, carrying the id, can reach the
        // client. Taking the action before the notifier knows the id could make it look like
        // somebody else's.
        QVERIFY(waitUntil([&] { return notifier->isShown(ours); }));

        desktop.invokeAction(ours + 100, QStringLiteral("default")); // somebody else's notice
        // There is no event to wait for when nothing should happen, so this leaves the signal time
        // to arrive; checking at once would pass even if the foreign id were obeyed.
        QTest::qWait(200);
        QCOMPARE(session->router().location(), QStringLiteral("/playground"));

        desktop.invokeAction(ours, QStringLiteral("default"));
        QVERIFY(waitUntil([&] { return session->router().location() == u"/billing"; }));
        QVERIFY(waitUntil([&] { return window->isActive(); }));
    }

    // Over the stream page nothing covers the stream: the snack bar waits for
    // the next page, and the action only brings the window forward.
    void theStreamPageIsNotInterrupted()
    {
        // Pushed, not replaced, so that "/playground" stays in the history for back() to return
        // to.
        session->router().push(QStringLiteral("/stream"));
        QVERIFY(lookElsewhere());
        const int before = int(desktop.notices().size());
        notices->tell({ QStringLiteral("pay_1"), Outcome::Confirmed, 1200, 2100.0 });
        QVERIFY(!SnackQueue::instance()->showing());
        QVERIFY(waitUntil([&] { return desktop.notices().size() == before + 1; }));
        QVERIFY(waitUntil([&] { return notifier->isShown(desktop.notices().last().id); }));
        desktop.invokeAction(desktop.notices().last().id, QStringLiteral("default"));
        QVERIFY(waitUntil([&] { return window->isActive(); }));
        QCOMPARE(session->router().location(), QStringLiteral("/stream"));
        // Checked again after the window has come forward, since activation alone must not release
        // the message that was held back.
        QVERIFY(!SnackQueue::instance()->showing());

        session->router().back();
        QCOMPARE(session->router().location(), QStringLiteral("/playground"));
        QCOMPARE(SnackQueue::instance()->text(), QStringLiteral("Payment confirmed: +1200 credits"));
    }

    void withoutANotificationServiceOneLineAndTheSnackBar_data()
    {
        QTest::addColumn<bool>("busThere");
        QTest::newRow("no service on the bus") << true;
        QTest::newRow("no session bus") << false;
    }
    void withoutANotificationServiceOneLineAndTheSnackBar()
    {
        QFETCH(bool, busThere);
        // Declared before the notifier and the notices so that it is destroyed after them. In the
        // second row it is never started.
        PrivateSessionBus empty;
        QString error;
        if (busThere)
            QVERIFY2(empty.start(&error), qPrintable(error));
        // A QDBusConnection made from a name nobody has opened is simply not connected, which
        // stands for a machine without a session bus.
        DBusDesktopNotifier lonely(
            busThere ? empty.connect(QStringLiteral("lonely")) : QDBusConnection(QStringLiteral("not connected")));
        PaymentNotices told(watcher.get(), &session->router(), &lonely);
        told.setWindow(window.get());
        QVERIFY(lookElsewhere());
        // Capturing starts after the notifier is built and the focus has moved, so the line
        // counted below has to come from the two calls to tell().
        LogCapture log;
        told.tell({ QStringLiteral("pay_1"), Outcome::Confirmed, 1200, 2100.0 });
        told.tell({ QStringLiteral("pay_2"), Outcome::Failed, {}, {} });
        // The second message waits its turn in the queue, so the first is still the one showing.
        QCOMPARE(SnackQueue::instance()->text(), QStringLiteral("Payment confirmed: +1200 credits"));
        QVERIFY(waitUntil([&] { return !log.linesStartingWith(QStringLiteral("velmora.notifications:")).isEmpty(); }));
        QTest::qWait(300); // the second call's answer too
        QCOMPARE(log.linesStartingWith(QStringLiteral("velmora.notifications:")).size(), 1);
        QVERIFY(log.linesStartingWith(QStringLiteral("velmora.notifications:"))
                    .first()
                    .startsWith(QStringLiteral("velmora.notifications: No desktop notification service")));
    }

    // The watcher's own settlements reach the user through the notices.
    void aWatchedPaymentIsToldWhenItSettles()
    {
        // The answer is scripted before watch() is called, so the first status request already
        // finds the payment confirmed.
        session->service().on("GET", TestSession::apiPath(QStringLiteral("/auth/pay_9/status/")),
            ScriptedReply::json(
                200, QJsonObject{ { "status", "confirmed" }, { "credits", 4200 }, { "credits_balance", 5100 } }));
        watcher->setFirstInterval(20);
        QVERIFY(lookElsewhere());
        const int before = int(desktop.notices().size());
        watcher->watch(QStringLiteral("pay_9"));
        // Nothing calls tell() in this test: the notice can only come from the watcher's
        // settlement, through the connection the notices made to it.
        QVERIFY(waitUntil([&] { return desktop.notices().size() == before + 1; }));
        QCOMPARE(SnackQueue::instance()->text(), QStringLiteral("Payment confirmed: +4200 credits"));
        QCOMPARE(desktop.notices().last().body, QStringLiteral("+4200 credits added. Balance: 42m 30s."));
        // The settlement also updates the signed-in user, from 900 to 5100 credits, by the time
        // the notice has reached the desktop.
        QCOMPARE(session->auth().user()->credits(), 5100.0);
    }
};

// The windows and their focus need a GUI application, so the guiless variant of this macro would
// not do.
QTEST_MAIN(PaymentNoticesTest)
#include "payment_notices_test.moc"
