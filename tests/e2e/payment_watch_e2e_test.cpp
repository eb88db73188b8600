// A payment watched across the whole client, end to end: the client's root
// view (offscreen) against the reference service on a database file, the
// operator's real `velmora-service admin confirm` from another process, and a
// fake desktop notification service on a private D-Bus. Buy on Billing, go to
// the Playground, the operator confirms: the snack bar shows there, the
// sidebar's balance rises, one notification goes out. And a payment left
// pending when the client quits is followed after the next start.
#include "fixtures/fake_notifications.h"
#include "fixtures/test_support.h"
#include "main/router.h"
#include "platform/desktop_notifier_dbus.h"
#include "screens/billing/billing_screen.h"
#include "services/api_service.h"
#include "services/auth_provider.h"
#include "services/payment_watcher.h"
#include "services/payment_watcher_notices.h"
#include "services/token_store.h"
#include "testkit/service_client.h"
#include "testkit/service_harness.h"
#include "theme/fonts.h"
#include "utils/credit_display.h"
#include "widgets/snack_queue.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace velmora;
using velmora::service::testkit::ServiceClient;
using velmora::service::testkit::ServiceHarness;
using velmora::test::FakeNotifications;
using velmora::test::PrivateSessionBus;
using velmora::test::QmlHarness;
using velmora::test::waitUntil;

namespace {

const QString password = QStringLiteral("correct-horse");

// Searches the visual children depth first and returns the first match, or null. The root itself
// is not tested. An invisible item is skipped with its whole subtree, so a hidden page's item of
// the same name is never returned.
QQuickItem *shown(QQuickItem *root, const QString &objectName)
{
    for (QQuickItem *child : root->childItems()) {
        if (!child->isVisible())
            continue;
        if (child->objectName() == objectName)
            return child;
        if (QQuickItem *found = shown(child, objectName))
            return found;
    }
    return nullptr;
}

// One run of the client, wired as the entry point wires it.
struct ClientRun {
    explicit ClientRun(DesktopNotifier *notifier)
        : router(&auth)
        , watcher(ApiService::instance(), &auth)
        , notices(&watcher, &router, notifier)
    {
        // The three QML instances are set before the root view is created, so its QML finds this
        // run's objects rather than those of an earlier run.
        AuthProvider::setQmlInstance(&auth);
        Router::setQmlInstance(&router);
        PaymentWatcher::setQmlInstance(&watcher);
        watcher.setFirstInterval(300);
        harness = std::make_unique<QmlHarness>();
        // The window stays null when the view could not be created or is no window; startClient()
        // checks for that and prints the harness's warnings.
        window = qobject_cast<QQuickWindow *>(harness->create(QStringLiteral("VelmoraApp")));
        if (window)
            notices.setWindow(window);
    }

    // The order of these members matters: router, watcher and notices take pointers to the ones
    // above them. Destruction runs backwards, so the harness goes before the objects its QML uses.
    AuthProvider auth{ ApiService::instance() };
    Router router;
    PaymentWatcher watcher;
    PaymentNotices notices;
    std::unique_ptr<QmlHarness> harness;
    QQuickWindow *window = nullptr;
};

} // namespace

