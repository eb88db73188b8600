// The billing page and its dialogs in the client's window at its smallest
// size (960 x 640) and at its usual size (1280 x 800): nothing spills out of
// its box or the window, no text is cut off, every dialog fits the window.
// Each look is saved to PNG (billing_layout_<size>_<look>) to compare the two.
#include "fixtures/test_session.h"
#include "fixtures/test_support.h"
#include "screens/billing/billing_screen.h"
#include "services/api_service.h"
#include "services/payment_watcher.h"
#include "theme/fonts.h"
#include "widgets/snack_queue.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QJsonArray>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;
using velmora::test::QmlHarness;
using velmora::test::ScriptedReply;
using velmora::test::TestSession;
using velmora::test::waitUntil;

namespace {

// Only the creator pack has a "popular" key, so the page is also laid out from packs that lack it.
// The last pack is the one fitsTheWindow buys, and its 24000 credits for 149.99 match the scripted
// create reply.
const QJsonArray packs{
    QJsonObject{ { "id", "starter" }, { "label", "Starter" }, { "credits", 1200 }, { "price_usd", "9.99" },
        { "description", "Ten minutes to try live face swap." }, { "streaming_minutes", 10 } },
    QJsonObject{ { "id", "creator" }, { "label", "Creator" }, { "credits", 4200 }, { "price_usd", "29.99" },
        { "popular", true }, { "description", "Thirty-five minutes for regular streams." },
        { "streaming_minutes", 35 } },
    QJsonObject{ { "id", "pro" }, { "label", "Pro" }, { "credits", 9000 }, { "price_usd", "59.99" },
        { "description", "Seventy-five minutes for long sessions." }, { "streaming_minutes", 75 } },
    QJsonObject{ { "id", "studio" }, { "label", "Studio" }, { "credits", 24000 }, { "price_usd", "149.99" },
        { "description", "Two hundred minutes for studios and teams." }, { "streaming_minutes", 200 } },
};

// Builds one payment as the history reply lists it. Date, address and network are the same in each
// row; status, pack, amount, credits and currency vary what has to fit.
QJsonObject row(const QString &id, const QString &status, const QString &pack, const QString &amount, int credits,
    const QString &currency)
{
    return QJsonObject{ { "payment_id", id }, { "pack_label", pack }, { "amount_usd", amount },
        { "credits_to_add", credits }, { "currency", currency }, { "status", status },
        { "created_at", "2025-03-01T10:00:00Z" }, { "wallet_address", "TVelmoraDemoAddress000000000000000" },
        { "wallet_network", "TRC20" } };
}

// Five rows with five different statuses, so each look of a row is measured. Twelve pages make the
// page count two digits wide.
const QJsonObject history{ { "results",
                               QJsonArray{
                                   row("pay_3f9a2c71d04e8b15", "confirming", "Studio", "149.99", 24000, "usdterc20"),
                                   row("pay_8d1e0b6a73c2f954", "waiting", "Creator", "29.99", 4200, "usdttrc20"),
                                   row("pay_0c7b5e2d9a14f386", "confirmed", "Starter", "9.99", 1200, "btc"),
                                   row("pay_5a2f8c1e6b93d047", "failed", "Pro", "59.99", 9000, "eth"),
                                   row("pay_e4b7a9d2c05f1368", "expired", "Starter", "9.99", 1200, "usdttrc20") } },
    { "total_pages", 12 } };

// These ids cover the currencies used in the history rows, so each row has a label to be shown
// with.
const QJsonObject currencies{ { "crypto",
    QJsonArray{ QJsonObject{ { "id", "usdttrc20" }, { "label", "USDT (TRC20)" } },
        QJsonObject{ { "id", "usdterc20" }, { "label", "USDT (ERC20)" } },
        QJsonObject{ { "id", "btc" }, { "label", "Bitcoin" } },
        QJsonObject{ { "id", "eth" }, { "label", "Ethereum" } } } } };

// Searches depth first and returns the first visible match, or null. An invisible item is skipped
// with its whole subtree, because its children cannot be seen either. The root itself is not
// tested.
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

// Names an item in a failure message by its class and the first 60 characters of its text, such as
// QQuickText "Creator". An item without a text property yields an empty string here, so its object
// name is used instead.
QString describe(QQuickItem *item)
{
    const QString text = item->property("text").toString();
    return QStringLiteral("%1 \"%2\"")
        .arg(QString::fromLatin1(item->metaObject()->className()), text.isEmpty() ? item->objectName() : text.left(60));
}

// Everything shown inside `area` that leaves it sideways (the page scrolls
// up and down, never sideways), every text that spills its own box, and
// every text that is cut short.
void findFaults(QQuickItem *item, const QRectF &area, QStringList *faults)
{
    for (QQuickItem *child : item->childItems()) {
        // Skipping an item skips what is inside it too: children of a hidden, fully transparent or
        // zero-width item are not measured.
        if (!child->isVisible() || child->opacity() == 0 || child->width() <= 0)
            continue;
        // Scene coordinates make items at different depths comparable with the area, which
        // faultsIn maps the same way.
        const QRectF rect = child->mapRectToScene(child->boundingRect());
        // One pixel of slack absorbs fractional positions. With an area of 0..960, a right edge at
        // 960.8 passes and one at 961.5 is reported.
        if (rect.left() < area.left() - 1 || rect.right() > area.right() + 1) {
            faults->append(QStringLiteral("%1 at x %2..%3 leaves %4..%5")
                               .arg(describe(child))
                               .arg(rect.left())
                               .arg(rect.right())
                               .arg(area.left())
                               .arg(area.right()));
        }
        // The class is matched by name through the meta-object, as QQuickText has no public
        // header; types derived from it match as well.
        if (child->inherits("QQuickText") && !child->property("text").toString().isEmpty()) {
            // Text reports itself truncated when it is elided or runs out of lines. The width test
            // applies just to wrapMode 0 (NoWrap), and a text already reported as cut off is not
            // reported again.
            if (child->property("truncated").toBool())
                faults->append(describe(child) + QStringLiteral(" is cut off"));
            else if (child->property("contentWidth").toReal() > child->width() + 1
                && child->property("wrapMode").toInt() == 0)
                faults->append(describe(child) + QStringLiteral(" spills its box"));
        }
        // The outer area is passed on unchanged, so a deeply nested item is held to the same
        // limits as a direct child.
        findFaults(child, area, faults);
    }
}

// Walks the tree anew on each call, with the item's own bounds as the limits. The item must not be
// null and is not itself checked.
QStringList faultsIn(QQuickItem *area)
{
    QStringList faults;
    findFaults(area, area->mapRectToScene(area->boundingRect()), &faults);
    return faults;
}

} // namespace

