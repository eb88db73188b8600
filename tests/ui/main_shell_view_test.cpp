// The workspace shell in the root view, offscreen: one shell across moves
// between its pages (one update check), a new one after a full-window route,
// the menu, top bar (with the balance), user menu (with "API Keys" and the
// whole address), names cut short shown whole in a tooltip, "Go to address",
// the update notice and sign-out. Renders each look to PNG; any QML warning
// fails.
#include "fixtures/test_session.h"
#include "fixtures/test_support.h"
#include "platform/url_launcher.h"
#include "screens/auth/change_password_screen.h"
#include "screens/dashboard/dashboard_screen.h"
#include "screens/playground/realtime_tab.h"
#include "screens/usage/usage_screen.h"
#include "services/api_service.h"
#include "services/update_service.h"
#include "theme/fonts.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QTest>

using namespace velmora;
using namespace std::chrono_literals;
using velmora::test::click;
using velmora::test::QmlHarness;
using velmora::test::ScriptedReply;
using velmora::test::TestSession;
using velmora::test::waitUntil;

namespace {
// Types text into the window's focused item, one key at a time.
void typeText(QQuickWindow *window, const QString &text)
{
    // Sets no focus itself: the caller first waits for the item that should receive the keys.
    // Characters have to be Latin-1, as others turn into 0.
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

// The number of requests to this path shows how many shells were built, since each new shell
// checks for an update once.
const QString versionPath = TestSession::apiPath(QStringLiteral("/app/latest-version/"));
const QString mePath = TestSession::apiPath(QStringLiteral("/auth/me/"));
const QString pollPath = TestSession::apiPath(QStringLiteral("/auth/poll/"));

// The default user. The 5000 credits appear as "41m 40s" in the shell, at two credits per second.
const QJsonObject ann{ { "id", 7 }, { "email", "ann.lee@example.com" }, { "username", "ann" }, { "plan", "pro" },
    { "credits", 5000 } };

// Every item under `root`, following both child items and child objects
// (a Repeater's delegates and a popup's content are not each other's).
QList<QObject *> objectsUnder(QObject *root)
{
    // A breadth-first walk that starts with the root itself, so matches nearer the root come
    // first. A null root yields an empty list, which lets callers pass a shell that does not exist
    // yet.
    QList<QObject *> found;
    QList<QObject *> queue{ root };
    QSet<QObject *> seen;
    while (!queue.isEmpty()) {
        QObject *object = queue.takeFirst();
        // An item is often both a child object and a child item of the same parent and is then
        // queued twice. Without this set it would be listed twice, along with its subtree.
        if (!object || seen.contains(object))
            continue;
        seen.insert(object);
        // A window is not an item. Its visible tree hangs below its content item, which is also
        // where open popups are found.
        if (auto *window = qobject_cast<QQuickWindow *>(object))
            queue.append(window->contentItem());
        found.append(object);
        if (auto *item = qobject_cast<QQuickItem *>(object)) {
            for (QQuickItem *child : item->childItems())
                queue.append(child);
        }
        for (QObject *child : object->children())
            queue.append(child);
    }
    return found;
}

QList<QQuickItem *> itemsUnder(QObject *root)
{
    QList<QQuickItem *> items;
    for (QObject *object : objectsUnder(root)) {
        if (auto *item = qobject_cast<QQuickItem *>(object))
            items.append(item);
    }
    return items;
}

// Returns the first match, visible or not, and of any type. The user menu needs this: a popup is
// not an item, so shown() cannot return it.
QObject *objectNamed(QObject *root, const QString &name)
{
    for (QObject *object : objectsUnder(root)) {
        if (object->objectName() == name)
            return object;
    }
    return nullptr;
}

// The visible item with this object name anywhere under `root` (popups included).
QQuickItem *shown(QObject *root, const QString &name)
{
    // Visibility includes that of the parents, so an item inside a closed popup does not count.
    // Null means "not on screen", and the tests use that to check that something is absent.
    for (QQuickItem *item : itemsUnder(root)) {
        if (item->objectName() == name && item->isVisible())
            return item;
    }
    return nullptr;
}

QString textOf(QObject *root, const QString &name)
{
    // An item that is missing, hidden or has no text gives the same empty string. A check for a
    // specific text therefore also proves that the item is visible.
    QQuickItem *item = shown(root, name);
    return item ? item->property("text").toString() : QString();
}

// The routes of the highlighted menu entries.
QStringList activeEntries(QObject *root)
{
    QStringList routes;
    for (QQuickItem *item : itemsUnder(root)) {
        // Menu entries are recognised by the "nav:" prefix of their object name. Returning a list
        // lets a test see two highlighted entries, or none, as well as the wrong one.
        if (item->objectName().startsWith(u"nav:") && item->property("active").toBool())
            routes.append(item->property("route").toString());
    }
    return routes;
}

// Whether the shell is gone: the Loader deletes the old page later, so run
// the deferred deletions first.
bool gone(const QPointer<QQuickItem> &item)
{
    // The QPointer becomes null when the item is destroyed, so after these deletions have run it
    // tells whether the old shell still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return item.isNull();
}

ScriptedReply release(bool mandatory, const QString &url)
{
    // The version here is what the banner shows as "v1.1.0 is ready". The notes are long on
    // purpose of layout, while the address and the mandatory flag are what the tests vary.
    return ScriptedReply::json(200,
        QJsonObject{ { "platform", "linux" }, { "version", "1.1.0" }, { "download_url", url },
            { "release_notes",
                "Sharper faces, steadier streams and a quicker start. Also fixes the pop-out "
                "window on high-DPI screens and much more besides." },
            { "mandatory", mandatory } });
}

// A signed-in session with the root view on the dashboard.
struct Workspace {
    // Members are destroyed in reverse order: the view goes first, then the update service, then
    // the session whose objects the view uses. Keep the harness last among them.
    TestSession session{ 20ms };
    UpdateService updates{ ApiService::instance() };
    QmlHarness harness;
    // Set by open() and null until then. The tests reach the shell and its popups through it.
    QQuickWindow *window = nullptr;

    explicit Workspace(const ScriptedReply &releaseReply, const QJsonObject &user = ann)
    {
        // The replies have to be in place, and the tokens stored, before start(): a signed-in
        // session asks for its user right away. The poll repeats ann's 5000 credits, so it agrees
        // with the balance expected at the start.
        session.service().on("GET", mePath, ScriptedReply::json(200, user));
        session.service().on("GET", pollPath, ScriptedReply::json(200, QJsonObject{ { "credits", 5000 } }));
        session.service().on("GET", versionPath, releaseReply);
        session.presetTokens();
        // Registered before open() creates the root view, so that the QML finds this object and
        // not another one.
        UpdateService::setQmlInstance(&updates);
        session.start();
    }
    // The destructor's body runs before the members are destroyed, so the registration is gone
    // before the service it points to.
    ~Workspace() { UpdateService::setQmlInstance(nullptr); }

    bool open()
    {
        // The cast gives null when the root view fails to load or is no window, and open() then
        // returns false. The caller can print the harness's warnings to learn why.
        window = qobject_cast<QQuickWindow *>(harness.create(QStringLiteral("VelmoraApp")));
        if (!window || !waitUntil([&] { return window->isExposed(); }))
            return false;
        // Shortcuts and typed keys only work in an active window, so a test may not start before
        // activation is confirmed.
        window->requestActivate();
        return QTest::qWaitForWindowActive(window);
    }
    // Searches anew on each call and gives null while no shell is visible. Comparing its result
    // with a pointer kept earlier shows whether the shell was rebuilt.
    QQuickItem *shell() const { return shown(window, QStringLiteral("mainShell")); }
    void screenshot(const QString &name)
    {
        QTest::qWait(200); // let animations settle
        // Without the variable the pictures go to "screenshots" below the working directory, which
        // is created if needed.
        const QString dir = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR", QStringLiteral("screenshots"));
        QDir().mkpath(dir);
        window->grabWindow().save(QDir(dir).filePath(name + QStringLiteral(".png")));
    }
    int checks() { return session.service().count(versionPath); }
};
} // namespace

// Each test builds its own Workspace on the stack, so session, services and window start afresh
// and are torn down when it goes out of scope. Unlike the sign-in tests, these load the whole root
// view, so a change of route really swaps pages. QML warnings are compared at the end of the
// longer tests.
class MainShellViewTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { registerApplicationFonts(); }
    // The openers set in updateNotice refer to local variables by reference, so none may stay
    // installed once a test ends, passed or failed.
    void cleanup() { UrlLauncher::setOpener({}); }

