// The playground offscreen, as the root view creates it: the empty tab, a
// face image picked (previews decoded at their own size) or dropped on the
// zone, the face still there when the page is built again, the launch refused
// with its banner, and a launch through the button. Any QML warning fails.
#include "fixtures/test_session.h"
#include "fixtures/test_support.h"
#include "platform/image_drop.h"
#include "screens/playground/realtime_tab.h"
#include "theme/fonts.h"

#include <QAccessible>
#include <QImage>
#include <QMimeData>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace velmora;
using velmora::test::click;
using velmora::test::QmlHarness;
using velmora::test::ScriptedReply;
using velmora::test::TestSession;
using velmora::test::waitUntil;

namespace {

// signIn() scripts this path's reply, and the credits in it are what the balance checks read back.
const QString mePath = TestSession::apiPath(QStringLiteral("/auth/me/"));

// Every item under root (the visual tree: Repeater delegates included).
void collect(QQuickItem *root, const QString &objectName, QList<QQuickItem *> *found)
{
    // Depth first, with a child added before its own descendants, so the list follows the order of
    // the tree. The search goes on below a match, and root itself is not tested.
    for (QQuickItem *child : root->childItems()) {
        if (child->objectName() == objectName)
            found->append(child);
        collect(child, objectName, found);
    }
}

// The first match that is visible, or null. isVisible() is false as soon as an ancestor is hidden,
// so null means "not there" as well as "there but hidden"; the negative checks below rely on that.
QQuickItem *shown(QQuickItem *root, const QString &objectName)
{
    QList<QQuickItem *> items;
    collect(root, objectName, &items);
    for (QQuickItem *item : std::as_const(items)) {
        if (item->isVisible())
            return item;
    }
    return nullptr;
}

// An item that is missing or hidden gives an empty string, the same as an empty text. Comparing
// with a non-empty text therefore checks that the item is visible too.
QString textOf(QQuickItem *root, const QString &objectName)
{
    QQuickItem *item = shown(root, objectName);
    return item ? item->property("text").toString() : QString();
}

// Drags files from another program over an item and drops them there, as a
// file manager would.
// `whileOver` runs while they hover the item, before the drop.
void dropFiles(
    QQuickWindow *window, QQuickItem *target, const QList<QUrl> &urls, const std::function<void()> &whileOver = {})
{
    // The events keep just a pointer to this object. It outlives them because sendEvent() returns
    // after the event has been handled.
    QMimeData mime;
    mime.setUrls(urls);
    // The events go to the window, not to the item, so the centre is taken in scene coordinates.
    // It is worked out once: `whileOver` must not move the target.
    const QPoint at = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    // Enter, move and drop have to come in this order, since Qt Quick hands a drop to the items
    // that took the drag before it.
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &move);
    if (whileOver)
        whileOver();
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &drop);
}

} // namespace

// There is no init(): each test calls signIn() first, with the credits its case needs, and then
// shows the screen in a harness of its own.
class PlaygroundViewTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestSession> session;
    // Lives as long as the test object, so the images stay on disk across the tests and are
    // deleted with the folder at the end.
    QTemporaryDir dir;

    // Credits appear as streaming time at two per second: 152 credits are 76 s, shown as "1m 16s",
    // and 19.9 credits are 9.95 s, cut down to "9s".
    void signIn(double credits)
    {
        session = std::make_unique<TestSession>();
        session->presetTokens();
        // The tokens and this reply are set up before start(), so that they are there when the
        // session comes up.
        session->service().on("GET", mePath,
            ScriptedReply::json(200, QJsonObject{ { "id", 7 }, { "email", "ann@x.io" }, { "credits", credits } }));
        session->start();
        // Gives the launch tests a known starting point: "/stream" afterwards means the launch
        // went through, "/playground" that it was refused.
        session->router().replace(QStringLiteral("/playground"));
    }

    // A large photo-like JPEG: the previews must not decode it at its own size.
    QUrl largeFace()
    {
        QImage image(2400, 1800, QImage::Format_RGB32);
        // A gradient in place of a photo. Red runs from 40 to 219 across and green from 60 to 209
        // down, so both stay inside 0 to 255.
        for (int y = 0; y < image.height(); ++y) {
            // In Format_RGB32 a pixel is one 32-bit QRgb, which lets a whole row be written
            // through the cast pointer.
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                line[x] = qRgb(40 + x * 180 / image.width(), 60 + y * 150 / image.height(), 140);
        }
        // A fixed name: calling this again writes the same file and returns the same URL. The
        // tests compare the name in full, since an item's text property stays whole even when the
        // drawing is elided.
        const QString path = dir.filePath(QStringLiteral("portrait-of-a-streamer-with-a-long-file-name.jpg"));
        image.save(path, "JPEG", 85);
        return QUrl::fromLocalFile(path);
    }