// One test, run once for each window size with its own session and watcher. It follows a single
// path from the page through a purchase to the success dialog, and each step leaves the state the
// next one needs, so the steps cannot be reordered.
class BillingLayoutTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestSession> session;
    // Declared after the session whose auth object it is given, so it is destroyed first.
    std::unique_ptr<PaymentWatcher> watcher;

    void save(QQuickWindow *window, const QString &name)
    {
        QTest::qWait(300); // fades and height animations
        const QString folder = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR", QStringLiteral("screenshots"));
        // Saving an image does not create folders, so the folder is made first; mkpath also
        // succeeds when it exists.
        QDir().mkpath(folder);
        window->grabWindow().save(QDir(folder).filePath(name + QStringLiteral(".png")));
    }

    // A dialog (its box) lies inside the window and nothing in it spills.
    void checkDialog(QQuickWindow *window, QObject *popup)
    {
        // By default a failed QVERIFY returns from this helper only: the test is marked failed,
        // but fitsTheWindow goes on to its next step.
        QVERIFY(popup);
        // A Qt Quick Controls popup is not an item and has no scene position, so its background
        // item stands for the box.
        auto *box = popup->property("background").value<QQuickItem *>();
        QVERIFY(box);
        const QRectF rect = box->mapRectToScene(box->boundingRect());
        // No slack here, though touching edges count as inside: a 960 wide box at x 0 fits a 960
        // wide window, at x -0.5 it does not.
        QVERIFY2(QRectF(0, 0, window->width(), window->height()).contains(rect),
            qPrintable(QStringLiteral("%1 at %2,%3 %4x%5")
                           .arg(popup->objectName())
                           .arg(rect.x())
                           .arg(rect.y())
                           .arg(rect.width())
                           .arg(rect.height())));
        // The limits are those of the content item, so content that runs into the dialog's padding
        // is reported even while it is still inside the box.
        const QStringList faults = faultsIn(popup->property("contentItem").value<QQuickItem *>());
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    }

