// The legal documents dialog as the sign-in screen opens it, offscreen: its box
// and barrier, the read-to-end footer under real scrolling (a window tall
// enough for the whole text never reads as scrolled), every way of closing it
// (the form behind stays as it was), and a new opening starting at the top.
#include "fixtures/test_session.h"
#include "fixtures/test_support.h"
#include "screens/auth/login_screen.h"
#include "theme/fonts.h"
#include "widgets/legal_dialog.h"

#include <QAccessible>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QWheelEvent>
#include <QtTest>

using namespace velmora;
using velmora::test::centreOf;
using velmora::test::QmlHarness;
using velmora::test::TestSession;
using velmora::test::waitUntil;

namespace {

// init() starts a new session for each run, showScreen() loads the sign-in screen at the wanted
// size and finds the dialog and its controller in it, and openDocument() asks the controller for a
// text and waits for the popup. The tests then send mouse, wheel and key events or set the scroll
// position, and read the result from the properties of items that child() finds by object name.
// child() logs a name it cannot find and returns null. cleanup() checks for QML warnings, then
// takes the harness down before the session.
QQuickItem *child(QObject *parent, const char *name)
{
    auto *item = parent->findChild<QQuickItem *>(QLatin1String(name));
    if (!item)
        qWarning("no item named %s", name);
    return item;
}

// One notch of a mouse wheel turned towards the user (the list moves down).
void wheelDown(QQuickWindow *window, QPoint at)
{
    // Shared by all calls, so the timestamps never run backwards from one notch to the next.
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    // Qt counts wheel angles in eighths of a degree, so 120 is one notch of 15 degrees, and the
    // minus sign turns it towards the user. The pixel delta stays empty, as with a plain mouse
    // wheel.
    QWheelEvent event(
        at, window->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // The added 1 keeps the first event, sent when the clock has just started, from having a
    // timestamp of 0.
    event.setTimestamp(quint64(clock.elapsed()) + 1);
    QGuiApplication::sendEvent(window, &event);
}

// What a screen reader reads under an item: each accessible item's role and
// name, as "role: name" ("Heading: 1. Acceptance of Terms").
QStringList readAloud(QQuickItem *root)
{
    QStringList lines;
    // The tree is walked level by level, so the lines are not in reading order. Callers should
    // only ask whether a line is contained.
    QList<QQuickItem *> queue{ root };
    while (!queue.isEmpty()) {
        QQuickItem *item = queue.takeFirst();
        // Children are queued before the item itself is judged, so a container without an
        // accessible name does not hide the texts inside it.
        queue.append(item->childItems());
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(item);
        if (!node || node->text(QAccessible::Name).isEmpty())
            continue;
        const QAccessible::Role role = node->role();
        // Other roles, such as buttons, are left out of the result.
        if (role == QAccessible::Heading || role == QAccessible::StaticText)
            lines << (role == QAccessible::Heading ? QStringLiteral("Heading: ") : QStringLiteral("Text: "))
                    + node->text(QAccessible::Name);
    }
    return lines;
}

} // namespace

// Qt Test calls init() and cleanup() around each data row too, so rows share neither a session nor
// a screen.
class LegalDialogUiTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestSession> session;
    // Empty until showScreen() is called, which the helpers below therefore need first. The three
    // pointers that follow refer to what this harness loaded and are stale once it is reset or
    // replaced.
    std::unique_ptr<QmlHarness> harness;
    QQuickItem *screen = nullptr;
    QObject *dialog = nullptr;
    LegalDialogState *controller = nullptr;

    QQuickWindow *window() const { return harness->window(); }
    QString warnings() const { return harness->warnings().join(QLatin1Char('\n')); }
    QString footer() const { return child(dialog, "legalFooterText")->property("text").toString(); }
    QQuickItem *list() const { return child(dialog, "legalScroll"); }
    // The largest scroll position: a text of 2000 in a view of 500 gives 1500. It is zero or
    // negative when the text fits, and it is computed anew on each call because both heights
    // depend on the layout.
    qreal maxExtent() const { return list()->property("contentHeight").toReal() - list()->height(); }

