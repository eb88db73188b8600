// The billing page offscreen against a scripted service, driven through its
// view: the loaded page at two widths, the currency chips, the calculator,
// buying a pack (instructions, copy, proof dialog, banner), the success
// dialog, the history's upload chip and the snack bar. Renders each look to
// PNG; any QML warning fails.
#include "fixtures/test_session.h"
#include "fixtures/test_support.h"
#include "screens/billing/billing_screen.h"
#include "screens/billing/credit_calculator.h"
#include "services/api_service.h"
#include "services/payment_watcher.h"
#include "theme/fonts.h"
#include "widgets/snack_queue.h"

#include <QClipboard>
#include <QColor>
#include <QGuiApplication>
#include <QJsonArray>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

using namespace velmora;
using velmora::test::click;
using velmora::test::QmlHarness;
using velmora::test::ScriptedReply;
using velmora::test::TestSession;
using velmora::test::waitUntil;

namespace {

// Replies are scripted and requests looked up by these paths. A test that scripts one of them
// again replaces the reply set in init, so the strings must be the same.
const QString mePath = TestSession::apiPath(QStringLiteral("/auth/me/"));
const QString packsPath = TestSession::apiPath(QStringLiteral("/auth/packs/"));
const QString historyPath = TestSession::apiPath(QStringLiteral("/payments/"));
const QString currenciesPath = TestSession::apiPath(QStringLiteral("/auth/payments/currencies/"));
const QString createPath = TestSession::apiPath(QStringLiteral("/auth/payments/create/"));

// The last price is a number while the others are strings; loadedPageAtTwoWidths expects both
// forms to be shown alike. The calculator's rates come from the starter pack, so changing its
// price, credits or minutes changes the figures in calculatorFollowsTyping.
const QJsonArray packs{
    QJsonObject{ { "id", "starter" }, { "label", "Starter" }, { "credits", 1200 }, { "price_usd", "9.99" },
        { "popular", false }, { "description", "Ten minutes to try live face swap." }, { "streaming_minutes", 10 } },
    QJsonObject{ { "id", "creator" }, { "label", "Creator" }, { "credits", 4200 }, { "price_usd", "29.99" },
        { "popular", true }, { "description", "Thirty-five minutes for regular streams." },
        { "streaming_minutes", 35 } },
    QJsonObject{ { "id", "pro" }, { "label", "Pro" }, { "credits", 9000 }, { "price_usd", "59.99" },
        { "popular", false },
        { "description", "Seventy-five minutes for long sessions, with a description long enough to be cut." },
        { "streaming_minutes", 75 } },
    QJsonObject{ { "id", "studio" }, { "label", "Studio" }, { "credits", 24000 }, { "price_usd", 149.99 },
        { "popular", false }, { "description", "Two hundred minutes for studios and teams." },
        { "streaming_minutes", 200 } },
};

// Builds a history entry without wallet fields. That is why historyRows adds an address and a
// network to the row it wants to reopen.
QJsonObject row(const QString &id, const QString &status, const QString &pack, const QString &amount, int credits)
{
    return QJsonObject{ { "payment_id", id }, { "pack_label", pack }, { "amount_usd", amount },
        { "credits_to_add", credits }, { "currency", "usdttrc20" }, { "status", status },
        { "created_at", "2025-03-01T10:00:00Z" } };
}

// The order counts: historyRows reads index 1 as confirmed and 2 and 3 as failed and expired, and
// it replaces index 0, the waiting one.
const QJsonObject history{ { "results",
                               QJsonArray{ row("pay_w", "waiting", "Creator", "29.99", 4200),
                                   row("pay_c", "confirmed", "Starter", "9.99", 1200),
                                   row("pay_f", "failed", "Pro", "59.99", 9000),
                                   row("pay_e", "expired", "Starter", "9.99", 1200) } },
    { "total_pages", 3 } };

// The order counts here too: the chip at index 2 is Bitcoin, and the tests that choose no chip
// expect the first currency.
const QJsonObject currencies{ { "crypto",
    QJsonArray{ QJsonObject{ { "id", "usdttrc20" }, { "label", "USDT (TRC20)" } },
        QJsonObject{ { "id", "usdterc20" }, { "label", "USDT (ERC20)" } },
        QJsonObject{ { "id", "btc" }, { "label", "Bitcoin" } },
        QJsonObject{ { "id", "eth" }, { "label", "Ethereum" } } } } };

// Every visible item of that name in the window's visual tree (the page and
// the overlay with its dialogs), in tree order.
void collect(QQuickItem *item, const QString &objectName, QList<QQuickItem *> *found)
{
    for (QQuickItem *child : item->childItems()) {
        // Leaving out an invisible item also leaves out everything below it, so content of a
        // closed dialog is not found.
        if (!child->isVisible())
            continue;
        if (child->objectName() == objectName)
            found->append(child);
        // The search goes on below a match, so an item nested in another of the same name is
        // listed as well, after its parent.
        collect(child, objectName, found);
    }
}

// The pointers belong to the QML scene. A reload or a new layout may replace the items, so look
// them up again after one instead of keeping the list.
QList<QQuickItem *> allShown(QQuickWindow *window, const QString &objectName)
{
    QList<QQuickItem *> found;
    collect(window->contentItem(), objectName, &found);
    return found;
}

// Gives the first match in tree order, or null; callers that use the result directly rely on the
// item being shown.
QQuickItem *shown(QQuickWindow *window, const QString &objectName)
{
    const QList<QQuickItem *> found = allShown(window, objectName);
    return found.isEmpty() ? nullptr : found.first();
}

// The placeholder turns a missing item into a readable comparison failure where a null pointer
// would crash the test.
QString textOf(QQuickWindow *window, const QString &objectName)
{
    QQuickItem *item = shown(window, objectName);
    return item ? item->property("text").toString() : QStringLiteral("<not shown>");
}

// The value text shown in an InfoRow of the instructions.
QString rowValue(QQuickWindow *window, const QString &objectName)
{
    QQuickItem *row = shown(window, objectName);
    if (!row)
        return QStringLiteral("<not shown>");
    // Takes the second item among all descendants, counting on the label being created first and
    // the value second. An item added ahead of the value in the row would change what is read
    // here. With fewer than two items the result is an empty string.
    const auto texts = row->findChildren<QQuickItem *>();
    return texts.size() >= 2 ? texts.at(1)->property("text").toString() : QString();
}

// Searches the object tree, since a popup is not part of the visual tree. A popup that is missing,
// closed or still in a transition counts as not shown, so waiting for the negation ends as soon as
// closing begins.
bool popupShown(QObject *root, const char *objectName)
{
    QObject *popup = root->findChild<QObject *>(QLatin1String(objectName));
    return popup && popup->property("opened").toBool();
}

QStringList pageWarnings(const QmlHarness &harness)
{
    return harness.warnings();
}

// Scrolls the page until the item (on the page, not in a dialog) is in view,
// then clicks it.
void clickOnPage(QQuickWindow *window, QQuickItem *item)
{
    // A failed check leaves this helper without clicking; by default the calling test still
    // continues, already marked as failed.
    QVERIFY(item);
    QQuickItem *scroller = shown(window, QStringLiteral("billingScroller"));
    QVERIFY(scroller);
    // Relative to the flickable's content item the position does not depend on how far the page is
    // scrolled at the moment.
    auto *content = scroller->property("contentItem").value<QQuickItem *>();
    const qreal top = item->mapToItem(content, QPointF(0, 0)).y();
    // Never below zero, because std::clamp requires its upper bound to be at least its lower one;
    // a page shorter than the view then stays at 0.
    const qreal end = std::max(0.0, scroller->property("contentHeight").toReal() - scroller->height());
    // Puts the item a third of the way down the view where it can. With 2000 of content and a
    // height of 900 the end is 1100: an item at 800 gives 500, one at 100 is held at 0 and one at
    // 1900 at 1100.
    scroller->setProperty("contentY", std::clamp(top - scroller->height() / 3, 0.0, end));
    click(window, item);
}

// Waits for the page's scroller to be laid out after a load: the content is
// there, and the next frame has sized the page around it.
bool loaded(BillingScreenState *state, QQuickWindow *window)
{
    // The state must not be null. Both conditions are needed: loading may have ended before the
    // grid is visible.
    if (!waitUntil([&] { return !state->loading() && shown(window, QStringLiteral("packGrid")); }))
        return false;
    // The spy has to exist before the frame is requested, or a quick swap could be missed. The
    // wait gives up after its default timeout and returns false, which fails the caller's QVERIFY.
    QSignalSpy frame(window, &QQuickWindow::frameSwapped);
    window->update();
    return frame.wait();
}

} // namespace