private Q_SLOTS:
    // Text widths depend on the font, so the application's fonts must be there before anything is
    // measured.
    void initTestCase() { registerApplicationFonts(); }

    void init()
    {
        session = std::make_unique<TestSession>(std::chrono::minutes(1));
        session->presetTokens();
        velmora::test::FakeService &service = session->service();
        // The long e-mail address, long user name and five-digit balance put the widest demands on
        // the window around the page.
        service.on("GET", TestSession::apiPath(QStringLiteral("/auth/me/")),
            ScriptedReply::json(200,
                QJsonObject{ { "id", 1 }, { "email", "annabelle.fitzgerald-montgomery@example.com" },
                    { "username", "annabelle_fitzgerald" }, { "credits", 98765.4 }, { "plan", "pro" } }));
        service.on("GET", TestSession::apiPath(QStringLiteral("/auth/packs/")), ScriptedReply::json(200, packs));
        service.on("GET", TestSession::apiPath(QStringLiteral("/payments/")), ScriptedReply::json(200, history));
        service.on("GET", TestSession::apiPath(QStringLiteral("/auth/payments/currencies/")),
            ScriptedReply::json(200, currencies));
        // The payment id returned here is part of the status path scripted later in fitsTheWindow;
        // the two must stay equal.
        service.on("POST", TestSession::apiPath(QStringLiteral("/auth/payments/create/")),
            ScriptedReply::json(201,
                QJsonObject{ { "payment_id", "pay_b72e19c4f0a85d36" }, { "amount_usd", "149.99" },
                    { "currency", "usdterc20" }, { "credits", 24000 },
                    { "wallet_address", "0x9fC3b1E2a7D4c5B6e8F0a1D2c3B4a5E6f7A8b9C0" },
                    { "wallet_label", "USDT ERC20 address" }, { "wallet_network", "ERC20" } }));
        watcher = std::make_unique<PaymentWatcher>(ApiService::instance(), &session->auth());
        // One hour in milliseconds, far longer than a run, keeps status checks out of the page
        // measurements until the test shortens it.
        watcher->setFirstInterval(60 * 60 * 1000);
        // Must be set before the test creates its QML, which looks the watcher up through this
        // instance.
        PaymentWatcher::setQmlInstance(watcher.get());
        session->start();
        // The queue is shared by the whole process, so messages could otherwise carry over from
        // one run to the next.
        SnackQueue::instance()->clear();
    }
    void cleanup()
    {
        // The watcher goes before the session that owns the auth object it was given.
        watcher.reset();
        session.reset();
        SnackQueue::instance()->clear();
    }

    // Each row runs fitsTheWindow once, with init and cleanup around it.
    void fitsTheWindow_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("960x640") << QSize(960, 640);
        QTest::newRow("1280x800") << QSize(1280, 800);
    }
    void fitsTheWindow()
    {
        QFETCH(QSize, size);
        const QString prefix = QStringLiteral("billing_layout_%1x%2_").arg(size.width()).arg(size.height());
        QmlHarness harness;
        auto *window = qobject_cast<QQuickWindow *>(harness.create(QStringLiteral("VelmoraApp")));
        QVERIFY2(window, qPrintable(harness.warnings().join('\n')));
        window->resize(size);
        // A resize may take effect later, so nothing is measured until the window reports the new
        // size.
        QVERIFY(waitUntil([&] { return window->width() == size.width() && window->height() == size.height(); }));
        session->router().replace(QStringLiteral("/billing"));
        QQuickItem *content = window->contentItem();
        BillingScreenState *billing = nullptr;
        // The shell and the page appear in their own time, so each poll looks them up again. The
        // null checks come first, and the state found last stays in billing for the rest of the
        // test.
        QVERIFY(waitUntil([&] {
            QQuickItem *shell = shown(content, QStringLiteral("mainShell"));
            billing = shell ? shell->findChild<BillingScreenState *>() : nullptr;
            return billing && !billing->loading() && shown(content, QStringLiteral("packGrid"));
        }));

        // The page, from the top to the bottom.
        QQuickItem *scroller = shown(content, QStringLiteral("billingScroller"));
        QVERIFY(scroller);
        // Items scrolled out of view still count as visible, and only left and right edges are
        // compared, so the scroll position does not exempt them.
        QVERIFY2(faultsIn(scroller).isEmpty(), qPrintable(faultsIn(scroller).join('\n')));
        save(window, prefix + QStringLiteral("top"));
        // Centres the view: with 2000 of content and a height of 600 this gives 700, which shows
        // 700 to 1300.
        scroller->setProperty("contentY", scroller->property("contentHeight").toReal() / 2 - scroller->height() / 2);
        save(window, prefix + QStringLiteral("middle"));
        scroller->setProperty("contentY", scroller->property("contentHeight").toReal() - scroller->height());
        save(window, prefix + QStringLiteral("bottom"));

        // The instructions, the proof dialog, the success dialog (the payment
        // is asked after often; the service says "not found" until it is confirmed).
        watcher->setFirstInterval(50);
        // Runs the event loop until the purchase coroutine has finished, so the reply has been
        // handled before the dialog is looked up.
        QCoro::waitFor(billing->buyPack(billing->packs().last()));
        QObject *instructions = billing->parent()->findChild<QObject *>(QStringLiteral("instructionsDialog"));
        // A popup counts as opened once its enter transition has ended, so the box is not measured
        // while it moves.
        QVERIFY(waitUntil([&] { return instructions->property("opened").toBool(); }));
        save(window, prefix + QStringLiteral("instructions"));
        checkDialog(window, instructions);

        // Passing true closes the instructions in favour of the proof dialog, which is waited for
        // next.
        billing->closeInstructions(true);
        QObject *proof = billing->parent()->findChild<QObject *>(QStringLiteral("paymentProofDialog"));
        QVERIFY(waitUntil([&] { return proof->property("opened").toBool(); }));
        auto *proofState = proof->property("controller").value<QObject *>();
        QMetaObject::invokeMethod(proofState, "submit"); // without an image: its error shows
        save(window, prefix + QStringLiteral("proof"));
        checkDialog(window, proof);
        QMetaObject::invokeMethod(proof, "close");
        // Waits on visible rather than opened: opened turns false when closing starts, visible
        // when the exit transition is over.
        QVERIFY(waitUntil([&] { return !proof->property("visible").toBool(); }));

        // Scripted only now, so the success dialog cannot appear over the earlier ones. The new
        // balance is the profile's 98765.4 plus the 24000 bought.
        session->service().on("GET", TestSession::apiPath(QStringLiteral("/auth/pay_b72e19c4f0a85d36/status/")),
            ScriptedReply::json(
                200, QJsonObject{ { "status", "confirmed" }, { "credits", 24000 }, { "credits_balance", 122765.4 } }));
        QObject *success = billing->parent()->findChild<QObject *>(QStringLiteral("successDialog"));
        // On a timeout the message tells whether the payment was still watched and how often its
        // status was asked for.
        QVERIFY2(waitUntil([&] { return success->property("opened").toBool(); }),
            qPrintable(QStringLiteral("watched: %1; status asked %2 times")
                           .arg(watcher->watched().join(','))
                           .arg(session->service().count(
                               TestSession::apiPath(QStringLiteral("/auth/pay_b72e19c4f0a85d36/status/"))))));
        save(window, prefix + QStringLiteral("success"));
        checkDialog(window, success);
        // Checked last, so warnings raised by the page and by each dialog are all counted.
        QVERIFY2(harness.warnings().isEmpty(), qPrintable(harness.warnings().join('\n')));
    }
};

QTEST_MAIN(BillingLayoutTest)
#include "billing_layout_test.moc"