    // Shows the sign-in screen that hosts the dialog; false when it fails to load.
    bool showScreen(QSize size)
    {
        harness = std::make_unique<QmlHarness>();
        screen = harness->show(QStringLiteral("LoginScreen"), {}, size);
        if (!screen) {
            qWarning().noquote() << warnings();
            return false;
        }
        dialog = screen->findChild<QObject *>(QStringLiteral("legalDialog"));
        // A screen that loads but lacks the dialog or its controller also makes showScreen()
        // return false, so tests can use both pointers unchecked after it succeeds.
        controller
            = dialog ? qobject_cast<LegalDialogState *>(dialog->property("controller").value<QObject *>()) : nullptr;
        return controller != nullptr;
    }
    bool openDocument(bool terms)
    {
        terms ? controller->showTerms() : controller->showPrivacy();
        // A popup's "opened" turns true when its enter transition has ended, unlike "visible",
        // which is already true while it runs. Positions and colours measured afterwards are the
        // final ones.
        const bool opened = waitUntil([&] { return dialog->property("opened").toBool(); });
        QTest::qWait(50); // let the sections lay out
        return opened;
    }
    // Writing contentY reaches an exact pixel, which wheel notches cannot do.
    void scrollTo(qreal position) { list()->setProperty("contentY", position); }

private Q_SLOTS:
    void initTestCase() { velmora::registerApplicationFonts(); }

    void init()
    {
        session = std::make_unique<TestSession>();
        session->start();
    }
    void cleanup()
    {
        // The harness collects the warnings, so they are read before it is reset. A test that
        // stopped before showScreen() has no harness to ask.
        QVERIFY2(!harness || harness->warnings().isEmpty(), qPrintable(warnings()));
        // The loaded screen works against the session, so it has to go first.
        harness.reset();
        screen = nullptr;
        dialog = nullptr;
        controller = nullptr;
        session.reset();
    }

    void boxAndBarrier_data()
    {
        QTest::addColumn<bool>("terms");
        QTest::addColumn<QSize>("size");
        QTest::newRow("terms 1280x800") << true << QSize(1280, 800);
        QTest::newRow("privacy 1280x800") << false << QSize(1280, 800);
        QTest::newRow("terms 960x640") << true << QSize(960, 640);
        // The one row where the window limits the width: 700 - 64 = 636, below the 680 that the
        // other rows reach.
        QTest::newRow("terms 700x500") << true << QSize(700, 500);
    }
    void boxAndBarrier()
    {
        QFETCH(bool, terms);
        QFETCH(QSize, size);
        QVERIFY(showScreen(size));
        QTest::qWait(1100); // the brand panel's fades
        // The reference for the barrier check below. A fade still running here would make the two
        // pictures differ for reasons other than the barrier.
        const QImage before = window()->grabWindow();
        QVERIFY(openDocument(terms));

        // At most 680 wide and 82 % high, 32 / 40 clear of the edges, centred.
        auto *box = qvariant_cast<QQuickItem *>(dialog->property("background"))->parentItem();
        // The background fills the popup's own item, so its parent's rectangle in scene
        // coordinates is the whole box.
        const QRectF rect = box->mapRectToScene(box->boundingRect());
        QCOMPARE(rect.width(), qMin(680.0, size.width() - 64.0));
        // The 82 % limit is the smaller one in these rows: a height of 800 gives 656 against 720,
        // and 500 gives 410 against 420. The fixed margin would take over below a height of about
        // 444.
        QCOMPARE(rect.height(), qMin(size.height() * 0.82, size.height() - 80.0)); // both documents are long
        // One pixel of tolerance allows for rounded positions: a box 524.8 high in a window of 640
        // would start at 57.6.
        QVERIFY(qAbs(rect.center().x() - size.width() / 2.0) <= 1.0);
        QVERIFY(qAbs(rect.center().y() - size.height() / 2.0) <= 1.0);

        QCOMPARE(child(dialog, "legalTitle")->property("text").toString(),
            terms ? QStringLiteral("Terms of Use") : QStringLiteral("Privacy Policy"));
        QVERIFY(child(dialog, "legalScrollBar")->isVisible());
        QCOMPARE(footer(), QStringLiteral("Scroll to read all"));

        // The barrier is black at 87 % over the screen: the gold of the sign-in
        // button (where the box leaves it uncovered) comes through at 13 %.
        QQuickItem *button = child(screen, "submitButton");
        const QPoint probe = button->mapToScene(QPointF(button->width() - 4, button->height() / 2)).toPoint();
        const QPoint corner(4, 4);
        // In a small window the box can cover the button, and then a window corner, which the
        // barrier also covers, is compared instead.
        const QPoint at = rect.contains(probe) ? corner : probe;
        const QImage after = window()->grabWindow();
        // Black adds nothing of its own, so each channel keeps 13 % of its value: 200 becomes 26.
        // The tolerance of 2 absorbs rounding in the blending.
        for (auto channel : { &QColor::red, &QColor::green, &QColor::blue }) {
            const int seen = (after.pixelColor(at).*channel)();
            const int expected = qRound((before.pixelColor(at).*channel)() * 0.13);
            QVERIFY2(qAbs(seen - expected) <= 2, qPrintable(after.pixelColor(at).name()));
        }
    }

