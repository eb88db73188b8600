// The proof dialog offscreen over a plain page: each look (empty form, image
// attached, the two error placements, uploading, success) rendered to PNG,
// its size and scrolling in small windows, the preview decoded at display
// size, the source sheet (and whether "Take a Photo" has a camera), a file
// dropped onto the box, and every way of closing it. Any QML warning fails.
#include "fixtures/fake_service.h"
#include "fixtures/test_support.h"
#include "platform/camera_capture_devices.h"
#include "screens/billing/payment_proof_dialog.h"
#include "services/api_service.h"
#include "services/token_store.h"
#include "theme/fonts.h"
#include "theme/palette.h"

#include <QDir>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroTask>

using namespace velmora;
using velmora::test::centreOf;
using velmora::test::FakeService;
using velmora::test::QmlHarness;
using velmora::test::ScriptedReply;
using velmora::test::waitUntil;

namespace {

// The payment id in this path has to be the one the host page gives the dialog, which looks() also
// expects in the payment line. With another id the scripted replies would not match the upload.
const QString proofPath = QStringLiteral("/api/v1/auth/payments/pay_3f9a2c71d04e8b15/proof/");

// Takes a QObject because the dialog itself is not a QQuickItem. The search follows QObject
// children at any depth, and null means absent or hidden, which looks() compares directly with
// what it expects.
QQuickItem *shown(QObject *root, const QString &objectName)
{
    for (QQuickItem *item : root->findChildren<QQuickItem *>(objectName)) {
        if (item->isVisible())
            return item;
    }
    return nullptr;
}

// A receipt-like picture: a tall white slip on grey, some dark lines.
QString writeReceipt(const QTemporaryDir &dir, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(0x55, 0x5a, 0x60));
    // The slip covers half the width and ten twelfths of the height. For 900x1400 it starts at
    // (225, 116) and measures 450x1166.
    const QRect slip(size.width() / 4, size.height() / 12, size.width() / 2, size.height() * 10 / 12);
    for (int y = slip.top(); y < slip.bottom(); ++y) {
        for (int x = slip.left(); x < slip.right(); ++x) {
            // Dark rows repeat every sixteenth of the height and are an eightieth of it thick,
            // leaving the right fifth of the slip white. At 1400 high that is 17 dark rows in
            // every 87, ending 90 pixels before the slip's edge. The height must be at least 16,
            // or the remainder would divide by zero, and at least 80 for dark rows to appear.
            const bool line
                = (y - slip.top()) % (size.height() / 16) < size.height() / 80 && x < slip.right() - slip.width() / 5;
            image.setPixel(x, y, line ? qRgb(40, 40, 40) : qRgb(250, 250, 245));
        }
    }
    // The size is part of the name, so pictures of different sizes can share one folder without
    // overwriting each other.
    const QString path = dir.filePath(QStringLiteral("receipt-%1x%2.png").arg(size.width()).arg(size.height()));
    image.save(path);
    return path;
}

// Whether the browser engine is told to use its fake camera, for one scope.
class FakeCameraFlag
{
public:
    // m_before is set in the initialiser list, so it takes the outer value before the body changes
    // the variable.
    explicit FakeCameraFlag(bool on)
        : m_before(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"))
    {
        if (on)
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--use-fake-device-for-media-stream");
        else
            qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    }
    // Runs on leaving the scope, also when a failed QVERIFY returns from the test early, so the
    // setting does not reach the next test.
    ~FakeCameraFlag() { qputenv("QTWEBENGINE_CHROMIUM_FLAGS", m_before); }

private:
    QByteArray m_before;
};

// Types text into the focused item, one key at a time.
void typeText(QQuickWindow *window, const QString &text)
{
    // The keys go to the window, which passes them to the item with active focus, so the caller
    // has to set the focus first. toLatin1() gives 0 for characters outside Latin-1, so the text
    // must stay within that set.
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

} // namespace

// init() gives each test a new service and a loaded access token. The test then calls showHost(),
// which fills dialog and state, and openDialog() after it; the other helpers rely on both
// pointers. cleanup() checks the QML warnings and takes everything down again.
class PaymentProofDialogUiTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeService> service;
    // Handed to ApiService by address, so it lives as long as the test object and only its values
    // are replaced for each test.
    MemoryTokenStore store;
    // Declared in this order so that destruction, which runs backwards, removes the host first,
    // then the window, and the harness with the QML engine last. cleanup() keeps the same order.
    std::unique_ptr<QmlHarness> harness;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QObject> host;
    // Both pointers are borrowed from the host's object tree. They are valid from a successful
    // showHost() until host is reset, and cleanup() sets them back to null.
    QObject *dialog = nullptr;
    PaymentProofDialogState *state = nullptr;
    QTemporaryDir dir;
    QString receipt;