// Each test gets a fresh scripted service, session and watcher from init, then creates the page
// itself. Replies that the first load needs are replaced before the page is shown; replies to
// status checks can be replaced while it runs, and the watcher picks them up at its next check.
// Most interaction goes through real clicks and keys, and the results are read back from the
// visible items and from the page's state objects.
class BillingViewTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestSession> session;
    // Has to go before the session, whose auth object it is given; the declaration order and
    // cleanup both see to that.
    std::unique_ptr<PaymentWatcher> watcher;

private Q_SLOTS:
    // Done once for all tests, before any of them draws text or icons.
    void initTestCase() { registerApplicationFonts(); }

    void init()
    {
        session = std::make_unique<TestSession>(std::chrono::minutes(1));
        session->presetTokens();
        // The balance behind the expected times: the page counts 120 credits as a minute, the rate
        // of the starter pack, so 5000 credits are 2500 seconds, or 41m 40s.
        session->service().on("GET", mePath,
            ScriptedReply::json(200, QJsonObject{ { "id", 1 }, { "email", "ann@example.com" }, { "credits", 5000 } }));
        session->service().on("GET", packsPath, ScriptedReply::json(200, packs));
        session->service().on("GET", historyPath, ScriptedReply::json(200, history));
        session->service().on("GET", currenciesPath, ScriptedReply::json(200, currencies));
        // The session's watcher, as the entry point makes it; it checks nothing
        // unless a test shortens its interval.
        watcher = std::make_unique<PaymentWatcher>(ApiService::instance(), &session->auth());
        watcher->setFirstInterval(60 * 60 * 1000);
        // Set before any test creates its page, so that the page's state finds this watcher;
        // buyCopyProofAndConfirm checks that it did.
        PaymentWatcher::setQmlInstance(watcher.get());
        session->start();
        // The queue outlives each test, so a message left by one would show in the next.
        SnackQueue::instance()->clear();
    }
    void cleanup()
    {
        // Same order as destruction would have: first the watcher, then the session it depends on.
        watcher.reset();
        session.reset();
        SnackQueue::instance()->clear();
    }

    void iconNamesDrawSingleGlyphs()
    {
        QmlHarness harness;
        for (const char *name : { "timer", "toll", "token", "receipt_long", "upload", "schedule", "warning_amber",
                 "info_outline", "calculate", "attach_money", "chevron_left", "chevron_right", "check_circle",
                 "content_copy", "check" }) {
            // A name the icon font does not know would be drawn as a word, much wider than one
            // glyph. At size 20 a width of up to 24 leaves room for a single glyph but not for the
            // letters of a name.
            QObject *icon = harness.create(QStringLiteral("AppIcon"), { { "name", name }, { "size", 20 } });
            QVERIFY(icon);
            // The icon's name is the failure message, so the loop tells which one is wrong.
            QVERIFY2(icon->property("implicitWidth").toReal() <= 24.0, name);
        }
        QVERIFY(harness.warnings().isEmpty());
    }

    void loadedPageAtTwoWidths()
    {
        // The first load shows only the spinner.
        session->service().on("GET", packsPath, ScriptedReply::json(200, packs).after(400));
        QmlHarness harness;
        QQuickItem *root = harness.show(QStringLiteral("BillingScreen"));
        QVERIFY2(root, qPrintable(pageWarnings(harness).join('\n')));
        QQuickWindow *window = harness.window();
        auto *state = root->findChild<BillingScreenState *>();
        QVERIFY(state);
        // Checked without waiting: the page has to be in its loading state by the time it is
        // shown.
        QVERIFY(shown(window, QStringLiteral("loadingSpinner")));
        QVERIFY(!shown(window, QStringLiteral("packGrid")));
        harness.screenshot(QStringLiteral("billing_loading"));
        QVERIFY(loaded(state, window));

        // 5000 credits at 120 a minute.
        QCOMPARE(textOf(window, QStringLiteral("balanceText")), QStringLiteral("41m 40s"));
        // The waiting payment in the history does not raise the banner by itself; in
        // buyCopyProofAndConfirm a purchase does.
        QVERIFY(!shown(window, QStringLiteral("pendingBanner")));
        QCOMPARE(allShown(window, QStringLiteral("currencyChip")).size(), 4);
        QCOMPARE(allShown(window, QStringLiteral("packCard")).size(), 4);
        // The number of columns follows from the laid-out width, so it is waited for.
        QVERIFY(waitUntil([&] { return shown(window, QStringLiteral("packGrid"))->property("columnCount") == 4; }));
        const QQuickItem *card = allShown(window, QStringLiteral("packCard")).first();
        // Cards keep a width to height ratio of 0.72 within 0.01: one 216 wide is about 300 high.
        QVERIFY(qAbs(card->width() / card->height() - 0.72) < 0.01);
        QCOMPARE(allShown(window, QStringLiteral("popularBadge")).size(), 1);
        QStringList prices;
        for (QQuickItem *button : allShown(window, QStringLiteral("priceButton")))
            prices.append(button->property("text").toString());
        // The extra parentheses keep the commas of the list from being read as separate macro
        // arguments. The last price comes from a JSON number, the others from strings.
        QCOMPARE(prices, (QStringList{ "$9.99", "$29.99", "$59.99", "$149.99" }));
        QCOMPARE(allShown(window, QStringLiteral("paymentRow")).size(), 4);
        // Only the waiting payment offers an upload.
        QCOMPARE(allShown(window, QStringLiteral("uploadProofChip")).size(), 1);
        // The currency by its name, not its id.
        QCOMPARE(textOf(window, QStringLiteral("paymentDetail")), QStringLiteral("Crypto · USDT (TRC20) · 1 Mar 2025"));
        // The total comes from total_pages in the reply. On the first page the way back has to be
        // disabled and the way forward enabled.
        QCOMPARE(textOf(window, QStringLiteral("pageLabel")), QStringLiteral("Page 1 of 3"));
        QVERIFY(!shown(window, QStringLiteral("previousPageButton"))->isEnabled());
        QVERIFY(shown(window, QStringLiteral("nextPageButton"))->isEnabled());
        harness.screenshot(QStringLiteral("billing_loaded"));

        // Scrolled to the history and the pager.
        QQuickItem *scroller = shown(window, QStringLiteral("billingScroller"));
        scroller->setProperty("contentY", scroller->property("contentHeight").toReal() - scroller->height());
        harness.screenshot(QStringLiteral("billing_history"));
        // Back to the top, so the narrower screenshots start from the same place as the first.
        scroller->setProperty("contentY", 0);

        // Narrower: two pack columns; the calculator's cards side by side down
        // to 560 wide, then stacked.
        window->resize(760, 900);
        // The page lays itself out by its own size, so the root is resized together with the
        // window to keep layout and screenshot in step.
        root->setSize(QSizeF(760, 900));
        QVERIFY(waitUntil([&] { return shown(window, QStringLiteral("packGrid"))->property("columnCount") == 2; }));
        // At 760 the packs have already gone down to two columns while the calculator still has
        // three: the two layouts change at different widths.
        QCOMPARE(shown(window, QStringLiteral("calcFields"))->property("columns").toInt(), 3);
        harness.screenshot(QStringLiteral("billing_narrow"));
        window->resize(600, 900);
        root->setSize(QSizeF(600, 900));
        // A window 600 wide already stacks the cards, so the limit of 560 is not measured on the
        // window itself.
        QVERIFY(waitUntil([&] { return shown(window, QStringLiteral("calcFields"))->property("columns") == 1; }));
        harness.screenshot(QStringLiteral("billing_narrowest"));

        // Checked at the end, so warnings from each of the layouts above count.
        QVERIFY2(pageWarnings(harness).isEmpty(), qPrintable(pageWarnings(harness).join('\n')));
    }

    void emptyPageAndCurrenciesStillLoading()
    {
        // These three replies replace the ones from init and have to be in place before the page
        // is created and loads.
        session->service().on("GET", packsPath, ScriptedReply::json(200, QJsonArray()));
        // A bare array instead of an object with results: the page has to take it as an empty
        // history.
        session->service().on("GET", historyPath, ScriptedReply::json(200, QJsonArray()));
        // Failing currencies must not hold up the page: loaded() still has to succeed, and the
        // place of the selector shows its loading state instead.
        session->service().on("GET", currenciesPath, ScriptedReply::json(404, QJsonObject()));
        QmlHarness harness;
        QQuickItem *root = harness.show(QStringLiteral("BillingScreen"));
        QVERIFY2(root, qPrintable(pageWarnings(harness).join('\n')));
        QQuickWindow *window = harness.window();
        auto *state = root->findChild<BillingScreenState *>();
        QVERIFY(loaded(state, window));
        QVERIFY(shown(window, QStringLiteral("historyEmpty")));
        QVERIFY(!shown(window, QStringLiteral("historyCard")));
        QVERIFY(shown(window, QStringLiteral("currenciesLoading")));
        QVERIFY(!shown(window, QStringLiteral("currencySelector")));
        // With no payments there is nothing to page through, so the pager is gone along with the
        // history card.
        QVERIFY(!shown(window, QStringLiteral("pager")));
        harness.screenshot(QStringLiteral("billing_empty"));
        QVERIFY2(pageWarnings(harness).isEmpty(), qPrintable(pageWarnings(harness).join('\n')));
    }

    // Tab onto a control below the fold scrolls the page to it, and back up.
    void keyboardFocusIsScrolledIntoView()
    {
        QmlHarness harness;
        // At a height of 500 the pack buttons lie below the fold, which the test needs in order to
        // see any scrolling.
        QQuickItem *root = harness.show(QStringLiteral("BillingScreen"), {}, QSize(1280, 500));
        QVERIFY2(root, qPrintable(pageWarnings(harness).join('\n')));
        QQuickWindow *window = harness.window();
        window->requestActivate();
        // An item gets active focus only in the active window, so the focus steps below would have
        // no effect without this.
        QVERIFY(QTest::qWaitForWindowActive(window));
        QVERIFY(loaded(root->findChild<BillingScreenState *>(), window));
        QQuickItem *scroller = shown(window, QStringLiteral("billingScroller"));
        // An item is in view when its whole height is. In a 500 high view one from 480 to 520 is
        // not, though half of it can be seen.
        const auto inView = [&](QQuickItem *item) {
            const QRectF rect = item->mapRectToItem(scroller, item->boundingRect());
            return rect.top() >= 0 && rect.bottom() <= scroller->height();
        };
        QQuickItem *lastPack = allShown(window, QStringLiteral("priceButton")).last();
        // Makes sure the button starts outside the view; otherwise the check after the focus
        // change would prove nothing.
        QVERIFY(!inView(lastPack));
        // Gives the focus directly, with the reason a Tab press would carry, so the test need not
        // step through each control before it.
        lastPack->forceActiveFocus(Qt::TabFocusReason);
        // There is no wait in between: the page has to scroll as part of the focus change, not in
        // an animation that ends later.
        QVERIFY(inView(lastPack));
        // The input's name is used in more than one calculator card, so it is looked up inside the
        // dollars card.
        QQuickItem *dollars
            = shown(window, QStringLiteral("dollarsCard"))->findChild<QQuickItem *>(QStringLiteral("calcInput"));
        // From the very bottom the input is above the view, which covers scrolling in the other
        // direction.
        scroller->setProperty("contentY", scroller->property("contentHeight").toReal() - scroller->height());
        QVERIFY(!inView(dollars));
        dollars->forceActiveFocus(Qt::BacktabFocusReason);
        QVERIFY(inView(dollars));
    }

    void calculatorFollowsTyping()
    {
        QmlHarness harness;
        QQuickItem *root = harness.show(QStringLiteral("BillingScreen"));
        QVERIFY2(root, qPrintable(pageWarnings(harness).join('\n')));
        QQuickWindow *window = harness.window();
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QVERIFY(loaded(root->findChild<BillingScreenState *>(), window));
        auto *calc = root->findChild<CreditCalculatorState *>();
        QVERIFY(calc);
        // The cheapest pack sets the rates: 1200 credits for $9.99, 10 minutes;
        // the strip shows the figure the inputs are worked out with.
        QCOMPARE(calc->dollarRate(), QStringLiteral("= 120.12 credits"));
        QCOMPARE(calc->minuteRate(), QStringLiteral("= $1.00"));
        // ...and the inputs start from $10 at those rates, not the defaults.
        QCOMPARE(calc->dollarsText(), QStringLiteral("10"));
        QCOMPARE(calc->creditsText(), QStringLiteral("1201"));
        QCOMPARE(calc->minutesText(), QStringLiteral("10.0"));

        QQuickItem *credits = shown(window, QStringLiteral("creditsCard"));
        QQuickItem *dollars = shown(window, QStringLiteral("dollarsCard"));
        QVERIFY(credits && dollars);
        // The wider border of 1.5 marks the card whose amount the others are worked out from. At
        // the start that is the dollars card.
        QCOMPARE(dollars->property("border").value<QObject *>()->property("width").toReal(), 1.5);
        // The click lands on the card, and the card has to hand the focus to its input.
        click(window, credits);
        QQuickItem *input = credits->findChild<QQuickItem *>(QStringLiteral("calcInput"));
        QVERIFY(input->hasActiveFocus());
        // With everything selected the first accepted key replaces the old text instead of adding
        // to it.
        QTest::keySequence(window, QKeySequence::SelectAll);
        // Letters, a second point and a minus inside never get in.
        for (const QChar c : QStringLiteral("1x,2.0.0-e"))
            QTest::keyClick(window, c.toLatin1());
        QCOMPARE(input->property("text").toString(), QStringLiteral("1,2.00"));
        QTest::keySequence(window, QKeySequence::SelectAll);
        for (const QChar c : QStringLiteral("1,200"))
            QTest::keyClick(window, c.toLatin1());
        // The edited field becomes the source and the others follow it. The comma is read as a
        // thousands separator: 1200 credits at 120.12 a dollar are $9.99 and 10.0 minutes. The
        // typed text keeps its comma and is not reformatted under the cursor.
        QCOMPARE(calc->lastEdited(), CreditCalculatorState::Credits);
        QCOMPARE(dollars->findChild<QQuickItem *>(QStringLiteral("calcInput"))->property("text").toString(),
            QStringLiteral("9.99"));
        QCOMPARE(input->property("text").toString(), QStringLiteral("1,200"));
        QCOMPARE(calc->minutesText(), QStringLiteral("10.0"));
        // The highlight moves from one card to the other in a transition, so both widths are
        // waited for together.
        QVERIFY(waitUntil([&] {
            return credits->property("border").value<QObject *>()->property("width").toReal() == 1.5
                && dollars->property("border").value<QObject *>()->property("width").toReal() == 1.0;
        }));
        QTest::qWait(250); // the highlight's 160 ms transition
        harness.screenshot(QStringLiteral("billing_calculator_credits"));

        // A negative amount is refused with a note; an absurd one capped.
        QVERIFY(!shown(window, QStringLiteral("calcNote")));
        QTest::keySequence(window, QKeySequence::SelectAll);
        // A minus is accepted as the first character, unlike the one typed inside the number
        // above; that is how a negative amount can reach the calculator at all.
        QTest::keyClick(window, '-');
        QTest::keyClick(window, '5');
        QCOMPARE(textOf(window, QStringLiteral("calcNote")), CreditCalculatorState::negativeNote);
        // The other amounts are emptied, so no figure from the earlier input stays beside the
        // note.
        QCOMPARE(calc->dollarsText(), QString());
        QTest::qWait(250);
        harness.screenshot(QStringLiteral("billing_calculator_negative"));
        QTest::keySequence(window, QKeySequence::SelectAll);
        for (const QChar c : QStringLiteral("999999999"))
            QTest::keyClick(window, c.toLatin1());
        QCOMPARE(textOf(window, QStringLiteral("calcNote")), CreditCalculatorState::cappedNote);
        // 999999999 credits would cost about 8.3 million dollars, so the amount is held at one
        // million.
        QCOMPARE(calc->dollarsText(), QStringLiteral("1000000.00"));
        // Here the edited field is rewritten too: it must show the capped credits that belong to
        // the capped dollars, not the number typed.
        QCOMPARE(input->property("text").toString(), calc->creditsText());
        QVERIFY2(pageWarnings(harness).isEmpty(), qPrintable(pageWarnings(harness).join('\n')));
    }

    void buyCopyProofAndConfirm()
    {
        const QString statusPath = TestSession::apiPath(QStringLiteral("/auth/pay_new/status/"));
        session->service().on("POST", createPath,
            ScriptedReply::json(201,
                QJsonObject{ { "payment_id", "pay_new" }, { "amount_usd", "29.99" }, { "currency", "btc" },
                    { "credits", 4200 }, { "wallet_address", "bc1qexampleaddressforthetestsonly0000000" },
                    { "wallet_label", "BTC address" }, { "wallet_network", "Bitcoin" } }));
        // The payment stays waiting until the reply is replaced near the end, so every step in
        // between runs with an open payment.
        session->service().on(
            "GET", statusPath, ScriptedReply::json(200, QJsonObject{ { "status", "waiting" }, { "credits", 4200 } }));

        QmlHarness harness;
        QQuickItem *root = harness.show(QStringLiteral("BillingScreen"));
        QVERIFY2(root, qPrintable(pageWarnings(harness).join('\n')));
        QQuickWindow *window = harness.window();
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        auto *state = root->findChild<BillingScreenState *>();
        QVERIFY(loaded(state, window));
        // The page must use the watcher made in init, or shortening its interval on the next line
        // would not affect this payment.
        QCOMPARE(state->watcher(), watcher.get());
        watcher->setFirstInterval(100);

        // Choose Bitcoin, then buy the popular pack.
        clickOnPage(window, allShown(window, QStringLiteral("currencyChip")).at(2));
        QCOMPARE(state->currencyId(), QStringLiteral("btc"));
        QTest::qWait(200); // the chip's 140 ms transition
        // Index 1 is the creator pack, whose id the request body must carry.
        clickOnPage(window, allShown(window, QStringLiteral("priceButton")).at(1));
        QVERIFY(waitUntil([&] { return popupShown(root, "instructionsDialog"); }));
        // Compared byte for byte, so the order of the keys and the absence of spaces count as
        // well.
        QCOMPARE(session->service().requestsTo(createPath).first().body,
            QByteArray(R"({"pack_id":"creator","currency":"btc"})"));
        // The banner belongs to the page and is already there behind the open dialog.
        QVERIFY(shown(window, QStringLiteral("pendingBanner")));
        // These rows repeat the create reply: the amount with its currency sign, the network, the
        // plain number of credits and the id with a # in front.
        QCOMPARE(rowValue(window, QStringLiteral("amountRow")), QStringLiteral("$29.99 USD"));
        QCOMPARE(rowValue(window, QStringLiteral("networkRow")), QStringLiteral("Bitcoin"));
        QCOMPARE(rowValue(window, QStringLiteral("creditsRow")), QStringLiteral("4200 credits"));
        QCOMPARE(rowValue(window, QStringLiteral("paymentIdRow")), QStringLiteral("#pay_new"));
        QCOMPARE(textOf(window, QStringLiteral("walletLabel")), QStringLiteral("BTC address"));
        QVERIFY(!shown(window, QStringLiteral("addressMissing")));

        // Copy: the address on the clipboard, a check mark, then the copy icon again.
        root->findChild<QObject *>(QStringLiteral("instructionsDialog"))->setProperty("copyResetDelay", 600);
        QTest::qWait(200);
        harness.screenshot(QStringLiteral("billing_instructions"));
        click(window, shown(window, QStringLiteral("copyAddressButton")));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("bc1qexampleaddressforthetestsonly0000000"));
        // The two icons are told apart by opacity: a value of 1.0 means that the fade to this icon
        // has finished.
        QVERIFY(waitUntil([&] { return shown(window, QStringLiteral("copiedIcon"))->opacity() == 1.0; }));
        harness.screenshot(QStringLiteral("billing_instructions_copied"));
        QVERIFY(waitUntil([&] { return shown(window, QStringLiteral("copyIcon"))->opacity() == 1.0; }));

        // The payment is followed while its instructions are open.
        QVERIFY(waitUntil([&] { return session->service().count(statusPath) >= 1; }));
        // A waiting answer must leave the dialog as it is.
        QVERIFY(popupShown(root, "instructionsDialog"));

        // "Submit Payment Proof": the proof dialog for this payment.
        click(window, shown(window, QStringLiteral("submitProofButton")));
        QVERIFY(waitUntil([&] { return !popupShown(root, "instructionsDialog"); }));
        QObject *proofDialog = nullptr;
        // The class name of a QML type carries a generated suffix, so only its beginning is
        // compared. The loop looks at direct children of the page and keeps the last match.
        for (QObject *child : root->children()) {
            if (QString::fromLatin1(child->metaObject()->className()).startsWith(QLatin1String("PaymentProofDialog")))
                proofDialog = child;
        }
        QVERIFY(proofDialog);
        QVERIFY(waitUntil([&] { return proofDialog->property("opened").toBool(); }));
        // The id has to be handed over from the instructions, since the dialog serves whichever
        // payment it is opened for.
        QCOMPARE(proofDialog->property("paymentId").toString(), QStringLiteral("pay_new"));
        QMetaObject::invokeMethod(proofDialog, "close");
        // The next step opens the same dialog again, so this wait makes sure that the opened state
        // seen there is a new one.
        QVERIFY(waitUntil([&] { return !proofDialog->property("opened").toBool(); }));
        shown(window, QStringLiteral("billingScroller"))->setProperty("contentY", 0);
        QVERIFY(shown(window, QStringLiteral("pendingBanner")));
        harness.screenshot(QStringLiteral("billing_pending_banner"));

        // The banner's "Upload Proof" and the history row's chip open it too.
        clickOnPage(window, shown(window, QStringLiteral("bannerUploadButton")));
        QVERIFY(waitUntil([&] { return proofDialog->property("opened").toBool(); }));
        QCOMPARE(proofDialog->property("paymentId").toString(), QStringLiteral("pay_new"));
        QMetaObject::invokeMethod(proofDialog, "close");
        QVERIFY(waitUntil([&] { return !proofDialog->property("opened").toBool(); }));
        // From the history it is the row's own payment: pay_w is the waiting entry of the scripted
        // list, not the one just bought.
        clickOnPage(window, shown(window, QStringLiteral("uploadProofChip")));
        QVERIFY(waitUntil([&] { return proofDialog->property("opened").toBool(); }));
        QCOMPARE(proofDialog->property("paymentId").toString(), QStringLiteral("pay_w"));
        QMetaObject::invokeMethod(proofDialog, "close");
        QVERIFY(waitUntil([&] { return !proofDialog->property("opened").toBool(); }));
        shown(window, QStringLiteral("billingScroller"))->setProperty("contentY", 0);

        // Confirmed: the balance everywhere, the success dialog, a reload.
        session->service().on("GET", statusPath,
            ScriptedReply::json(
                200, QJsonObject{ { "status", "confirmed" }, { "credits", 42 }, { "credits_balance", 987.6 } }));
        QVERIFY(waitUntil([&] { return popupShown(root, "successDialog"); }));
        QCOMPARE(textOf(window, QStringLiteral("creditsAddedLine")), QStringLiteral("+42 credits added"));
        // 987.6 credits at 120 a minute are 493.8 seconds: the time drops the fraction to 8m 13s,
        // while the credits are rounded up to 988.
        QCOMPARE(textOf(window, QStringLiteral("balanceLine")), QStringLiteral("Balance: 8m 13s  ·  988 cr"));
        // The confirmation makes the page load again, so its items are read only after that load.
        QVERIFY(loaded(state, window));
        // The profile reply still says 5000 credits, so this figure has to come from the status
        // reply and survive the reload.
        QCOMPARE(textOf(window, QStringLiteral("balanceText")), QStringLiteral("8m 13s"));
        QVERIFY(!shown(window, QStringLiteral("pendingBanner")));
        QTest::qWait(200);
        harness.screenshot(QStringLiteral("billing_success"));
        click(window, shown(window, QStringLiteral("awesomeButton")));
        QVERIFY(waitUntil([&] { return !popupShown(root, "successDialog"); }));

        QVERIFY2(pageWarnings(harness).isEmpty(), qPrintable(pageWarnings(harness).join('\n')));
    }

    void laterAndEscCloseTheInstructionsAndErrorsShowInTheSnackBar()
    {
        // A reply with nothing but an id and an amount, to see what the instructions show for the
        // fields that are absent.
        session->service().on("POST", createPath,
            ScriptedReply::json(201, QJsonObject{ { "payment_id", "pay_1" }, { "amount_usd", "9.99" } }));
        QmlHarness harness;
        QQuickItem *root = harness.show(QStringLiteral("BillingScreen"));
        QVERIFY2(root, qPrintable(pageWarnings(harness).join('\n')));
        QQuickWindow *window = harness.window();
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        auto *state = root->findChild<BillingScreenState *>();
        QVERIFY(loaded(state, window));
        // The window's one snack bar, as the root view places it.
        auto *snackBar = qobject_cast<QQuickItem *>(harness.create(QStringLiteral("SnackBar")));
        QVERIFY(snackBar);
        // An item created on its own has no visual parent and would not be drawn; putting it in
        // the window's content item also lets shown() find it.
        snackBar->setParentItem(window->contentItem());

        clickOnPage(window, allShown(window, QStringLiteral("priceButton")).first());
        QVERIFY(waitUntil([&] { return popupShown(root, "instructionsDialog"); }));
        // No address: it says so, with no copy button. No network or label
        // either: the currency's name stands in, not its id.
        QVERIFY(shown(window, QStringLiteral("addressMissing")));
        QVERIFY(!shown(window, QStringLiteral("copyAddressButton")));
        // No chip was chosen, so this is the name of the first currency.
        QCOMPARE(rowValue(window, QStringLiteral("networkRow")), QStringLiteral("USDT (TRC20)"));
        QCOMPARE(textOf(window, QStringLiteral("walletLabel")), QStringLiteral("USDT (TRC20)"));
        QTest::qWait(200);
        harness.screenshot(QStringLiteral("billing_instructions_no_address"));
        click(window, shown(window, QStringLiteral("laterButton")));
        QVERIFY(waitUntil([&] { return !popupShown(root, "instructionsDialog"); }));
        // Putting the payment off closes the dialog but does not stop the watch on it.
        QVERIFY(state->polling());

        // A second purchase must be possible while the first payment is still open.
        clickOnPage(window, allShown(window, QStringLiteral("priceButton")).first());
        QVERIFY(waitUntil([&] { return popupShown(root, "instructionsDialog"); }));
        QTest::keyClick(window, Qt::Key_Escape);
        QVERIFY(waitUntil([&] { return !popupShown(root, "instructionsDialog"); }));
        // Esc is handled by the popup itself, so the state has to learn of it; otherwise it would
        // still hold the instructions as open.
        QVERIFY(!state->instructionsOpen());
        // The purchase has to be over as well, or the next click on a price would not start a new
        // one.
        QVERIFY(!state->buying());

        // From here on a purchase fails, and the text of the reply's error field is what the user
        // should read.
        session->service().on(
            "POST", createPath, ScriptedReply::json(400, QJsonObject{ { "error", "This currency is not accepted." } }));
        clickOnPage(window, allShown(window, QStringLiteral("priceButton")).first());
        // The bar fades in, so it counts as shown only at full opacity; its colour is read after
        // that.
        QVERIFY(waitUntil([&] {
            QQuickItem *snack = shown(window, QStringLiteral("snackBar"));
            return snack && snack->opacity() == 1.0;
        }));
        QQuickItem *snack = shown(window, QStringLiteral("snackBar"));
        QCOMPARE(SnackQueue::instance()->text(), QStringLiteral("This currency is not accepted."));
        QCOMPARE(snack->property("color").value<QColor>(), QColor(QStringLiteral("#CF304A")));
        harness.screenshot(QStringLiteral("billing_snack_error"));
        // A refused purchase has no payment, so no instructions may open for it.
        QVERIFY(!popupShown(root, "instructionsDialog"));

        QVERIFY2(pageWarnings(harness).isEmpty(), qPrintable(pageWarnings(harness).join('\n')));
    }

    // The open instructions follow their payment: a failure says so and
    // offers only Close; a confirmation gives way to the success dialog.
    void instructionsShowTheirPaymentsEnd()
    {
        const QString statusPath = TestSession::apiPath(QStringLiteral("/auth/pay_1/status/"));
        session->service().on("POST", createPath,
            ScriptedReply::json(201,
                QJsonObject{ { "payment_id", "pay_1" }, { "amount_usd", "9.99" }, { "credits", 1200 },
                    { "wallet_address", "TAddress" }, { "wallet_network", "TRC20" } }));
        session->service().on("GET", statusPath, ScriptedReply::json(200, QJsonObject{ { "status", "waiting" } }));
        // Shortened before the purchase, so this payment is checked about every 100 ms from its
        // start.
        watcher->setFirstInterval(100);
        QmlHarness harness;
        QQuickItem *root = harness.show(QStringLiteral("BillingScreen"));
        QVERIFY2(root, qPrintable(pageWarnings(harness).join('\n')));
        QQuickWindow *window = harness.window();
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        auto *state = root->findChild<BillingScreenState *>();
        QVERIFY(loaded(state, window));

        clickOnPage(window, allShown(window, QStringLiteral("priceButton")).first());
        QVERIFY(waitUntil([&] { return popupShown(root, "instructionsDialog"); }));
        // At least one waiting answer comes in before the title is read, so the title is known to
        // hold through a check.
        QVERIFY(waitUntil([&] { return session->service().count(statusPath) >= 1; }));
        QCOMPARE(textOf(window, QStringLiteral("instructionsTitle")), QStringLiteral("Payment Pending"));
        // The same payment now fails at its next check, while its dialog is open.
        session->service().on("GET", statusPath, ScriptedReply::json(200, QJsonObject{ { "status", "failed" } }));
        QVERIFY(waitUntil([&] { return textOf(window, QStringLiteral("instructionsTitle")) == u"Payment Failed"; }));
        // Proof, postponing and the address make no sense for a payment that has ended, so they
        // have to go, while the id stays readable below.
        QVERIFY(!shown(window, QStringLiteral("submitProofButton")));
        QVERIFY(!shown(window, QStringLiteral("laterButton")));
        QVERIFY(!shown(window, QStringLiteral("addressBox")));
        QVERIFY(shown(window, QStringLiteral("closeInstructionsButton")));
        QCOMPARE(rowValue(window, QStringLiteral("paymentIdRow")), QStringLiteral("#pay_1"));
        QTest::qWait(200);
        harness.screenshot(QStringLiteral("billing_instructions_failed"));
        QTest::keyClick(window, Qt::Key_Return); // Close has the keyboard
        QVERIFY(waitUntil([&] { return !popupShown(root, "instructionsDialog"); }));

        // A second payment, confirmed while its instructions are open.
        session->service().on("POST", createPath,
            ScriptedReply::json(201, QJsonObject{ { "payment_id", "pay_2" }, { "amount_usd", "9.99" } }));
        // Scripted before the purchase, so the very first check confirms it. The instructions may
        // be open only briefly, which is why the test waits for the success dialog alone.
        session->service().on("GET", TestSession::apiPath(QStringLiteral("/auth/pay_2/status/")),
            ScriptedReply::json(
                200, QJsonObject{ { "status", "confirmed" }, { "credits", 1200 }, { "credits_balance", 6200 } }));
        clickOnPage(window, allShown(window, QStringLiteral("priceButton")).first());
        QVERIFY(waitUntil([&] { return popupShown(root, "successDialog"); }));
        QVERIFY(!popupShown(root, "instructionsDialog"));
        QCOMPARE(textOf(window, QStringLiteral("creditsAddedLine")), QStringLiteral("+1200 credits added"));
        // The new balance of 6200 is the old 5000 plus 1200; at 120 credits a minute that is 3100
        // seconds, or 51m 40s.
        QCOMPARE(textOf(window, QStringLiteral("balanceText")), QStringLiteral("51m 40s"));
        QVERIFY2(pageWarnings(harness).isEmpty(), qPrintable(pageWarnings(harness).join('\n')));
    }

    // Ended rows are muted without green credits; a pending row reopens its
    // instructions.
    void historyRows()
    {
        // Works on a copy with an address and a network added, the fields the instructions need.
        // JSON values are copied on write, so the shared history stays as it is for the other
        // tests.
        QJsonObject pending = row("pay_w", "waiting", "Creator", "29.99", 4200);
        pending.insert("wallet_address", "TPendingAddress");
        pending.insert("wallet_network", "TRC20");
        QJsonObject page = history;
        QJsonArray results = page.value("results").toArray();
        results.replace(0, pending);
        // toArray returned a copy as well, so the changed list has to be put back into the page
        // object.
        page.insert("results", results);
        session->service().on("GET", historyPath, ScriptedReply::json(200, page));
        QmlHarness harness;
        QQuickItem *root = harness.show(QStringLiteral("BillingScreen"));
        QVERIFY2(root, qPrintable(pageWarnings(harness).join('\n')));
        QQuickWindow *window = harness.window();
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        auto *state = root->findChild<BillingScreenState *>();
        QVERIFY(loaded(state, window));

        const QList<QQuickItem *> credits = allShown(window, QStringLiteral("paymentCredits"));
        QCOMPARE(credits.size(), 4);
        // Index 1 is the confirmed payment: 1200 credits at 120 a minute are ten minutes, in the
        // green kept for credits that were added.
        QCOMPARE(credits.at(1)->property("text").toString(), QStringLiteral("+10m 00s"));
        QCOMPARE(credits.at(1)->property("color").value<QColor>(), QColor(QStringLiteral("#03A66D")));
        // Indexes 2 and 3 are the failed and the expired payment, which brought nothing in; their
        // colour may be anything but that green.
        for (int failedOrExpired : { 2, 3 }) {
            QCOMPARE(credits.at(failedOrExpired)->property("text").toString(), QStringLiteral("No credits"));
            QVERIFY(
                credits.at(failedOrExpired)->property("color").value<QColor>() != QColor(QStringLiteral("#03A66D")));
        }
        QCOMPARE(textOf(window, QStringLiteral("paymentDetail")), QStringLiteral("Crypto · USDT (TRC20) · 1 Mar 2025"));
        // One chip for four rows: just the waiting payment, the one given an address, can reopen
        // its instructions.
        QCOMPARE(allShown(window, QStringLiteral("instructionsChip")).size(), 1);
        QQuickItem *scroller = shown(window, QStringLiteral("billingScroller"));
        scroller->setProperty("contentY", scroller->property("contentHeight").toReal() - scroller->height());
        harness.screenshot(QStringLiteral("billing_history_rows"));

        clickOnPage(window, shown(window, QStringLiteral("instructionsChip")));
        QVERIFY(waitUntil([&] { return popupShown(root, "instructionsDialog"); }));
        // No purchase is scripted or made in this test, so the amount, network and address must
        // all come from the history row.
        QCOMPARE(rowValue(window, QStringLiteral("amountRow")), QStringLiteral("$29.99 USD"));
        QCOMPARE(rowValue(window, QStringLiteral("networkRow")), QStringLiteral("TRC20"));
        QCOMPARE(shown(window, QStringLiteral("addressText"))->property("text").toString(),
            QStringLiteral("TPendingAddress"));
        QVERIFY2(pageWarnings(harness).isEmpty(), qPrintable(pageWarnings(harness).join('\n')));
    }
};

QTEST_MAIN(BillingViewTest)
#include "billing_view_test.moc"