    void tallWindowNeverReadsAsScrolled()
    {
        // The box may be 3000 * 0.82 = 2460 high here, enough for the whole text. The check of
        // maxExtent() below confirms that nothing is left to scroll.
        QVERIFY(showScreen(QSize(1280, 3000)));
        QVERIFY(openDocument(true));
        QVERIFY2(maxExtent() <= 0.5, qPrintable(QString::number(maxExtent())));
        for (int i = 0; i < 5; ++i)
            wheelDown(window(), centreOf(list()));
        // Gives any movement the wheel might have started time to show before the position is
        // compared.
        QTest::qWait(300);
        QCOMPARE(list()->property("contentY").toReal(), 0.0);
        QCOMPARE(footer(), QStringLiteral("Scroll to read all"));

        QTest::mouseClick(window(), Qt::LeftButton, {}, centreOf(child(dialog, "legalCloseButton")));
        QVERIFY(waitUntil([&] { return !dialog->property("visible").toBool(); }));
        // The controller's state is checked as well as the popup's, since a dialog that only hid
        // itself would leave the two out of step.
        QVERIFY(!controller->isOpen());
    }

    void scrollingToWithinFortyPixelsReads()
    {
        QVERIFY(showScreen(QSize(1280, 800)));
        QVERIFY(openDocument(true));
        // The text must overflow well beyond 41 pixels, or the positions below would lie at or
        // above the top and the limit would not be tested.
        QVERIFY(maxExtent() > 200);
        harness->screenshot(QStringLiteral("legal_terms_top"));

        // The two sides of the limit: with an extent of 1000, position 959 leaves 41 pixels and is
        // unread, while 960 leaves 40 and counts as read.
        scrollTo(maxExtent() - 41);
        QCOMPARE(footer(), QStringLiteral("Scroll to read all"));
        QCOMPARE(child(dialog, "legalFooterIcon")->property("name").toString(), QStringLiteral("arrow_downward"));
        scrollTo(maxExtent() - 40);
        QCOMPARE(footer(), QStringLiteral("You've read the full document"));
        QCOMPARE(child(dialog, "legalFooterIcon")->property("name").toString(), QStringLiteral("check_circle"));
        scrollTo(maxExtent());
        harness->screenshot(QStringLiteral("legal_terms_end"));
        scrollTo(0);
        // Once reached, the read state stays for this opening, even back at the top.
        QCOMPARE(footer(), QStringLiteral("You've read the full document"));

        // Opening again starts at the top, unread.
        QTest::keyClick(window(), Qt::Key_Escape);
        QVERIFY(waitUntil([&] { return !dialog->property("visible").toBool(); }));
        scrollTo(maxExtent()); // even a list left at the end while closed
        QVERIFY(openDocument(true));
        QCOMPARE(list()->property("contentY").toReal(), 0.0);
        QCOMPARE(footer(), QStringLiteral("Scroll to read all"));
    }

    void wheelScrollingToTheEndReads()
    {
        QVERIFY(showScreen(QSize(1280, 800)));
        QVERIFY(openDocument(false));
        // The cap of 200 notches ends the loop if the footer never changes, and the comparison
        // after it then fails.
        for (int i = 0; i < 200 && footer() == QStringLiteral("Scroll to read all"); ++i) {
            wheelDown(window(), centreOf(list()));
            QTest::qWait(30);
        }
        QCOMPARE(footer(), QStringLiteral("You've read the full document"));
        // Ties the changed footer to the position, so a footer that switched too early would fail.
        QVERIFY(list()->property("contentY").toReal() >= maxExtent() - 40);
    }

    // The text has the focus when the box opens, and the keys scroll it:
    // arrows by a step, pages by a screen less a step, Home and End to the
    // ends; reaching the end by keys reads the document too.
    void keyboardScrolls()
    {
        QVERIFY(showScreen(QSize(1280, 800)));
        QVERIFY(openDocument(true));
        QVERIFY(list()->hasActiveFocus());
        const qreal view = list()->height();
        const qreal step = 40;
        const auto position = [&] { return list()->property("contentY").toReal(); };
        // The position is read right after the key without waiting, so these comparisons hold only
        // while key scrolling jumps instead of animating.
        const auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
            QTest::keyClick(window(), key, modifiers);
            return position();
        };