    QString warnings() const { return harness->warnings().join(QLatin1Char('\n')); }

    // Loads the host page into a window of the given size. It returns false if the page does not
    // load, the window is not exposed in time, or the dialog or its controller is not found, so
    // callers check it before using dialog or state.
    bool showHost(QSize size)
    {
        harness = std::make_unique<QmlHarness>();
        QQmlComponent component(&harness->engine(), QUrl::fromLocalFile(QStringLiteral(VELMORA_PROOF_HOST_QML)));
        // create() returns null when the page has errors. The cast below then gives null as well,
        // and the component's error text is printed before giving up.
        host.reset(component.create());
        auto *content = qobject_cast<QQuickItem *>(host.get());
        if (!content) {
            qWarning().noquote() << component.errorString() << warnings();
            return false;
        }
        window = std::make_unique<QQuickWindow>();
        window->setColor(QColor(0x0B, 0x0E, 0x11));
        window->resize(size);
        // This sets only the visual parent, so the page is drawn in the window while host remains
        // its owner. The size is set by hand too, as a parent item does not resize its children.
        content->setParentItem(window->contentItem());
        content->setSize(QSizeF(size));
        window->show();
        dialog = host->property("dialog").value<QObject *>();
        state = dialog ? qobject_cast<PaymentProofDialogState *>(dialog->property("controller").value<QObject *>())
                       : nullptr;
        return waitUntil([&] { return window->isExposed(); }) && state;
    }
    // Waits for "opened", which a popup sets only once its enter transition has finished. Clicks
    // and measurements after this call therefore meet a dialog that has come to rest.
    bool openDialog()
    {
        QMetaObject::invokeMethod(dialog, "open");
        return waitUntil([&] { return dialog->property("opened").toBool(); });
    }
    // Waits on "visible" because a popup stays visible until its exit transition is over.
    bool closed()
    {
        return waitUntil([&] { return !dialog->property("visible").toBool(); });
    }
    QQuickItem *box() const { return dialog->property("background").value<QQuickItem *>(); }
    // The rectangle is in scene coordinates, which here match the window's, so it can be compared
    // with the window size and with mapped item positions.
    QRectF boxRect() const
    {
        QQuickItem *background = box();
        return background->mapRectToScene(background->boundingRect());
    }
    QString screenshot(const QString &name)
    {
        QTest::qWait(300); // the box's height animation and the fade
        // The folder comes from the environment if the variable is set, otherwise it is
        // "screenshots" under the working directory. It is created when missing.
        const QString folder = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR", QStringLiteral("screenshots"));
        QDir().mkpath(folder);
        const QString path = QDir(folder).absoluteFilePath(name + QStringLiteral(".png"));
        window->grabWindow().save(path);
        qDebug().noquote() << "screenshot:" << path;
        return path;
    }

private Q_SLOTS:
    void initTestCase()
    {
        velmora::registerApplicationFonts();
        QVERIFY(dir.isValid());
        // Written once and shared by the tests, which only read it.
        receipt = writeReceipt(dir, QSize(900, 1400));
    }
    void init()
    {
        service = std::make_unique<FakeService>();
        // The token is put in the store before loadTokens() reads it. waitFor() runs an event loop
        // until the coroutine is done, so the token is loaded before the test body starts.
        store.values = { { TokenStore::accessTokenKey, "access" } };
        ApiService::instance().configure(QUrl(service->origin().toString() + "/api/v1"), &store);
        QCoro::waitFor(ApiService::instance().loadTokens());
    }
    void cleanup()
    {
        // The warnings have to be read before the harness that collected them is destroyed below.
        // A test without a harness has nothing to check.
        QVERIFY2(!harness || harness->warnings().isEmpty(), qPrintable(warnings()));
        // The page goes before the window that shows it, and both go before the harness, whose
        // engine created the page.
        host.reset();
        window.reset();
        harness.reset();
        dialog = nullptr;
        state = nullptr;
        service.reset();
    }