    // Moving between pages swaps the content only: the same shell, one check.
    void oneShellAcrossPages()
    {
        Workspace w(release(false, QStringLiteral("https://velmora.app/download")));
        QVERIFY2(w.open(), qPrintable(w.harness.warnings().join('\n')));
        Router &router = w.session.router();
        QCOMPARE(router.location(), QStringLiteral("/dashboard"));

        // Held in a QPointer so that the test can compare it with later shells and also notice
        // when it is deleted.
        const QPointer<QQuickItem> shell = w.shell();
        QVERIFY(shell);
        QVERIFY(waitUntil([&] { return w.checks() == 1; }));
        QVERIFY(waitUntil([&] { return shown(shell, "updateBanner") != nullptr; }));
        QCOMPARE(textOf(shell, "pageTitle"), QStringLiteral("Dashboard"));
        QCOMPARE(activeEntries(shell), QStringList{ "/dashboard" });
        // The state object of a page lives below the shell only while that page is loaded. Finding
        // it by type proves which content is shown, beyond the title.
        QVERIFY(shell->findChild<DashboardScreenState *>());
        // 5000 credits at two per second are 2500 seconds, which is 41 minutes and 40 seconds.
        QCOMPARE(textOf(shell, "balance"), QStringLiteral("41m 40s"));
        QCOMPARE(textOf(shell, "topBarBalanceText"), QStringLiteral("41m 40s"));
        QCOMPARE(textOf(shell, "footerUsername"), QStringLiteral("ann"));
        QCOMPARE(textOf(shell, "footerEmail"), QStringLiteral("ann.lee@example.com"));
        QCOMPARE(textOf(shell, "updateVersion"), QStringLiteral("v1.1.0 is ready"));
        QTest::qWait(300);
        w.screenshot(QStringLiteral("shell_dashboard"));

        router.replace(QStringLiteral("/usage"));
        // The route changes at once, but the title follows the content, hence the wait.
        QVERIFY(waitUntil([&] { return textOf(shell, "pageTitle") == u"Usage"; }));
        QCOMPARE(activeEntries(shell), QStringList{ "/usage" });
        QVERIFY(shell->findChild<UsageScreenState *>());
        // The content was swapped: the dashboard goes (its Loader deletes it later).
        QVERIFY(waitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return !shell->findChild<DashboardScreenState *>();
        }));

        router.replace(QStringLiteral("/change-password"));
        QVERIFY(waitUntil([&] { return shell->findChild<ChangePasswordScreenState *>() != nullptr; }));
        // The title is not derived from the route: "/change-password" is headed "Security".
        QCOMPARE(textOf(shell, "pageTitle"), QStringLiteral("Security"));
        QCOMPARE(activeEntries(shell), QStringList{ "/change-password" });
        QTest::qWait(200);
        w.screenshot(QStringLiteral("shell_change_password"));

        // The menu and "Top Up" go through the same router.
        click(w.window, shown(shell, "nav:/playground"));
        QCOMPARE(router.location(), QStringLiteral("/playground"));
        // The route is already right after the click; this waits for the page behind it to be
        // loaded into the same shell.
        QVERIFY(waitUntil([&] { return shell->findChild<RealtimeTabState *>() != nullptr; }));
        click(w.window, shown(shell, "topUpButton"));
        QCOMPARE(router.location(), QStringLiteral("/billing"));
        QCOMPARE(activeEntries(shell), QStringList{ "/billing" });

        // A balance change anywhere redraws the sidebar and the top bar.
        w.session.auth().updateCredits(245);
        // 245 credits are 122.5 seconds. The half second is dropped and the seconds are padded to
        // two digits. The texts are read straight after the call, with no events processed
        // between, so no poll reply can change the balance first.
        QCOMPARE(textOf(shell, "balance"), QStringLiteral("2m 02s"));
        QCOMPARE(textOf(shell, "topBarBalanceText"), QStringLiteral("2m 02s"));
        w.session.auth().updateCredits(43920);
        // 43920 credits are 21960 seconds: 6 hours and 360 seconds, which is 6 minutes. From an
        // hour on, the text has hours and minutes and no seconds.
        QCOMPARE(textOf(shell, "topBarBalanceText"), QStringLiteral("6h 06m"));

        QCOMPARE(w.shell(), shell.data());
        // Gives a second check, if one were sent, time to arrive before the count is taken.
        QTest::qWait(100);
        QCOMPARE(w.checks(), 1);

        // Leaving for the stream takes the shell down; coming back builds a
        // new one, which checks again.
        router.replace(QStringLiteral("/stream"));
        QVERIFY(waitUntil([&] { return gone(shell); }));
        router.replace(QStringLiteral("/dashboard"));
        QVERIFY(waitUntil([&] { return w.shell() != nullptr; }));
        // The count goes up by exactly one for the new shell. All the moves between pages before
        // it added none.
        QVERIFY(waitUntil([&] { return w.checks() == 2; }));
        QVERIFY2(w.harness.warnings().isEmpty(), qPrintable(w.harness.warnings().join('\n')));
    }

    // Ctrl+L opens "Go to address": Enter goes there, Esc closes.
    void goToAddress()
    {
        // With a 404 for the version check there is no release to announce, so the test is about
        // the address box alone.
        Workspace w(ScriptedReply::json(404, QJsonObject()));
        QVERIFY(w.open());
        QQuickItem *shell = w.shell();
        QVERIFY(shell);

        QTest::keyClick(w.window, Qt::Key_L, Qt::ControlModifier);
        QVERIFY(waitUntil([&] { return shown(w.window, "addressField") != nullptr; }));
        // Nothing is clicked first, so this also shows that the field takes the focus by itself.
        // The slash is left out: "keys" has to lead to "/keys".
        typeText(w.window, QStringLiteral("keys"));
        w.screenshot(QStringLiteral("shell_go_to"));
        QTest::keyClick(w.window, Qt::Key_Return);
        QCOMPARE(w.session.router().location(), QStringLiteral("/keys"));
        QVERIFY(waitUntil([&] { return textOf(shell, "pageTitle") == u"API Keys"; }));
        // The keys page has no entry of its own in the menu, so nothing is highlighted there.
        QCOMPARE(activeEntries(shell), QStringList());
        QVERIFY(!shown(w.window, "addressField"));

        QTest::keyClick(w.window, Qt::Key_L, Qt::ControlModifier);
        QVERIFY(waitUntil([&] { return shown(w.window, "addressField") != nullptr; }));
        typeText(w.window, QStringLiteral("/usage"));
        QTest::keyClick(w.window, Qt::Key_Escape);
        QVERIFY(waitUntil([&] { return !shown(w.window, "addressField"); }));
        // "/usage" was typed but not entered. Esc drops it, and the page stays as it was.
        QCOMPARE(w.session.router().location(), QStringLiteral("/keys"));
        QCOMPARE(w.shell(), shell);
        QVERIFY2(w.harness.warnings().isEmpty(), qPrintable(w.harness.warnings().join('\n')));
    }

    // The user menu: under the pill at the top right, the user as it was when
    // it opened, Esc closes; "Sign out" closes it, signs out, and the sign-in
    // page replaces the shell.
    void userMenuSignsOut()
    {
        Workspace w(ScriptedReply::json(404, QJsonObject()));
        QVERIFY(w.open());
        const QPointer<QQuickItem> shell = w.shell();

        click(w.window, shown(shell, "userPill"));
        QQuickItem *signOut = nullptr;
        // The assignment inside the condition keeps the item that ended the wait.
        QVERIFY(waitUntil([&] { return (signOut = shown(w.window, "menuSignOut")) != nullptr; }));
        QObject *menu = objectNamed(w.window, QStringLiteral("userMenu"));
        QVERIFY(menu);
        // The position is measured only after the opening transition, as the card may still be
        // moving or growing before that.
        QVERIFY(waitUntil([&] { return menu->property("opened").toBool(); }));
        auto *card = menu->property("background").value<QQuickItem *>();
        const QPointF topLeft = card->mapToScene(QPointF(0, 0));
        // The card is 240 wide with a margin of 16 at the right, so in a window 1280 wide its left
        // edge would be at 1024. The top edge is fixed at 52.
        QCOMPARE(topLeft, QPointF(w.window->width() - 16 - 240, 52));
        QCOMPARE(card->width(), 240.0);
        QCOMPARE(textOf(w.window, "menuUsername"), QStringLiteral("ann"));
        QCOMPARE(textOf(w.window, "menuEmail"), QStringLiteral("ann.lee@example.com"));
        w.screenshot(QStringLiteral("shell_user_menu"));

        QTest::keyClick(w.window, Qt::Key_Escape);
        QVERIFY(waitUntil([&] { return !menu->property("visible").toBool(); }));

        click(w.window, shown(shell, "userPill"));
        // Opened a second time through the same menu object, which shows that Esc only hid it.
        QVERIFY(waitUntil([&] { return menu->property("opened").toBool(); }));
        click(w.window, shown(w.window, "menuSignOut"));
        QVERIFY(waitUntil([&] { return w.session.router().location() == u"/login"; }));
        QVERIFY(waitUntil([&] { return gone(shell); }));
        QVERIFY(!w.session.auth().isLoggedIn());
        // Both sides have to forget the user: the auth state and the token that the API service
        // adds to its requests.
        QVERIFY(!ApiService::instance().hasAccessToken());
        QVERIFY2(w.harness.warnings().isEmpty(), qPrintable(w.harness.warnings().join('\n')));
    }

    // "API Keys" in the user menu leads to the keys page; the menu shows the
    // whole address, and the footer's cut one shows whole in a tooltip.
    void userMenuApiKeysAndWholeAddress()
    {
        // A copy, so ann stays unchanged for the other tests. The long name and address are meant
        // to overflow the narrow footer.
        QJsonObject longNamed = ann;
        longNamed.insert("username", "alexandra.konstantinopoulou");
        longNamed.insert("email", "alexandra.konstantinopoulou@example-streaming-studio.com");
        Workspace w(ScriptedReply::json(404, QJsonObject()), longNamed);
        QVERIFY(w.open());
        QQuickItem *shell = w.shell();

        QQuickItem *footerEmail = shown(shell, "footerEmail");
        // Checks the premise first: the tooltip is there for text that is cut short, so with a
        // shorter address the rest would prove nothing.
        QVERIFY(footerEmail->property("truncated").toBool());
        QTest::mouseMove(w.window, velmora::test::centreOf(footerEmail));
        QObject *tip = nullptr;
        QVERIFY(waitUntil([&] {
            // Looked up again on each try, because the tooltip may be created only when the
            // pointer arrives.
            tip = footerEmail->findChild<QObject *>(QStringLiteral("fullText"));
            return tip && tip->property("visible").toBool();
        }));
        QCOMPARE(tip->property("text").toString(), longNamed.value("email").toString());
        w.screenshot(QStringLiteral("shell_full_address_tooltip"));
        // Moves the pointer off the footer, so that the tooltip does not stay in the way of the
        // menu and its picture.
        QTest::mouseMove(w.window, QPoint(700, 400));

        click(w.window, shown(shell, "userPill"));
        QObject *menu = objectNamed(w.window, QStringLiteral("userMenu"));
        QVERIFY(waitUntil([&] { return menu->property("opened").toBool(); }));
        QQuickItem *email = shown(w.window, "menuEmail");
        QCOMPARE(email->property("text").toString(), longNamed.value("email").toString());
        QVERIFY(!email->property("truncated").toBool());
        // The address is shown whole by wrapping: two lines or more and nothing cut. The next
        // check makes sure that the card grew with it, so the last line does not stick out below.
        QVERIFY(email->property("lineCount").toInt() >= 2);
        auto *card = menu->property("background").value<QQuickItem *>();
        QVERIFY(email->mapRectToScene(QRectF(0, 0, email->width(), email->height())).bottom()
            <= card->mapRectToScene(QRectF(0, 0, card->width(), card->height())).bottom());
        w.screenshot(QStringLiteral("shell_user_menu_long_address"));

        click(w.window, shown(w.window, "menuApiKeys"));
        QVERIFY(waitUntil([&] { return w.session.router().location() == u"/keys"; }));
        // Choosing an entry has to close the menu as well as change the page.
        QVERIFY(waitUntil([&] { return !menu->property("visible").toBool(); }));
        QVERIFY(waitUntil([&] { return textOf(shell, "pageTitle") == u"API Keys"; }));
        QVERIFY2(w.harness.warnings().isEmpty(), qPrintable(w.harness.warnings().join('\n')));
    }

    void footerSignsOut()
    {
        Workspace w(ScriptedReply::json(404, QJsonObject()));
        QVERIFY(w.open());
        click(w.window, shown(w.shell(), "footerSignOut"));
        QVERIFY(waitUntil([&] { return w.session.router().location() == u"/login"; }));
        QVERIFY(!w.session.auth().isLoggedIn());
    }

    // The notice: "Download Update" hands only https addresses to the opener;
    // a mandatory update has no close symbol; closing hides it at once.
    void updateNotice()
    {
        {
            // Each case has its own block, so the first workspace is gone before the second
            // registers its update service. If both were alive, the destructor of the first would
            // clear the registration of the second.
            Workspace w(release(false, QStringLiteral("https://velmora.app/download")));
            QList<QUrl> opened;
            UrlLauncher::setOpener([&](const QUrl &url) {
                opened.append(url);
                return true;
            });
            QVERIFY(w.open());
            QVERIFY(waitUntil([&] { return shown(w.shell(), "updateBanner") != nullptr; }));
            click(w.window, shown(w.shell(), "downloadUpdate"));
            // One click gives one call, with the address exactly as the service sent it.
            QCOMPARE(opened, QList<QUrl>{ QUrl(QStringLiteral("https://velmora.app/download")) });
            QVERIFY(textOf(w.shell(), "updateError").isEmpty());
            click(w.window, shown(w.shell(), "updateDismiss"));
            QVERIFY(waitUntil([&] { return !shown(w.shell(), "updateBanner"); }));
        }
        {
            Workspace w(release(true, QStringLiteral("file:///tmp/setup.sh")));
            int calls = 0;
            // Counts its calls and always reports success, so the error expected below cannot come
            // from the opener.
            UrlLauncher::setOpener([&](const QUrl &) { return ++calls > 0; });
            QVERIFY(w.open());
            QVERIFY(waitUntil([&] { return shown(w.shell(), "updateBanner") != nullptr; }));
            // Checked once the banner is visible, since before that the missing symbol would mean
            // nothing.
            QVERIFY(!shown(w.shell(), "updateDismiss"));
            click(w.window, shown(w.shell(), "downloadUpdate"));
            // The file address is turned down before it gets as far as the opener, and the user
            // sees the same message as for a browser that fails to open.
            QCOMPARE(calls, 0);
            QCOMPARE(textOf(w.shell(), "updateError"), QStringLiteral("Could not open browser."));
            w.screenshot(QStringLiteral("shell_update_refused"));
            QVERIFY2(w.harness.warnings().isEmpty(), qPrintable(w.harness.warnings().join('\n')));
        }
    }
};

// Builds a separate test program with its own main(). The .moc include supplies the meta-object
// code for the class declared in this .cpp file.
QTEST_MAIN(MainShellViewTest)
#include "main_shell_view_test.moc"