private Q_SLOTS:
    void initTestCase() { registerApplicationFonts(); }
    // Runs after each test, a failed one included. The test's local harness is gone by then, so
    // the QML is destroyed before the session it was shown with.
    void cleanup() { session.reset(); }

    void emptyTab()
    {
        signIn(152);
        QmlHarness harness;
        QQuickItem *root = harness.show(QStringLiteral("PlaygroundScreen"));
        QVERIFY2(root, qPrintable(harness.warnings().join('\n')));
        QCOMPARE(textOf(root, "playgroundTitle"), QStringLiteral("API Playground"));
        QCOMPARE(textOf(root, "balanceText"), QStringLiteral("1m 16s remaining"));
        QVERIFY(shown(root, "faceNotice"));
        QCOMPARE(textOf(root, "faceNoticeText"), RealtimeTabState::noFaceNotice);
        // The tab itself says what the stream is missing.
        QAccessibleInterface *tabButton = QAccessible::queryAccessibleInterface(shown(root, "realtimeTabButton"));
        // Also fails when the button is not shown, as querying a null object gives a null
        // interface.
        QVERIFY(tabButton);
        QCOMPARE(tabButton->text(QAccessible::Name), QStringLiteral("Realtime stream"));
        QCOMPARE(tabButton->text(QAccessible::Description), RealtimeTabState::noFaceNotice);
        root->property("tab").value<RealtimeTabState *>()->pickFaceImage(largeFace());
        // The same interface is asked again, so the description has to follow the state. Removing
        // the face on the next line brings back the empty tab for the checks and the screenshot
        // that follow.
        QCOMPARE(tabButton->text(QAccessible::Description), QString());
        root->property("tab").value<RealtimeTabState *>()->removeFaceImage();
        QVERIFY(shown(root, "faceDropZone"));
        QVERIFY(!shown(root, "faceThumbnailRow"));
        QVERIFY(!shown(root, "launchError"));
        QVERIFY(shown(root, "stepsCard"));
        QList<QQuickItem *> modeCards;
        collect(root, QStringLiteral("modeCard"), &modeCards);
        // collect() counts hidden items too, so this is the number of cards that exist and not
        // just of those in view.
        QCOMPARE(modeCards.size(), 1);
        QCOMPARE(modeCards.first()->property("selected").toBool(), true);
        harness.screenshot(QStringLiteral("playground_empty"));
        QVERIFY2(harness.warnings().isEmpty(), qPrintable(harness.warnings().join('\n')));
    }

    void faceChosenThenLaunched()
    {
        signIn(152);
        QmlHarness harness;
        QQuickItem *root = harness.show(QStringLiteral("PlaygroundScreen"));
        QVERIFY2(root, qPrintable(harness.warnings().join('\n')));
        auto *tab = root->property("tab").value<RealtimeTabState *>();
        QVERIFY(tab);
        // The picture goes in through the tab's state, so no file dialog is involved. The items
        // below are checked without a wait and have to follow at once.
        tab->pickFaceImage(largeFace());
        QVERIFY(shown(root, "facePreview"));
        QVERIFY(!shown(root, "faceNotice"));
        QVERIFY(shown(root, "faceThumbnailRow"));
        QCOMPARE(textOf(root, "faceFileNameText"), QStringLiteral("portrait-of-a-streamer-with-a-long-file-name.jpg"));

        // Both previews are decoded at the size they are drawn (cropped to
        // cover it), not at the photo's 2400 x 1800.
        for (const char *name : { "facePreviewImage", "faceThumbnail" }) {
            QQuickItem *image = shown(root, QLatin1String(name));
            QVERIFY(image);
            // The item can be visible before its picture has loaded, and the implicit size means
            // nothing until then.
            QVERIFY(waitUntil([&] { return image->property("status").toInt() == 1; })); // Image.Ready
            const qreal ratio = harness.window()->effectiveDevicePixelRatio();
            const qreal shownPixels = std::ceil(image->width() * ratio) * std::ceil(image->height() * ratio);
            // An Image's implicit size is that of the decoded picture. Covering a square with a
            // 4:3 photo takes a third more pixels than the square: 100 x 100 needs about 134 x
            // 100, or 13,400, which is under the limit of 20,000. The full photo has 4,320,000.
            QVERIFY2(image->implicitWidth() * image->implicitHeight() <= 2 * shownPixels,
                qPrintable(QStringLiteral("%1 decoded at %2x%3 for %4x%5")
                               .arg(QLatin1String(name))
                               .arg(image->implicitWidth())
                               .arg(image->implicitHeight())
                               .arg(image->width())
                               .arg(image->height())));
        }
        harness.screenshot(QStringLiteral("playground_face"));

        click(harness.window(), shown(root, "launchButton"));
        QCOMPARE(session->router().location(), QStringLiteral("/stream"));
        QVERIFY2(harness.warnings().isEmpty(), qPrintable(harness.warnings().join('\n')));
    }

    void launchRefused()
    {
        // Both conditions fail at first: no face, and a balance just under 20 credits. The first
        // click shows that the missing face is reported before the credits.
        signIn(19.9);
        QmlHarness harness;
        QQuickItem *root = harness.show(QStringLiteral("PlaygroundScreen"));
        QVERIFY2(root, qPrintable(harness.warnings().join('\n')));
        click(harness.window(), shown(root, "launchButton"));
        QCOMPARE(textOf(root, "launchError"), RealtimeTabState::noFaceMessage);
        QVERIFY(!shown(root, "faceNotice"));

        auto *tab = root->property("tab").value<RealtimeTabState *>();
        tab->pickFaceImage(largeFace());
        // With a face chosen, the low balance is the reason left, and its message replaces the
        // first one.
        click(harness.window(), shown(root, "launchButton"));
        QCOMPARE(textOf(root, "launchError"), RealtimeTabState::noCreditsMessage);
        QCOMPARE(textOf(root, "balanceText"), QStringLiteral("9s remaining"));
        QCOMPARE(session->router().location(), QStringLiteral("/playground"));
        harness.screenshot(QStringLiteral("playground_refused"));

        // Remove keeps the banner in place of the gold notice.
        click(harness.window(), shown(root, "removeFaceButton"));
        QVERIFY(shown(root, "faceDropZone"));
        QVERIFY(shown(root, "launchError"));
        QVERIFY(!shown(root, "faceNotice"));
        QVERIFY2(harness.warnings().isEmpty(), qPrintable(harness.warnings().join('\n')));
    }

    // A file dropped on the zone is taken like a picked one; a second drop
    // onto the picture changes it; a refused drop says why.
    void faceDropped()
    {
        signIn(152);
        QmlHarness harness;
        QQuickItem *root = harness.show(QStringLiteral("PlaygroundScreen"));
        QVERIFY2(root, qPrintable(harness.warnings().join('\n')));
        QQuickWindow *window = harness.window();
        auto *tab = root->property("tab").value<RealtimeTabState *>();

        QQuickItem *zone = shown(root, "faceDropZone");
        // Noted inside the callback and checked after the drop, because a QVERIFY in the lambda
        // would return from the lambda and let the test run on.
        bool hovering = false;
        dropFiles(window, zone, { largeFace() }, [&] {
            hovering = waitUntil([&] { return shown(root, "faceDropArea")->property("hovering").toBool(); });
            harness.screenshot(QStringLiteral("playground_drop_hover"));
        });
        QVERIFY(hovering);
        QVERIFY(waitUntil([&] { return shown(root, "facePreview") != nullptr; }));
        QCOMPARE(textOf(root, "faceFileNameText"), QStringLiteral("portrait-of-a-streamer-with-a-long-file-name.jpg"));
        QVERIFY(!shown(root, "launchError"));

        const QString other = dir.filePath(QStringLiteral("other.png"));
        QImage(64, 64, QImage::Format_RGB32).save(other, "PNG");
        // The drop zone has given way to the preview by now, so the preview is the target. The
        // different file name is what shows the change.
        dropFiles(window, shown(root, "facePreview"), { QUrl::fromLocalFile(other) });
        QVERIFY(waitUntil([&] { return tab->faceImageName() == u"other.png"; }));

        // Two files at once are refused as a whole: the name checked below stays "other.png" and
        // the portrait is not taken.
        dropFiles(window, shown(root, "facePreview"), { QUrl::fromLocalFile(other), largeFace() });
        QVERIFY(waitUntil([&] { return shown(root, "launchError") != nullptr; }));
        QCOMPARE(textOf(root, "launchError"), ImageDrop::oneAtATimeMessage);
        QCOMPARE(tab->faceImageName(), QStringLiteral("other.png"));
        QVERIFY2(harness.warnings().isEmpty(), qPrintable(harness.warnings().join('\n')));
    }

    // Leaving the page (for a stream) and coming back keeps the face.
    void faceKeptWhenThePageIsBuiltAgain()
    {
        signIn(152);
        QmlHarness harness;
        QQuickItem *root = harness.show(QStringLiteral("PlaygroundScreen"));
        QVERIFY2(root, qPrintable(harness.warnings().join('\n')));
        auto *first = root->property("tab").value<RealtimeTabState *>();
        first->pickFaceImage(largeFace());
        QVERIFY(shown(root, "facePreview"));
        // Hides the old page first, so that the new one is the page in view.
        root->setVisible(false);

        root = harness.show(QStringLiteral("PlaygroundScreen"));
        QVERIFY(root);
        // A different state object shows that the page really was built again. The face therefore
        // comes from somewhere other than the first tab's own state.
        QVERIFY(root->property("tab").value<RealtimeTabState *>() != first);
        QVERIFY(shown(root, "facePreview"));
        QVERIFY(!shown(root, "faceNotice"));
        QCOMPARE(textOf(root, "faceFileNameText"), QStringLiteral("portrait-of-a-streamer-with-a-long-file-name.jpg"));
        click(harness.window(), shown(root, "launchButton"));
        QCOMPARE(session->router().location(), QStringLiteral("/stream"));
        QVERIFY2(harness.warnings().isEmpty(), qPrintable(harness.warnings().join('\n')));
    }
};

// Supplies main() with the application object. The .moc include after it is needed because the
// Q_OBJECT class is declared in a .cpp.
QTEST_MAIN(PlaygroundViewTest)
#include "playground_view_test.moc"