// The slots run in the order they are declared and share one service, one bus and one fake
// desktop. Each test therefore signs up its own account and counts notifications from a baseline.
class PaymentWatchE2eTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString db;
    std::unique_ptr<ServiceHarness> service;
    PrivateSessionBus bus;
    FakeNotifications desktop;
    std::unique_ptr<DBusDesktopNotifier> notifier;
    // Outlives every ClientRun, which is how a session survives the restart in the second test.
    MemoryTokenStore store;
    QWindow elsewhere; // another program's window

    // A new process of the client: nothing in memory, the stored tokens kept.
    void startClient(std::unique_ptr<ClientRun> &run)
    {
        // ApiService is one instance for the whole process, so it is configured before the run
        // whose auth and watcher are built on it.
        ApiService::instance().configure(QUrl(service->origin().toString() + QStringLiteral("/api/v1")), &store);
        // The new run is built before the assignment would destroy an old one. A restart must
        // reset the pointer first, or two clients would exist at once.
        run = std::make_unique<ClientRun>(notifier.get());
        QVERIFY2(run->window, qPrintable(run->harness->warnings().join('\n')));
        // Waits for the start-up to finish, so a caller can check isLoggedIn() right after this.
        QCoro::waitFor(run->auth.init());
    }

    // Takes the focus from the client's window and waits until that has taken effect. Both tests
    // do this before the confirmation for which they expect a desktop notification.
    void lookElsewhere(ClientRun &run)
    {
        elsewhere.resize(200, 200);
        elsewhere.show();
        elsewhere.requestActivate();
        QVERIFY(waitUntil([&] { return elsewhere.isActive() && !run.window->isActive(); }));
    }

    // Buys the first pack from the billing page's own button; returns the
    // payment's id once its instructions are shown.
    QString buyOnBilling(ClientRun &run)
    {
        run.router.replace(QStringLiteral("/billing"));
        BillingScreenState *billing = nullptr;
        // The screen's state appears only after the route change, so shell and state are looked up
        // afresh on each poll. Loading must be over and a price button visible before anything is
        // clicked.
        waitUntil(
            [&] {
                QQuickItem *shell = shown(run.window->contentItem(), QStringLiteral("mainShell"));
                billing = shell ? shell->findChild<BillingScreenState *>() : nullptr;
                return billing && !billing->loading()
                    && shown(run.window->contentItem(), QStringLiteral("priceButton"));
            },
            30000);
        if (!billing)
            return {};
        QQuickItem *price = shown(run.window->contentItem(), QStringLiteral("priceButton"));
        QQuickItem *scroller = shown(run.window->contentItem(), QStringLiteral("billingScroller"));
        auto *content = scroller->property("contentItem").value<QQuickItem *>();
        // Scrolls the button into view for the click, a third of the viewport below its top. With
        // the button at 900 in the content and a viewport 600 high, contentY becomes 900 - 200 =
        // 700.
        scroller->setProperty("contentY", price->mapToItem(content, QPointF(0, 0)).y() - scroller->height() / 3);
        velmora::test::click(run.window, price);
        waitUntil([&] { return billing->instructionsOpen(); }, 30000);
        // The id is read while the instructions are still open, before the click on the later
        // button closes them.
        const QString id = billing->instructions().paymentId();
        QTest::qWait(200);
        velmora::test::click(run.window, shown(run.window->contentItem(), QStringLiteral("laterButton")));
        waitUntil([&] { return !billing->instructionsOpen(); });
        return id;
    }

    // Runs the service's binary on the database file the running service uses. False when the
    // process does not start, takes over a minute, crashes or exits with a code other than 0.
    bool confirmAsTheOperator(const QString &paymentId)
    {
        QProcess admin;
        admin.start(QStringLiteral(VELMORA_SERVICE_BINARY),
            { QStringLiteral("admin"), QStringLiteral("confirm"), QStringLiteral("--payment"), paymentId,
                QStringLiteral("--db"), db });
        if (!admin.waitForFinished(60000))
            return false;
        qDebug().noquote() << admin.readAllStandardOutput().trimmed();
        return admin.exitStatus() == QProcess::NormalExit && admin.exitCode() == 0;
    }

    void screenshot(QQuickWindow *window, const QString &name)
    {
        QTest::qWait(300); // the snack bar's fade
        const QString folder = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR", QStringLiteral("screenshots"));
        QDir().mkpath(folder);
        window->grabWindow().save(QDir(folder).filePath(name + QStringLiteral(".png")));
    }

