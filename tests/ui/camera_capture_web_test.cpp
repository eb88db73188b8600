// The camera picker in a real web view: under Chromium's fake camera the
// live picture starts (the view grants the camera to the page's own origin)
// and "Capture" hands back a JPEG in an owner-only temporary file; "Cancel"
// hands back nothing and releases the camera. Without any camera (run as
// camera_capture_web_nocamera_test) the picker says so. Also the rules for
// the page's origin and for what the page may hand back.
#include "fixtures/test_support.h"
#include "platform/camera_capture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

using velmora::CameraCapture;
using velmora::test::waitUntil;

namespace {

// Drives one picker window, loaded once in initTestCase and reused by the slots after it, so the
// host window's picked and cancelled counts carry over from slot to slot. The browser flags in the
// environment decide which camera slots run: two need the fake device, noCamera needs its absence,
// and the others skip themselves. A camera slot opens the picker, waits for a status from the
// capture object, then acts through real clicks and keys and reads the outcome from the host
// window's properties. captureGivesAJpeg expects a count of exactly 1, so no earlier slot may pick
// a photo. The two table-driven slots need no camera.
bool fakeCamera()
{
    return qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").contains(u"--use-fake-device-for-media-stream");
}

// Returns the first visible match, or null if there is none. Visibility in Qt Quick includes the
// ancestors, so an item under a hidden parent counts as absent.
QQuickItem *shown(QObject *root, const QString &objectName)
{
    for (QQuickItem *item : root->findChildren<QQuickItem *>(objectName)) {
        if (item->isVisible())
            return item;
    }
    return nullptr;
}

} // namespace

class CameraCaptureWebTest : public QObject
{
    Q_OBJECT

    QQmlApplicationEngine *engine = nullptr;
    QQuickWindow *window = nullptr;
    // Both this and the capture object are borrowed from the loaded QML, so neither may be used
    // once the engine is deleted.
    QObject *picker = nullptr;
    CameraCapture *capture = nullptr;

    bool openPicker()
    {
        // The result of the call is not looked at: if it fails, "opened" stays false and the wait
        // below reports it.
        QMetaObject::invokeMethod(picker, "open");
        return waitUntil([&] { return picker->property("opened").toBool(); });
    }
    // Gives false on timeout instead of failing the test itself, so callers can print the capture
    // object's message as the reason.
    bool waitForStatus(CameraCapture::Status status, int ms = 60000)
    {
        return waitUntil([&] { return capture->status() == status; }, ms);
    }
    QString screenshot(const QString &name)
    {
        // Lets the event loop run so that pending changes are drawn before the window is grabbed.
        QTest::qWait(300);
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
        engine = new QQmlApplicationEngine(this);
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine->load(QUrl::fromLocalFile(QStringLiteral(VELMORA_CAMERA_HOST_QML)));
        // load() returns nothing, so an empty root list is the sign that the QML did not load.
        QVERIFY(!engine->rootObjects().isEmpty());
        window = qobject_cast<QQuickWindow *>(engine->rootObjects().constFirst());
        QVERIFY(window);
        picker = window->property("picker").value<QObject *>();
        QVERIFY(picker);
        capture = qobject_cast<CameraCapture *>(picker->property("capture").value<QObject *>());
        QVERIFY(capture);
        QVERIFY(waitUntil([&] { return window->isExposed(); }));
        // Keys go to the active window (Xvfb has no window manager to make it so).
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
    }
    void cleanupTestCase()
    {
        // Ends the QML objects while the application still exists. Deleting a child also takes it
        // off its parent's list, so the test object does not delete it again.
        delete engine;
        engine = nullptr;
    }

    void captureGivesAJpeg()
    {
        if (!fakeCamera())
            QSKIP("needs Chromium's fake camera");
        QVERIFY(openPicker());
        QVERIFY(shown(picker, "cameraViewLoader"));
        QVERIFY2(waitForStatus(CameraCapture::Status::Live), qPrintable(capture->message()));
        QVERIFY(!capture->cameraMissing());
        QQuickItem *button = shown(picker, "cameraCaptureButton");
        // The live status and the enabled button are awaited separately, because a click on a
        // disabled button would do nothing.
        QVERIFY(waitUntil([&] { return button->isEnabled(); }));
        screenshot(QStringLiteral("camera_capture_live"));

        velmora::test::click(window, button);
        QVERIFY(waitUntil([&] { return window->property("pickedCount").toInt() == 1; }, 30000));
        QVERIFY(waitUntil([&] { return !picker->property("visible").toBool(); }));
        QCOMPARE(capture->status(), CameraCapture::Status::Idle); // the view and its camera are gone

        const QString path = window->property("lastPicked").toUrl().toLocalFile();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // A JPEG opens with the marker FF D8, followed by the FF of the next marker.
        QVERIFY(bytes.startsWith("\xFF\xD8\xFF"));
        const QImage photo = QImage::fromData(bytes, "JPG");
        QVERIFY(!photo.isNull());
        QVERIFY2(photo.width() >= 320 && photo.height() >= 240,
            qPrintable(QStringLiteral("%1x%2").arg(photo.width()).arg(photo.height())));
        // Qt keeps the group bits in 0x0070 and the others' bits in 0x0007. Owner read and write,
        // 0x6600, masks to 0 and passes; with read for everybody, 0x6644, the mask leaves 0x0044
        // and the check fails. The folder must pass the same test.
        QCOMPARE(QFileInfo(path).permissions() & 0x0077, QFileDevice::Permissions());
        QCOMPARE(QFileInfo(QFileInfo(path).absolutePath()).permissions() & 0x0077, QFileDevice::Permissions());
        qDebug().noquote() << "photo:" << path << photo.width() << "x" << photo.height() << bytes.size() << "bytes";
    }