        QCOMPARE(press(Qt::Key_Down), step);
        QCOMPARE(press(Qt::Key_Down), 2 * step);
        QCOMPARE(press(Qt::Key_Up), step);
        // With a view of 500, a page is 460, so 40 becomes 500. Shift+Space then takes the same
        // 460 back and ends at 40 again.
        QCOMPARE(press(Qt::Key_PageDown), step + view - step);
        QCOMPARE(press(Qt::Key_Space, Qt::ShiftModifier), step);
        // From 40, a full page up would end at 40 - 460 = -420 for that view, so this tests the
        // clamp at the top.
        QCOMPARE(press(Qt::Key_PageUp), 0.0); // never above the top
        QCOMPARE(press(Qt::Key_Up), 0.0);
        QCOMPARE(footer(), QStringLiteral("Scroll to read all"));
        QCOMPARE(press(Qt::Key_End), maxExtent());
        QCOMPARE(footer(), QStringLiteral("You've read the full document"));
        QCOMPARE(press(Qt::Key_PageDown), maxExtent()); // nor past the end
        QCOMPARE(press(Qt::Key_Home), 0.0);
        QCOMPARE(press(Qt::Key_Space), view - step);

        // Tab leaves the text for the buttons; Esc still closes.
        QTest::keyClick(window(), Qt::Key_Tab);
        QVERIFY(!list()->hasActiveFocus());
        QTest::keyClick(window(), Qt::Key_Escape);
        QVERIFY(waitUntil([&] { return !dialog->property("visible").toBool(); }));
    }

    // A screen reader reads the document, not only its title.
    void theTextIsReadable()
    {
        QVERIFY(showScreen(QSize(1280, 800)));
        QVERIFY(openDocument(false));
        auto *box = qvariant_cast<QQuickItem *>(dialog->property("background"))->parentItem();
        const QStringList read = readAloud(box);
        const LegalDocument policy = LegalDocument::privacyPolicy();
        QVERIFY2(read.contains(QStringLiteral("Heading: Privacy Policy")), qPrintable(read.join('\n')));
        QVERIFY(read.contains(QStringLiteral("Text: Effective: May 27, 2026")));
        // Each section is compared with the document's own text as a whole line, so a body that is
        // shortened or split between items would fail.
        for (const LegalSection &section : policy.sections) {
            QVERIFY2(read.contains(QStringLiteral("Heading: ") + section.heading), qPrintable(section.heading));
            QVERIFY2(read.contains(QStringLiteral("Text: ") + section.body), qPrintable(section.heading));
        }
        QVERIFY(read.contains(QStringLiteral("Text: Scroll to read all")));
    }

    void everyWayOfClosingKeepsTheForm_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("barrier") << "barrier";
        QTest::newRow("close icon") << "icon";
        QTest::newRow("Close button") << "button";
        QTest::newRow("Esc") << "escape";
    }
    void everyWayOfClosingKeepsTheForm()
    {
        QFETCH(QString, how);
        QVERIFY(showScreen(QSize(1280, 800)));
        LoginScreenState *login = screen->property("login").value<LoginScreenState *>();
        // Mode, agreement and address are all set before the dialog opens, so a form that was
        // reset or rebuilt behind it would show up in the checks at the end.
        login->toggleMode();
        QQuickItem *email = child(screen, "emailField");
        email->setProperty("text", QStringLiteral("ann@x.io"));
        login->setAgreedToTerms(true);
        // Made before the dialog opens, so it sees the full cycle. Exactly one signal is expected
        // whichever way the dialog is closed.
        QSignalSpy closed(controller, &LegalDialogState::closed);

        QVERIFY(openDocument(true));
        // At this window size the box spans x from 300 to 980, so the barrier click at x = 20
        // lands well outside it.
        if (how == u"barrier")
            QTest::mouseClick(window(), Qt::LeftButton, {}, QPoint(20, 400));
        else if (how == u"icon")
            QTest::mouseClick(window(), Qt::LeftButton, {}, centreOf(child(dialog, "legalCloseIcon")));
        else if (how == u"button")
            QTest::mouseClick(window(), Qt::LeftButton, {}, centreOf(child(dialog, "legalCloseButton")));
        else
            QTest::keyClick(window(), Qt::Key_Escape);

        QVERIFY(waitUntil([&] { return !dialog->property("visible").toBool(); }));
        QVERIFY(!controller->isOpen());
        QCOMPARE(closed.count(), 1);
        QVERIFY(login->isRegister());
        QVERIFY(login->agreedToTerms());
        QCOMPARE(email->property("text").toString(), QStringLiteral("ann@x.io"));
        // The address was typed into the field, so finding it here too shows that field and state
        // still agree.
        QCOMPARE(login->email(), QStringLiteral("ann@x.io"));
        QVERIFY(screen->findChild<QQuickItem *>(QStringLiteral("termsBox"))->isVisible());
    }
};

QTEST_MAIN(LegalDialogUiTest)
#include "legal_dialog_ui_test.moc"
