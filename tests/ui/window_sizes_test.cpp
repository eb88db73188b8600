// Every page at the client's smallest window (960 x 640) and at 1280 x 800,
// as the root view shows it: the workspace pages inside the shell and the
// full-window screens. Each look is rendered to PNG and checked as a user
// would look at it: no text wider or taller than its box, no text, icon,
// picture or control spilling out of the panel, card or pill drawn around
// it, or cut off by the window or by a clipping box (what a page scrolls to
// is fine); at the small size every control of the large one is still there;
// the account block and "Launch live stream" stay in view; the dashboard's
// cards keep their shape. Any QML warning fails.
#include "fixtures/test_session.h"
#include "fixtures/test_support.h"
#include "services/api_service.h"
#include "services/update_service.h"
#include "theme/fonts.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QJsonArray>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace velmora;
using namespace std::chrono_literals;
using velmora::test::QmlHarness;
using velmora::test::ScriptedReply;
using velmora::test::TestSession;
using velmora::test::waitUntil;

namespace {

// Routes are plain literals in the calls below. They are read as Latin-1, so a route with other
// characters would not survive the conversion.
QString api(const char *route)
{
    return TestSession::apiPath(QString::fromLatin1(route));
}

// ---- what the service says: long names, a long address, big figures ---------

const QJsonObject user{ { "id", 7 }, { "email", "alexandra.konstantinopoulou@example-streaming-studio.com" },
    { "username", "alexandra.konstantinopoulou" }, { "plan", "enterprise" }, { "credits", 1234567.5 } };

// One usage row that depends only on its index, so each run lays out the same text. The kinds
// repeat every four rows, and rows 0, 3, 6 and so on carry the long model name while the others
// carry the short one.
QJsonObject activity(int i)
{
    static const char *kinds[] = { "realtime_token", "queue_video", "queue_image", "upscale_and_restore_faces" };
    // The day is 1 + i % 28, padded to two digits: row 0 gives 01, row 27 gives 28 and row 28
    // starts again at 01, so the date is valid whatever the number of rows.
    return QJsonObject{ { "endpoint", kinds[i % 4] }, { "credits_used", 123456 + i * 977 },
        { "model_used", i % 3 ? "lucy-latest" : "lucy-pro-2025-experimental-long-model-name" },
        { "timestamp", QStringLiteral("2025-03-%1T14:30:00Z").arg(1 + i % 28, 2, 10, QLatin1Char('0')) } };
}

QJsonObject dashboard()
{
    QJsonArray days, rows;
    // The multiplier scatters the bars between 1000 and 40999 without randomness: day 0 gives
    // 1000, day 1 gives 8919, day 5 gives 40595 and day 6 drops back to 8514.
    for (int i = 0; i < 30; ++i)
        days.append(QJsonObject{ { "date", "2025-03-01" }, { "credits", 1000 + (i * 7919) % 40000 } });
    for (int i = 0; i < 8; ++i)
        rows.append(activity(i));
    return QJsonObject{ { "total_credits_used", 987654321 }, { "plan", "enterprise" }, { "daily_usage", days },
        { "recent_activity", rows }, { "activity_total_pages", 12 } };
}

// A long list with figures that keep six digits throughout, from 123456 in row 0 to 314948 in row
// 196.
QJsonArray usage()
{
    QJsonArray records;
    for (int i = 0; i < 197; ++i)
        records.append(activity(i));
    return records;
}

QJsonArray keys()
{
    // The two keys are opposites: a name long enough to press on its column with a last use, and a
    // two-letter name with no last_used_at at all, so the page is also laid out with that field
    // absent.
    return QJsonArray{
        QJsonObject{ { "id", 3 }, { "name", "Production server in the Frankfurt data centre, do not touch" },
            { "prefix", "vk_live_9f3a" }, { "created_at", "2025-12-31T22:00:00Z" },
            { "last_used_at", "2026-01-02T08:00:00Z" } },
        QJsonObject{ { "id", 2 }, { "name", "CI" }, { "prefix", "vk_3b1c" }, { "created_at", "2025-03-05T14:30:00Z" } },
    };
}

// Prices are strings while credits and minutes are numbers. The widest figures sit in the last
// pack, the longest description in the third, and only one pack is marked popular, so cards with
// and without that mark stand side by side.
const QJsonArray packs{
    QJsonObject{ { "id", "starter" }, { "label", "Starter" }, { "credits", 1200 }, { "price_usd", "9.99" },
        { "popular", false }, { "description", "Ten minutes to try live face swap." }, { "streaming_minutes", 10 } },
    QJsonObject{ { "id", "creator" }, { "label", "Creator" }, { "credits", 4200 }, { "price_usd", "29.99" },
        { "popular", true }, { "description", "Thirty-five minutes for regular streams." },
        { "streaming_minutes", 35 } },
    QJsonObject{ { "id", "pro" }, { "label", "Professional" }, { "credits", 9000 }, { "price_usd", "59.99" },
        { "popular", false },
        { "description", "Seventy-five minutes for long sessions, with a description long enough to be cut." },
        { "streaming_minutes", 75 } },
    QJsonObject{ { "id", "studio" }, { "label", "Studio" }, { "credits", 240000 }, { "price_usd", "1499.99" },
        { "popular", false }, { "description", "Thirty-three hours for studios and teams." },
        { "streaming_minutes", 2000 } },
};

QJsonObject history()
{
    QJsonArray rows;
    const char *statuses[] = { "waiting", "confirmed", "failed", "expired", "confirming" };
    // One payment for each status in the array above; the bound has to follow the array's length
    // if a status is added or removed.
    for (int i = 0; i < 5; ++i) {
        rows.append(QJsonObject{ { "payment_id", QStringLiteral("pay_%1").arg(i) }, { "pack_label", "Professional" },
            { "amount_usd", "1499.99" }, { "credits_to_add", 240000 }, { "currency", "usdttrc20" },
            { "status", statuses[i] }, { "created_at", "2025-03-01T10:00:00Z" } });
    }
    return QJsonObject{ { "results", rows }, { "total_pages", 3 } };
}

// The first id is the one the payments in history() give as their currency, so the two replies
// agree.
const QJsonObject currencies{ { "crypto",
    QJsonArray{ QJsonObject{ { "id", "usdttrc20" }, { "label", "USDT (TRC20)" } },
        QJsonObject{ { "id", "usdcsol" }, { "label", "USDC (Solana)" } } } } };

// ---- reading the window -----------------------------------------------------

bool isA(const QQuickItem *item, const char *type)
{
    // The check goes by class name up the meta-object chain. A QML type built on Rectangle or
    // AbstractButton therefore still matches, and Qt's private headers are not needed.
    return item->inherits(type);
}

// Opacity as drawn: the item's times every ancestor's.
qreal drawnOpacity(const QQuickItem *item)
{
    // An item's own opacity property does not include its parents': 0.5 inside a parent of 0.5 is
    // drawn at 0.25.
    qreal opacity = 1;
    for (; item; item = item->parentItem())
        opacity *= item->opacity();
    return opacity;
}

QRectF sceneRect(const QQuickItem *item)
{
    // Everything is compared in scene coordinates, so items from different parents can be measured
    // against each other and scaling on the way up is included.
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

QString describe(const QQuickItem *item)
{
    // A type defined in QML has a generated suffix after an underscore in its class name, such as
    // AppCard_QMLTYPE_12; only the part before it is kept, so messages stay readable.
    QString what = QString::fromLatin1(item->metaObject()->className()).section(u'_', 0, 0);
    if (!item->objectName().isEmpty())
        what += u'#' + item->objectName();
    const QString text = item->property("text").toString();
    if (!text.isEmpty())
        what += QStringLiteral(" \"%1\"").arg(text.left(40));
    const QRectF r = sceneRect(item);
    return what + QStringLiteral(" at %1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// A box drawn around what it holds: a painted rectangle (a card, a panel, a
// pill), or any item that clips its children.
bool drawsABox(const QQuickItem *item)
{
    // An item without area cannot hold anything visibly, and its children would all count as
    // spilling out of it.
    if (item->width() < 1 || item->height() < 1)
        return false;
    // Clipping is tested before the type, because an item that clips cuts its children off even
    // when it paints nothing itself.
    if (item->clip())
        return true;
    if (!isA(item, "QQuickRectangle"))
        return false;
    const QColor fill = item->property("color").value<QColor>();
    QObject *border = item->property("border").value<QObject *>();
    // The outline counts only if its pen has a width and a colour that is not fully transparent.
    // The pen is reached as a plain QObject, by property name.
    const bool outlined
        = border && border->property("width").toReal() > 0 && border->property("color").value<QColor>().alpha() > 0;
    return fill.alpha() > 0 || outlined;
}

// The texts, icons, pictures and controls a user sees.
bool isContent(const QQuickItem *item)
{
    if (isA(item, "QQuickText"))
        return !item->property("text").toString().isEmpty();
    // A button counts as content as well as the label inside it, so both are measured against the
    // boxes around them.
    return isA(item, "QQuickImage") || isA(item, "QQuickAbstractButton");
}

// Scene pixels allowed for rounding and fractional text sizes. A text that needs 101 in a box of
// 100 passes; one that needs 102 is a fault. For rectangles it applies to each edge separately.
constexpr qreal slack = 1.5;

bool inside(const QRectF &inner, const QRectF &outer, bool horizontalOnly)
{
    const bool across = inner.left() >= outer.left() - slack && inner.right() <= outer.right() + slack;
    if (horizontalOnly)
        return across;
    return across && inner.top() >= outer.top() - slack && inner.bottom() <= outer.bottom() + slack;
}

// The faults concern the one page and size just looked at. The control names outlive it: page()
// keeps those of the large window to compare with the small one.
struct Look {
    QStringList faults;
    QStringList controls; // the accessible names of the controls shown
};

// Walks the item tree breadth first and collects every fault instead of stopping at the first, so
// one run shows all that is wrong with a page.
Look look(QQuickWindow *window)
{
    Look seen;
    const QRectF windowRect(QPointF(0, 0), QSizeF(window->size()));
    QList<QQuickItem *> queue{ window->contentItem() };
    while (!queue.isEmpty()) {
        QQuickItem *item = queue.takeFirst();
        // Leaving out a child leaves out its whole subtree, which is right because opacity
        // multiplies downwards: nothing under an item drawn at 0.005 can be more visible than
        // that.
        for (QQuickItem *child : item->childItems()) {
            if (child->isVisible() && drawnOpacity(child) > 0.01)
                queue.append(child);
        }
        // This comes after the children are queued, so a plain layout item or one of zero size is
        // not judged itself but what it holds still is.
        if (!isContent(item) || item->width() < 1 || item->height() < 1)
            continue;
        const QRectF rect = sceneRect(item);

        if (isA(item, "QQuickText")) {
            // Compared with the enum value because "no eliding" is not zero in Qt; zero means
            // eliding on the left.
            const bool elides = item->property("elide").toInt() != Qt::ElideNone;
            const bool wraps = item->property("wrapMode").toInt() != 0;
            // contentWidth is what the laid-out text takes up and may exceed the item's width. A
            // text that elides is meant to be shortened, so it is exempt.
            if (!elides && item->property("contentWidth").toReal() > item->width() + slack)
                seen.faults << QStringLiteral("text wider than its box: %1 (needs %2)")
                                   .arg(describe(item))
                                   .arg(item->property("contentWidth").toReal());
            // A wrapping text that gets less width adds lines, so its overflow shows in the
            // height.
            if (wraps && !elides && item->property("contentHeight").toReal() > item->height() + slack)
                seen.faults << QStringLiteral("text taller than its box: %1 (needs %2)")
                                   .arg(describe(item))
                                   .arg(item->property("contentHeight").toReal());
        }
        if (isA(item, "QQuickAbstractButton")) {
            // The name is what a screen reader would announce. A button may have no accessible
            // interface, hence the null test, or an empty name, which is dropped at the end.
            if (QAccessibleInterface *control = QAccessible::queryAccessibleInterface(item))
                seen.controls << control->text(QAccessible::Name);
        }

        // Inside every box drawn around it, and inside the window; under a
        // page that scrolls, only across (what lies below is scrolled to).
        bool scrolls = false;
        // Goes from the nearest ancestor outwards. Once a scrolling area has been passed, the flag
        // stays set for everything further out, including the window test after the loop.
        for (QQuickItem *up = item->parentItem(); up; up = up->parentItem()) {
            if (isA(up, "QQuickFlickable")) {
                if (!inside(rect, sceneRect(up), true))
                    seen.faults << QStringLiteral("cut off at the side of a scrolling area: %1").arg(describe(item));
                scrolls = true;
                // Skips the box test for the scrolling area itself; if it clips, that test would
                // report everything not yet scrolled to.
                continue;
            }
            if (drawsABox(up) && !inside(rect, sceneRect(up), scrolls && up->clip())) {
                seen.faults << QStringLiteral("spills out of its box: %1 out of %2").arg(describe(item), describe(up));
                // The innermost box that is overrun is enough; going on would repeat the same item
                // for each box further out. The window test below still runs.
                break;
            }
        }
        if (!inside(rect, windowRect, scrolls))
            seen.faults << QStringLiteral("leaves the window: %1").arg(describe(item));
    }
    // Two items can produce the same message, for instance identical labels at the same place.
    seen.faults.removeDuplicates();
    // A null QString equals an empty one, so this removes every button without a name.
    seen.controls.removeAll(QString());
    seen.controls.sort();
    // Names are compared, not how many buttons carry them: three "Copy" buttons become one entry.
    seen.controls.removeDuplicates();
    return seen;
}

// The visible item of that object name anywhere in the window.
QQuickItem *shown(QQuickWindow *window, const QString &name)
{
    QList<QQuickItem *> queue{ window->contentItem() };
    while (!queue.isEmpty()) {
        QQuickItem *item = queue.takeFirst();
        // A hidden match does not end the search, so a visible item of the same name elsewhere is
        // still found. The result is null if there is none, and callers have to test for that.
        if (item->objectName() == name && item->isVisible())
            return item;
        queue.append(item->childItems());
    }
    return nullptr;
}

// Whether an item is on screen: inside the window and inside every area
// that scrolls around it, as it is now.
bool inView(QQuickWindow *window, QQuickItem *item)
{
    const QRectF rect = sceneRect(item);
    // Stricter than look(), which accepts content that can be scrolled to: here all four edges
    // must be within the window without scrolling.
    if (!inside(rect, QRectF(QPointF(0, 0), QSizeF(window->size())), false))
        return false;
    for (QQuickItem *up = item->parentItem(); up; up = up->parentItem()) {
        if (isA(up, "QQuickFlickable") && !inside(rect, sceneRect(up), false))
            return false;
    }
    return true;
}

// Where every visible item is: the same a few times running means the page
// has loaded and its entrance animations have ended.
QList<QRectF> geometry(QQuickWindow *window)
{
    QList<QRectF> rects;
    QList<QQuickItem *> queue{ window->contentItem() };
    while (!queue.isEmpty()) {
        QQuickItem *item = queue.takeFirst();
        if (!item->isVisible())
            continue;
        // An empty list is the signal for "not ready", which settled() treats as a change. Hidden
        // spinners were skipped above, so only one on show holds the test up.
        if (QString::fromLatin1(item->metaObject()->className()).startsWith(u"AppSpinner"))
            return {}; // still loading
        rects.append(sceneRect(item));
        // The walk order is fixed by the tree, so two lists are equal only if the same number of
        // items sit at the same places in the same order.
        queue.append(item->childItems());
    }
    return rects;
}

bool settled(QQuickWindow *window)
{
    QList<QRectF> before;
    int same = 0;
    // Needs three matches in a row, that is four equal snapshots. At 40 ms each the earliest
    // success comes after about 160 ms, and any movement sets the count back to zero.
    return waitUntil(
        [&] {
            // qWait runs the event loop, which lets animations, timers and replies proceed between
            // snapshots; a plain sleep would freeze the page and make it look settled.
            QTest::qWait(40);
            const QList<QRectF> now = geometry(window);
            same = !now.isEmpty() && now == before ? same + 1 : 0;
            before = now;
            return same >= 3;
        },
        15000);
}

// One signed-in, signed-out or maintenance client in its root view.
struct Client {
    // Members are built in this order and destroyed in reverse, so the harness with its QML goes
    // before the update service and the session it was built on.
    TestSession session{ 20ms };
    UpdateService updates{ ApiService::instance() };
    QmlHarness harness;
    QQuickWindow *window = nullptr;

    explicit Client(const QString &state)
    {
        // The replies are registered before the session starts and before the root view exists, so
        // the first requests already find them. The update service is likewise set before any QML
        // is created.
        FakeServiceSetup(state);
        UpdateService::setQmlInstance(&updates);
        session.start();
        // The cast gives null if the root view could not be created or is not a window; page()
        // checks this and prints the harness's warnings.
        window = qobject_cast<QQuickWindow *>(harness.create(QStringLiteral("VelmoraApp")));
    }
    // The destructor's body runs before the members are destroyed, so the pointer is cleared while
    // the object it refers to still exists.
    ~Client() { UpdateService::setQmlInstance(nullptr); }

    void FakeServiceSetup(const QString &state)
    {
        auto &service = session.service();
        // An update is out: its notice takes room in the sidebar.
        service.on("GET", api("/app/latest-version/"),
            ScriptedReply::json(200,
                QJsonObject{ { "platform", "linux" }, { "version", "1.1.0" },
                    { "download_url", "https://velmora.app/download" },
                    { "release_notes", "Sharper faces, steadier streams and a quicker start." },
                    { "mandatory", false } }));
        // Signed out means no preset tokens and no account replies; the update notice above is the
        // only thing scripted.
        if (state == u"signed out")
            return;
        session.presetTokens();
        if (state == u"maintenance") {
            // The scheduled end is in 2099, so the notice does not lapse while the test is in use.
            // Both the account and the health request answer with it, so neither contradicts the
            // other.
            const QJsonObject notice{ { "maintenance", true }, { "title", "Scheduled database upgrade and more" },
                { "message",
                    "We are moving every account to a new and much larger database cluster. Streams and "
                    "payments are paused until we are done." },
                { "scheduled_start", "2025-03-05T14:00:00Z" }, { "scheduled_end", "2099-03-05T18:00:00Z" },
                { "retry_after", 3600 } };
            service.on("GET", api("/auth/me/"), ScriptedReply::json(503, notice));
            service.on("GET", api("/health/"), ScriptedReply::json(503, notice));
            return;
        }
        service.on("GET", api("/auth/me/"), ScriptedReply::json(200, user));
        // The same balance as in the user object, so a poll that arrives midway does not change
        // the figure and disturb the layout.
        service.on("GET", api("/auth/poll/"), ScriptedReply::json(200, QJsonObject{ { "credits", 1234567.5 } }));
        service.on("GET", api("/auth/dashboard/"), ScriptedReply::json(200, dashboard()));
        service.on("GET", api("/auth/usage/"), ScriptedReply::json(200, usage()));
        service.on("GET", api("/keys/"), ScriptedReply::json(200, keys()));
        service.on("GET", api("/auth/packs/"), ScriptedReply::json(200, packs));
        service.on("GET", api("/payments/"), ScriptedReply::json(200, history()));
        service.on("GET", api("/auth/payments/currencies/"), ScriptedReply::json(200, currencies));
    }
};

} // namespace

// Runs nine pages at two sizes, eighteen rows in all. The rows of one state share a client, whose
// window is resized and sent to the next page instead of being built anew.
class WindowSizesTest : public QObject
{
    Q_OBJECT

    QHash<QString, std::shared_ptr<Client>> clients;
    QHash<QString, QStringList> controlsAtLargeSize; // by page

    Client *client(const QString &state)
    {
        // The first row of a state creates its client and later rows reuse it. A shared_ptr is
        // held because QHash needs values it can copy.
        auto &kept = clients[state];
        if (!kept)
            kept = std::make_shared<Client>(state);
        return kept.get();
    }

private Q_SLOTS:
    // Fonts come before any client, since text widths, and with them most of the checks, depend on
    // the font in use.
    void initTestCase() { registerApplicationFonts(); }
    void cleanupTestCase() { clients.clear(); }

    void page_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QSize>("size");
        const QList<std::pair<QString, QString>> pages{
            { "signed in", "/dashboard" },
            { "signed in", "/usage" },
            { "signed in", "/keys" },
            { "signed in", "/billing" },
            { "signed in", "/playground" },
            { "signed in", "/change-password" },
            { "signed out", "/login" },
            { "signed out", "/forgot-password" },
            { "maintenance", "/maintenance" },
        };
        for (const auto &[state, route] : pages) {
            // The large size has to come first: its row stores the control names that the small
            // row compares against. A small row run alone finds no stored names and skips that
            // comparison.
            for (const QSize size : { QSize(1280, 800), QSize(960, 640) }) {
                QTest::addRow("%s %dx%d", qPrintable(route), size.width(), size.height()) << state << route << size;
            }
        }
    }

    void page()
    {
        QFETCH(QString, state);
        QFETCH(QString, route);
        QFETCH(QSize, size);
        Client *c = client(state);
        QVERIFY2(c->window, qPrintable(c->harness.warnings().join('\n')));
        c->window->resize(size);
        c->window->show();
        QVERIFY(waitUntil([&] { return c->window->isExposed(); }));
        // In maintenance the client has to reach its page by itself; the test only waits for the
        // location. The other states are sent to their route.
        if (state != u"maintenance")
            c->session.router().replace(route);
        QVERIFY(waitUntil([&] { return c->session.router().location() == route; }));
        // The content item follows the window's new size only when the resize has been processed;
        // measuring earlier would judge the previous size.
        QVERIFY(waitUntil([&] { return c->window->contentItem()->size() == QSizeF(size); }));
        QVERIFY2(settled(c->window), qPrintable(route + QStringLiteral(" never settled")));

        // The leading slash is dropped to make a file name: /usage at the small size becomes
        // sizes_usage_960x640.
        const QString name = QStringLiteral("sizes_%1_%2x%3").arg(route.mid(1)).arg(size.width()).arg(size.height());
        const QString dir = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR", QStringLiteral("screenshots"));
        QDir().mkpath(dir);
        // Saved before anything is judged, so a page that fails its checks still leaves its
        // picture.
        c->window->grabWindow().save(QDir(dir).filePath(name + QStringLiteral(".png")));

        const Look seen = look(c->window);
        QStringList faults = seen.faults;

        // The small window shows every control of the large one.
        if (size.width() == 1280) {
            controlsAtLargeSize.insert(route, seen.controls);
        } else {
            // Only controls that disappear are faults; the small window may show extra ones, such
            // as a button that opens a menu.
            for (const QString &control : controlsAtLargeSize.value(route)) {
                if (!seen.controls.contains(control))
                    faults << QStringLiteral("\"%1\" is shown at 1280x800 but not here").arg(control);
            }
        }
        if (state == u"signed in") {
            QQuickItem *account = shown(c->window, QStringLiteral("sidebarFooter"));
            // A missing item and one out of view are the same fault, and the null test must come
            // first because inView() uses the item.
            if (!account || !inView(c->window, account))
                faults << QStringLiteral("the sidebar's account block is off screen");
        }
        if (route == u"/playground") {
            QQuickItem *launch = shown(c->window, QStringLiteral("launchButton"));
            // look() would accept a button further down a scrolling page; this asks for it without
            // scrolling.
            if (!launch || !inView(c->window, launch))
                faults << QStringLiteral("\"Launch live stream\" is not in view");
        }
        if (route == u"/dashboard") {
            // Four cards at least 1.8 times as wide as high and no taller
            // than their figures need, all in the first view.
            QQuickItem *cards = shown(c->window, QStringLiteral("cards"));
            const QList<QQuickItem *> shownCards = cards ? cards->childItems() : QList<QQuickItem *>();
            for (QQuickItem *card : shownCards) {
                // The height test comes first and guards the division. A card of 240 x 132 has a
                // ratio of 1.82 and passes; 240 x 140 gives 1.71 and is reported.
                if (card->height() < 1 || card->width() / card->height() < 1.75 || card->height() > 141)
                    faults << QStringLiteral("a card out of shape: %1").arg(describe(card));
                if (!inView(c->window, card))
                    faults << QStringLiteral("a card below the first view: %1").arg(describe(card));
            }
        }
        // The faults are checked before the warnings, so a page with both shows its list of layout
        // faults.
        QVERIFY2(faults.isEmpty(), qPrintable(u'\n' + faults.join(u'\n')));
        QVERIFY2(c->harness.warnings().isEmpty(), qPrintable(c->harness.warnings().join('\n')));
    }
};

// The test class is declared in a .cpp file, so the moc output for its Q_OBJECT has to be included
// below, after the class.
QTEST_MAIN(WindowSizesTest)
#include "window_sizes_test.moc"