    void cancelHandsBackNothing()
    {
        if (!fakeCamera())
            QSKIP("needs Chromium's fake camera");
        // Counts are compared with these starting values, since captureGivesAJpeg may already have
        // raised the picked count to 1.
        const int picked = window->property("pickedCount").toInt();
        const int cancelled = window->property("cancelledCount").toInt();
        QVERIFY(openPicker());
        QVERIFY2(waitForStatus(CameraCapture::Status::Live), qPrintable(capture->message()));
        velmora::test::click(window, shown(picker, "cameraCancelButton"));
        QVERIFY(waitUntil([&] { return !picker->property("visible").toBool(); }));
        QCOMPARE(window->property("cancelledCount").toInt(), cancelled + 1);
        QCOMPARE(window->property("pickedCount").toInt(), picked);
        QVERIFY(waitForStatus(CameraCapture::Status::Idle, 5000));

        // Esc closes it too, also after a click on the live picture.
        QVERIFY(openPicker());
        // Going live a second time also shows that the camera can be taken again after Cancel.
        QVERIFY2(waitForStatus(CameraCapture::Status::Live), qPrintable(capture->message()));
        velmora::test::click(window, shown(picker, "cameraViewLoader"));
        // (Seen once under heavy load: the box stayed open. Say where the key went.)
        const QString keyWentTo = QDebug::toString(window->activeFocusItem());
        // The focus item was noted before this key, because closing the picker can move the focus.
        QTest::keyClick(window, Qt::Key_Escape);
        QVERIFY2(waitUntil([&] { return !picker->property("visible").toBool(); }, 15000),
            qPrintable(
                QStringLiteral("Esc went to %1; focus window %2, this window %3")
                    .arg(keyWentTo, QDebug::toString(QGuiApplication::focusWindow()), QDebug::toString(window))));
        // Esc counts as a cancel just as the button does: one from each opening makes two.
        QCOMPARE(window->property("cancelledCount").toInt(), cancelled + 2);
    }

    void noCamera()
    {
        if (fakeCamera())
            QSKIP("runs without a camera (camera_capture_web_nocamera_test)");
        QVERIFY(openPicker());
        QVERIFY2(waitForStatus(CameraCapture::Status::NoCamera), qPrintable(capture->message()));
        QCOMPARE(shown(picker, "cameraMessage")->property("text").toString(), QStringLiteral("No camera found"));
        QVERIFY(capture->cameraMissing());
        QVERIFY(!shown(picker, "cameraCaptureButton")->isEnabled());
        screenshot(QStringLiteral("camera_capture_no_camera"));
        QTest::keyClick(window, Qt::Key_Escape);
        QVERIFY(waitUntil([&] { return !picker->property("visible").toBool(); }));
        // Zero can be expected outright, because the slot that picks a photo skips itself in this
        // run.
        QCOMPARE(window->property("pickedCount").toInt(), 0);
    }

    void pageOrigin_data()
    {
        QTest::addColumn<QUrl>("origin");
        QTest::addColumn<bool>("ours");
        QTest::newRow("the page") << QUrl("http://127.0.0.1/") << true;
        // 80 is the default port of http, so writing it out names the same origin.
        QTest::newRow("the page, port written") << QUrl("http://127.0.0.1:80") << true;
        QTest::newRow("another port") << QUrl("http://127.0.0.1:8700/") << false;
        QTest::newRow("https") << QUrl("https://127.0.0.1/") << false;
        QTest::newRow("localhost") << QUrl("http://localhost/") << false;
        QTest::newRow("a web site") << QUrl("https://example.com/") << false;
    }
    void pageOrigin()
    {
        QFETCH(QUrl, origin);
        QTEST(capture->isPageOrigin(origin), "ours");
    }

    void handedBack_data()
    {
        QTest::addColumn<QString>("dataUrl");
        QTest::addColumn<bool>("accepted");
        // Only the first four bytes resemble a JPEG and the rest is filler, so the accepted row
        // shows that a decodable picture is not required.
        const QByteArray jpeg = QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(64, 'j');
        const QString prefix = QStringLiteral("data:image/jpeg;base64,");
        QTest::newRow("jpeg") << prefix + QString::fromLatin1(jpeg.toBase64()) << true;
        // This row pairs the right prefix with the wrong bytes; the next pairs JPEG bytes with the
        // wrong prefix, so each check is tried alone.
        QTest::newRow("png bytes") << prefix + QString::fromLatin1(QByteArray("\x89PNG\r\n\x1A\n0000").toBase64())
                                   << false;
        QTest::newRow("png data url") << "data:image/png;base64," + QString::fromLatin1(jpeg.toBase64()) << false;
        QTest::newRow("bad base64") << prefix + "####" << false;
        // The 68 bytes of the accepted sample plus 10485760 make 10485828, just past the limit,
        // and the valid start leaves size as the one reason to refuse.
        QTest::newRow("over 10 MiB") << prefix
                + QString::fromLatin1((jpeg + QByteArray(10 * 1024 * 1024, 'x')).toBase64())
                                     << false;
        QTest::newRow("a web address") << "https://example.com/a.jpg" << false;
    }
    void handedBack()
    {
        QFETCH(QString, dataUrl);
        QTEST(CameraCapture::decodeJpeg(dataUrl).ok(), "accepted");
    }
};

int main(int argc, char *argv[])
{
    // Qt WebEngine has to be initialized before the application object is created.
    QtWebEngineQuick::initialize();
    QGuiApplication app(argc, argv);
    CameraCaptureWebTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "camera_capture_web_test.moc"