    // Each look, with what must and must not show in it.
    void looks_data()
    {
        QTest::addColumn<QString>("look");
        QTest::newRow("form empty") << "empty";
        QTest::newRow("with image") << "image";
        QTest::newRow("error under the box") << "error-under";
        QTest::newRow("error in the form") << "error-in-form";
        QTest::newRow("uploading") << "uploading";
        QTest::newRow("success") << "success";
    }
    void looks()
    {
        QFETCH(QString, look);
        QVERIFY(showHost(QSize(1280, 800)));
        QVERIFY(openDialog());
        QCOMPARE(shown(dialog, "proofPaymentLine")->property("text").toString(),
            QStringLiteral("Payment #pay_3f9a2c71d04e8b15"));
        // Only these two looks go without a picture: the empty form, and the error that is caused
        // by submitting without one.
        const bool withImage = look != u"empty" && look != u"error-under";
        if (withImage)
            state->pickImage(QUrl::fromLocalFile(receipt));
        // Hash and notes are filled in for every look, so in "error-under" the missing picture is
        // the only thing left to complain about.
        state->setTxHash(QStringLiteral("0x9f2c4e71ab03d5e6f1c2b3a4958d7e6f0a1b2c3d4e5f60718293a4b5c6d7e8f9"));
        state->setNotes(QStringLiteral("Sent from my Binance wallet at 14:05 UTC."));

        // Keeps the running upload for the "uploading" look. A QCoro task starts when it is
        // called, so the dialog is already busy without anyone waiting for it; waitFor() on a
        // reply that never comes would not return.
        std::optional<QCoro::Task<>> upload;
        if (look == u"error-under") {
            QCoro::waitFor(state->submitProof());
        } else if (look == u"error-in-form") {
            service->on("POST", proofPath,
                ScriptedReply::json(400, QJsonObject{ { "error", "We could not find this transaction hash." } }));
            QCoro::waitFor(state->submitProof());
        } else if (look == u"uploading") {
            service->on("POST", proofPath, ScriptedReply::never());
            upload = state->submitProof();
        } else if (look == u"success") {
            service->on("POST", proofPath, ScriptedReply::json(201, QJsonObject{ { "detail", "Proof received." } }));
            QCoro::waitFor(state->submitProof());
        }

        // The height is polled because the box grows with an animation: 130 when empty, 190 with a
        // picture. In the success look the box is not shown, and the missing item counts as 0.
        QTRY_COMPARE(shown(dialog, "attachBox") ? shown(dialog, "attachBox")->height() : 0.0,
            look == u"success" ? 0.0
                : withImage    ? 190.0
                               : 130.0);
        // Each part is compared with the exact condition for showing it, so a part that appears in
        // the wrong look fails just like one that is missing.
        QCOMPARE(shown(dialog, "proofPreview") != nullptr, withImage && look != u"success");
        QCOMPARE(shown(dialog, "attachPrompt") != nullptr, !withImage && look != u"success");
        QCOMPARE(shown(dialog, "errorUnderBox") != nullptr, look == u"error-under");
        QCOMPARE(shown(dialog, "errorInForm") != nullptr, look == u"error-in-form");
        QCOMPARE(shown(dialog, "proofSuccess") != nullptr, look == u"success");
        if (look == u"error-under") {
            QCOMPARE(shown(dialog, "errorUnderBox")->property("text").toString(),
                QStringLiteral("Please attach a screenshot or receipt first."));
        }
        if (look != u"success") {
            QQuickItem *button = shown(dialog, "submitProofButton");
            QCOMPARE(button->property("text").toString(),
                look == u"uploading" ? QStringLiteral("Uploading…") : QStringLiteral("Submit Proof"));
            // The button is locked while an upload runs, which prevents a second submit; after
            // either error it is enabled again for another try.
            QCOMPARE(button->isEnabled(), look != u"uploading");
        }
        QCOMPARE(boxRect().width(), 440.0);
        screenshot(QStringLiteral("payment_proof_") + look);

        // Holds a task only in the "uploading" look.
        if (upload) {
            // Closing by a click outside while the upload runs: closed at once,
            // and the answer that never comes stops nothing.
            QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(20, 20));
            QVERIFY(closed());
            QVERIFY(!state->isOpen());
        }
    }

    // The danger outline without an image, the accent one otherwise.
    void outlineColour()
    {
        QVERIFY(showHost(QSize(1280, 800)));
        QVERIFY(openDialog());
        // Reads the colour through the border object anew on each call, so every comparison below
        // sees the current state.
        auto outline = [&] {
            QObject *border = shown(dialog, "attachOutline")->property("border").value<QObject *>();
            return border->property("color").value<QColor>().rgba();
        };
        // Both colours are compared as 8-bit RGBA values, so tiny differences between
        // floating-point colour components do not matter.
        const QRgb accent35 = Palette::tint(Palette::accent(), 0.35).rgba();
        QCOMPARE(outline(), accent35);
        QCoro::waitFor(state->submitProof()); // no image yet
        QCOMPARE(outline(), Palette::danger().rgba());
        state->pickImage(QUrl::fromLocalFile(receipt)); // the message is cleared
        QCOMPARE(outline(), accent35);
        service->on("POST", proofPath, ScriptedReply::json(400, QJsonObject{ { "error", "No." } }));
        QCoro::waitFor(state->submitProof());
        QCOMPARE(outline(), accent35); // the message is in the form
        state->removeImage();
        // Removing the picture after the failed upload is enough to bring the danger outline back;
        // no further submit is needed.
        QCOMPARE(outline(), Palette::danger().rgba());
    }

    // At most 440 wide, centred; in a short window the form scrolls to its button.
    void sizesAndScrolling_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1280x800") << QSize(1280, 800);
        QTest::newRow("420x360") << QSize(420, 360);
    }
    void sizesAndScrolling()
    {
        QFETCH(QSize, size);
        QVERIFY(showHost(size));
        QVERIFY(openDialog());
        state->pickImage(QUrl::fromLocalFile(receipt));
        QTest::qWait(300);
        const QRectF rect = boxRect();
        // A narrow window leaves 32 pixels beside the box in total: 420 wide gives 388, while 1280
        // wide reaches the limit of 440.
        QCOMPARE(rect.width(), qMin(440.0, size.width() - 32.0));
        // One pixel of tolerance allows for a box placed on whole pixels when the exact centre is
        // a fraction.
        QVERIFY(qAbs(rect.center().x() - size.width() / 2.0) <= 1.0);
        QVERIFY(rect.top() >= 0 && rect.bottom() <= size.height());
        auto *scroller = shown(dialog, "proofScroll");
        const qreal overflow = scroller->property("contentHeight").toReal() - scroller->height();
        // The limit of 700 only separates the two rows: at 800 high the whole form fits, at 360 it
        // has to scroll.
        QCOMPARE(overflow > 0, size.height() < 700);
        if (overflow > 0) {
            screenshot(QStringLiteral("payment_proof_short_window_top"));
            // The overflow is also the largest scroll offset. With the content at its end, the
            // bottom of the submit button must lie within the box, give or take a pixel.
            scroller->setProperty("contentY", overflow);
            QQuickItem *button = shown(dialog, "submitProofButton");
            QVERIFY(button->mapToScene(QPointF(0, button->height())).y() <= rect.bottom() + 1);
            screenshot(QStringLiteral("payment_proof_short_window_end"));
        }
    }

    // A large photo is decoded at the size it is shown at, never in full: a
    // tall one at the box's height, a wide one at its width.
    void previewDecodedAtDisplaySize_data()
    {
        QTest::addColumn<QSize>("photo");
        QTest::addColumn<bool>("tall");
        QTest::newRow("tall 3000x4000") << QSize(3000, 4000) << true;
        QTest::newRow("wide 4000x1000") << QSize(4000, 1000) << false;
    }
    void previewDecodedAtDisplaySize()
    {
        QFETCH(QSize, photo);
        QFETCH(bool, tall);
        const QString large = writeReceipt(dir, photo);
        QVERIFY(showHost(QSize(1280, 800)));
        QVERIFY(openDialog());
        state->pickImage(QUrl::fromLocalFile(large));
        // The state reports the photo's full size, although the preview below is decoded much
        // smaller.
        QCOMPARE(state->imageSize(), photo);
        QQuickItem *preview = nullptr;
        // The item is looked up again on each poll, as it may not be shown yet. The pointer is
        // kept outside the lambda for the measurements that follow.
        QVERIFY(waitUntil([&] {
            preview = shown(dialog, "proofPreview");
            return preview && preview->property("status").toInt() == 1; // Image.Ready
        }));
        QTest::qWait(300); // the box grows to 190
        // The room for the picture is 380x178: the dialog's 440 less 48 and 12, and the box's 190
        // less 12. A 3000x4000 photo fits by height as 133.5x178, a 4000x1000 one by width as
        // 380x95.
        const QSizeF area(440 - 48 - 12, 190 - 12);
        const qreal dpr = window->effectiveDevicePixelRatio();
        // The implicit size is that of the decoded picture. Dividing by the pixel ratio makes it
        // comparable with item sizes on a scaled screen.
        const QSizeF decoded(preview->implicitWidth() / dpr, preview->implicitHeight() / dpr);
        QVERIFY2(decoded.width() <= area.width() && decoded.height() <= area.height(),
            qPrintable(QStringLiteral("%1x%2").arg(decoded.width()).arg(decoded.height())));
        // The check above rules out a picture decoded too large, this one a picture decoded too
        // small: the side that limits the fit must be filled to within one pixel.
        QVERIFY(tall ? decoded.height() >= area.height() - 1 : decoded.width() >= area.width() - 1);
        // Item and decoded picture have the same size, so the preview is drawn without being
        // scaled again.
        QCOMPARE(preview->width(), decoded.width());
        QCOMPARE(preview->height(), decoded.height());
    }

    // The dialog's cameras: none on this machine's device folder, unless a
    // test turns the browser engine's fake camera on.
    CameraDevices *cameras() const { return dialog->property("cameras").value<CameraDevices *>(); }

    // The attachment box opens the sheet with its two sources; Esc closes the
    // sheet alone, then the dialog.
    void sourceSheet()
    {
        // Set before the page is created and kept until the test returns, so the variable is in
        // place whenever the sheet asks for cameras.
        const FakeCameraFlag fakeCamera(true);
        QVERIFY(showHost(QSize(1280, 800)));
        // The temporary folder holds pictures but no video devices, so the result does not depend
        // on the cameras of the machine running the test.
        cameras()->setDeviceFolder(dir.path());
        QVERIFY(openDialog());
        velmora::test::click(window.get(), shown(dialog, "attachBox"));
        QObject *sheet = dialog->findChild<QObject *>(QStringLiteral("proofSourceSheet"));
        QVERIFY(sheet);
        QVERIFY(waitUntil([&] { return sheet->property("opened").toBool(); }));
        QQuickItem *gallery = shown(dialog, "galleryEntry");
        QQuickItem *camera = shown(dialog, "cameraEntry");
        QVERIFY(gallery && camera);
        QCOMPARE(gallery->property("text").toString(), QStringLiteral("Choose from Gallery"));
        QCOMPARE(gallery->property("subtitle").toString(), QStringLiteral("Pick a saved screenshot"));
        QCOMPARE(camera->property("text").toString(), QStringLiteral("Take a Photo"));
        QCOMPARE(camera->property("subtitle").toString(), QStringLiteral("Photograph your receipt"));
        // The sheet stands on the window's bottom edge.
        const QRectF sheetRect
            = gallery->mapRectToScene(gallery->boundingRect()).united(camera->mapRectToScene(camera->boundingRect()));
        // The two entries together stand for the sheet's content. Their lower edge may end at most
        // 40 pixels above the window's bottom at 800, which leaves room for padding.
        QVERIFY(sheetRect.bottom() <= 800 && sheetRect.bottom() > 800 - 40);
        screenshot(QStringLiteral("payment_proof_source_sheet"));

        QTest::keyClick(window.get(), Qt::Key_Escape);
        QVERIFY(waitUntil([&] { return !sheet->property("visible").toBool(); }));
        // The first Esc must close only the sheet. If it reached the dialog too, the second key
        // press would have nothing left to prove.
        QVERIFY(dialog->property("visible").toBool());
        QTest::keyClick(window.get(), Qt::Key_Escape);
        QVERIFY(closed());
        QVERIFY(!state->isOpen());
    }

    // "Take a Photo" knows whether there is a camera before it is tried: the
    // sheet asks the platform each time it opens, and not before.
    void takeAPhotoKnowsAboutCameras_data()
    {
        QTest::addColumn<bool>("camera");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("a camera") << true << "Photograph your receipt";
        QTest::newRow("no camera") << false << "No camera found";
    }
    void takeAPhotoKnowsAboutCameras()
    {
        QFETCH(bool, camera);
        const FakeCameraFlag flag(camera);
        QVERIFY(showHost(QSize(1280, 800)));
        cameras()->setDeviceFolder(dir.path()); // no video devices in there
        QVERIFY(openDialog());
        // Opening the dialog alone must not look for cameras; only opening the sheet does.
        QCOMPARE(cameras()->checks(), 0);
        QObject *sheet = dialog->findChild<QObject *>(QStringLiteral("proofSourceSheet"));
        // The sheet is opened twice to show that the answer is not remembered. The counter must
        // equal the number of openings, so exactly one check belongs to each.
        for (int opening = 1; opening <= 2; ++opening) {
            velmora::test::click(window.get(), shown(dialog, "attachBox"));
            QVERIFY(waitUntil([&] { return sheet->property("opened").toBool(); }));
            QCOMPARE(cameras()->checks(), opening);
            QQuickItem *entry = shown(dialog, "cameraEntry");
            QVERIFY(entry);
            // QTEST compares with the "subtitle" column of the current data row, so no QFETCH is
            // needed for it.
            QTEST(entry->property("subtitle").toString(), "subtitle");
            QCOMPARE(entry->isEnabled(), camera);
            if (opening == 1 && !camera)
                screenshot(QStringLiteral("payment_proof_source_sheet_no_camera"));
            QTest::keyClick(window.get(), Qt::Key_Escape);
            QVERIFY(waitUntil([&] { return !sheet->property("visible").toBool(); }));
        }
    }

    // A file dragged onto the attachment box is taken like a picked one.
    void droppedFileIsTakenLikeAPickedOne_data()
    {
        QTest::addColumn<QString>("file"); // "receipt", "text" or a URL
        QTest::addColumn<bool>("attached");
        QTest::addColumn<QString>("error");
        QTest::newRow("an image") << "receipt" << true << "";
        QTest::newRow("not an image") << "text" << false << "This file is not a JPEG, PNG or WEBP image.";
        QTest::newRow("a web address") << "https://example.com/receipt.png" << false
                                       << PaymentProofDialogState::notAFileMessage;
    }
    void droppedFileIsTakenLikeAPickedOne()
    {
        QFETCH(QString, file);
        QFETCH(bool, attached);
        QFETCH(QString, error);
        // For the first two rows this value is only a keyword and is replaced below by a local
        // file. The third row keeps it as the web address that must be refused.
        QUrl url(file);
        if (file == u"receipt") {
            url = QUrl::fromLocalFile(receipt);
        } else if (file == u"text") {
            // The name ends in .png although the content is plain text, so the refusal has to come
            // from the content and not from the extension.
            const QString path = dir.filePath(QStringLiteral("notes.png"));
            QFile text(path);
            QVERIFY(text.open(QIODevice::WriteOnly));
            text.write("just some words, not a picture");
            url = QUrl::fromLocalFile(path);
        }
        QVERIFY(showHost(QSize(1280, 800)));
        QVERIFY(openDialog());
        QQuickItem *box = shown(dialog, "attachBox");
        const QPoint at = centreOf(box);
        // The drag events hold only a pointer to this object, so it has to outlive all three of
        // them.
        QMimeData mime;
        mime.setUrls({ url });
        // Enter, move and drop are sent in the order of a real drag. sendEvent() delivers each one
        // before it returns, so the hover state and the result can be checked right after without
        // waiting.
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &move);
        QVERIFY(shown(dialog, "attachDropArea")->property("containsDrag").toBool());
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &drop);
        QCOMPARE(state->hasImage(), attached);
        // Only the start of the message is compared, so the dialog may add further words after it.
        if (error.isEmpty())
            QVERIFY2(state->errorText().isEmpty(), qPrintable(state->errorText()));
        else
            QVERIFY2(state->errorText().startsWith(error), qPrintable(state->errorText()));
        if (!attached)
            QVERIFY(shown(dialog, "errorUnderBox"));
    }

    // ×, Done, a click outside: each closes, and the next opening is fresh.
    void closing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("close button") << "x";
        QTest::newRow("click outside") << "outside";
        QTest::newRow("done") << "done";
    }
    void closing()
    {
        QFETCH(QString, how);
        QVERIFY(showHost(QSize(1280, 800)));
        QVERIFY(openDialog());
        // Picture and note are set so that the second opening has something to lose; on an
        // untouched form the final check would prove nothing.
        state->pickImage(QUrl::fromLocalFile(receipt));
        state->setNotes(QStringLiteral("note"));
        if (how == u"x") {
            velmora::test::click(window.get(), shown(dialog, "proofCloseButton"));
        } else if (how == u"outside") {
            // The box is 440 wide and centred in 1280, so it spans x from 420 to 860, and a click
            // at x = 30 lands outside it at any height.
            QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(30, 400));
        } else {
            // The Done button belongs to the success look, so this way of closing needs an
            // accepted upload first.
            service->on("POST", proofPath, ScriptedReply::json(201, QJsonObject()));
            velmora::test::click(window.get(), shown(dialog, "submitProofButton"));
            QVERIFY(waitUntil([&] { return shown(dialog, "proofDoneButton") != nullptr; }));
            velmora::test::click(window.get(), shown(dialog, "proofDoneButton"));
        }
        QVERIFY(closed());
        QVERIFY(!state->isOpen());
        // Reopens the same dialog object. Picture, notes and the done mark must be gone, and the
        // empty prompt must be back.
        QVERIFY(openDialog());
        QVERIFY(!state->hasImage() && state->notes().isEmpty() && !state->done());
        QVERIFY(shown(dialog, "attachPrompt"));
    }

    // Typing goes to the state; Enter in the hash field submits.
    void typingAndEnter()
    {
        QVERIFY(showHost(QSize(1280, 800)));
        QVERIFY(openDialog());
        state->pickImage(QUrl::fromLocalFile(receipt));
        service->on("POST", proofPath, ScriptedReply::json(201, QJsonObject()));
        // The named item wraps the actual input, which it offers as "field". The focus has to go
        // to that inner item for the typed keys to arrive.
        QQuickItem *hash = shown(dialog, "txHashField")->property("field").value<QQuickItem *>();
        hash->forceActiveFocus();
        typeText(window.get(), QStringLiteral("0xbeef"));
        QCOMPARE(state->txHash(), QStringLiteral("0xbeef"));
        QQuickItem *notes = shown(dialog, "notesField");
        notes->forceActiveFocus();
        typeText(window.get(), QStringLiteral("first line"));
        QTest::keyClick(window.get(), Qt::Key_Return); // a new line in the note, no submit
        typeText(window.get(), QStringLiteral("second"));
        QCOMPARE(state->notes(), QStringLiteral("first line\nsecond"));
        // Shows that Return in the notes sent nothing. This has to be checked before the hash
        // field submits.
        QCOMPARE(service->count(proofPath), 0);
        hash->forceActiveFocus();
        QTest::keyClick(window.get(), Qt::Key_Return);
        QVERIFY(waitUntil([&] { return state->done(); }));
        // The first request is the upload just made, since none was counted before it. The note's
        // line break must arrive in the body as a real one.
        QVERIFY(service->requests().first().body.contains("first line\nsecond"));
    }
};

QTEST_MAIN(PaymentProofDialogUiTest)
#include "payment_proof_dialog_ui_test.moc"