private Q_SLOTS:
    void initTestCase()
    {
        registerApplicationFonts();
        QVERIFY(dir.isValid());
        db = dir.filePath(QStringLiteral("service.db"));
        auto config = ServiceHarness::testConfig();
        config.dbPath = db;
        service = std::make_unique<ServiceHarness>(config);
        QString error;
        QVERIFY2(service->start(&error), qPrintable(error));
        // The bus must run before anything connects to it, and the fake desktop serves on it
        // before the client's notifier gets a connection of its own.
        QVERIFY2(bus.start(&error), qPrintable(error));
        QVERIFY(desktop.serveOn(bus.connect(QStringLiteral("desktop"))));
        notifier = std::make_unique<DBusDesktopNotifier>(bus.connect(QStringLiteral("client")));
    }
    void cleanupTestCase()
    {
        // The notifier goes while the bus its connection came from still exists.
        notifier.reset();
        service.reset();
    }
    // The queue is shared by the whole process, and both tests expect the same text: a snack left
    // by the first could satisfy the second.
    void init() { SnackQueue::instance()->clear(); }

    void buyOnBillingAndHearOfTheConfirmationOnThePlayground()
    {
        ServiceClient(service->origin()).signUp(QStringLiteral("ann@example.com"), QStringLiteral("ann"), password);
        std::unique_ptr<ClientRun> run;
        startClient(run);
        QVERIFY(QCoro::waitFor(run->auth.login(QStringLiteral("ann@example.com"), password)));
        QVERIFY(waitUntil([&] { return run->router.location() == u"/dashboard"; }));

        const QString id = buyOnBilling(*run);
        QVERIFY(id.startsWith(u"pay_"));
        // Buying alone must have put the payment on the watch list, and nothing else may be there.
        QCOMPARE(run->watcher.watched(), QStringList{ id });

        velmora::test::click(run->window, shown(run->window->contentItem(), QStringLiteral("nav:/playground")));
        QVERIFY(waitUntil([&] { return run->router.location() == u"/playground"; }));
        QQuickItem *balance = shown(run->window->contentItem(), QStringLiteral("balance"));
        QVERIFY(balance);
        QCOMPARE(balance->property("text").toString(), CreditDisplay::toTime(0));
        lookElsewhere(*run);
        // Counted after the focus has moved and before the confirmation, so only notifications
        // caused by the confirmation add to it.
        const int noticesBefore = int(desktop.notices().size());

        QVERIFY(confirmAsTheOperator(id));
        QVERIFY(waitUntil([&] { return SnackQueue::instance()->showing(); }, 30000));
        QCOMPARE(SnackQueue::instance()->text(), QStringLiteral("Payment confirmed: +1200 credits"));
        QCOMPARE(run->router.location(), QStringLiteral("/playground"));
        QVERIFY(waitUntil([&] { return shown(run->window->contentItem(), QStringLiteral("snackBar")); }));
        // Compared without waiting: the balance must have risen by the time the snack bar is
        // visible.
        QCOMPARE(balance->property("text").toString(), CreditDisplay::toTime(1200));
        QVERIFY(waitUntil([&] { return desktop.notices().size() == noticesBefore + 1; }));
        QCOMPARE(desktop.notices().last().summary, QStringLiteral("Payment confirmed"));
        // The balance is told as streaming time: 1200 credits read as 10 minutes, 600 seconds, so
        // a second costs 2 credits.
        QCOMPARE(desktop.notices().last().body, QStringLiteral("+1200 credits added. Balance: 10m 00s."));
        screenshot(run->window, QStringLiteral("payment_watch_playground_snack"));
        QTest::qWait(1000); // one notification, not more
        QCOMPARE(desktop.notices().size(), noticesBefore + 1);
        // A confirmed payment leaves the watch list.
        QVERIFY(run->watcher.watched().isEmpty());
        QVERIFY2(run->harness->warnings().isEmpty(), qPrintable(run->harness->warnings().join('\n')));
    }

    void aPaymentLeftPendingIsFollowedAfterTheNextStart()
    {
        ServiceClient(service->origin()).signUp(QStringLiteral("bob@example.com"), QStringLiteral("bob"), password);
        std::unique_ptr<ClientRun> run;
        startClient(run);
        QVERIFY(QCoro::waitFor(run->auth.login(QStringLiteral("bob@example.com"), password)));
        const QString id = buyOnBilling(*run);
        QVERIFY(id.startsWith(u"pay_"));

        // Quit with the payment pending; start again with the stored session.
        run.reset();
        startClient(run);
        QVERIFY(run->auth.isLoggedIn());
        // The new run's watcher starts empty, so the id must reach it again without a purchase in
        // this run.
        QVERIFY(waitUntil([&] { return run->watcher.watched() == QStringList{ id }; }, 30000));
        QVERIFY(waitUntil([&] { return run->router.location() == u"/dashboard"; }));
        lookElsewhere(*run);
        const int noticesBefore = int(desktop.notices().size());

        QVERIFY(confirmAsTheOperator(id));
        QVERIFY(waitUntil([&] { return desktop.notices().size() == noticesBefore + 1; }, 30000));
        QCOMPARE(SnackQueue::instance()->text(), QStringLiteral("Payment confirmed: +1200 credits"));
        // The account started at 0, so exactly one pack has been credited, and the signed-in user
        // object already shows it.
        QCOMPARE(run->auth.user()->credits(), 1200.0);
        screenshot(run->window, QStringLiteral("payment_watch_after_restart"));

        // The notification's action opens the billing page.
        desktop.invokeAction(desktop.notices().last().id, QStringLiteral("default"));
        // The run was on the dashboard, so only the notification's action can have led here.
        QVERIFY(waitUntil([&] { return run->router.location() == u"/billing"; }));
        QVERIFY2(run->harness->warnings().isEmpty(), qPrintable(run->harness->warnings().join('\n')));
    }
};

QTEST_MAIN(PaymentWatchE2eTest)
#include "payment_watch_e2e_test.moc"
