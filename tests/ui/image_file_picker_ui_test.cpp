// The image picker where the platform has no file dialog of its own (as
// offscreen): Qt Quick draws one, and its path bar must stay readable under a
// dark palette such as the client's, not light text on Qt's fixed white. It
// opens in the Pictures folder the first time, then where the user last
// picked.
#include "fixtures/test_support.h"
#include "platform/picker_folder.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using velmora::PickerFolder;
using velmora::test::QmlHarness;
using velmora::test::waitUntil;

namespace {

// The dialog's path bar: the one item with an up button and a path field.
QQuickItem *pathBar(QQuickItem *item)
{
    if (item->property("upButton").isValid() && item->property("textField").isValid())
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = pathBar(child))
            return found;
    }
    return nullptr;
}

// The dialog's entry for a file, once its folder is listed.
QQuickItem *fileEntry(QQuickItem *item, const QUrl &file)
{
    if (item->isVisible() && item->property("file").toUrl() == file)
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = fileEntry(child, file))
            return found;
    }
    return nullptr;
}

} // namespace

class ImageFilePickerUiTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void thePathBarIsReadableUnderADarkPalette()
    {
        QmlHarness harness;
        QQuickItem *picker = harness.show(QStringLiteral("ImageFilePicker"), {}, QSize(1000, 700));
        QVERIFY2(picker, qPrintable(harness.warnings().join(QLatin1Char('\n'))));
        // The client's kind of palette: light text on dark.
        const QColor darkSurface("#1c2026");
        const QColor lightText("#f1f3f5");
        auto *palette = harness.window()->property("palette").value<QObject *>();
        QVERIFY(palette);
        for (const char *role : { "window", "base", "button" })
            palette->setProperty(role, darkSurface);
        for (const char *role : { "windowText", "text", "buttonText" })
            palette->setProperty(role, lightText);
        QVERIFY(QMetaObject::invokeMethod(picker, "open"));

        QQuickItem *bar = nullptr;
        QVERIFY(waitUntil([&] {
            bar = pathBar(harness.window()->contentItem());
            return bar && bar->isVisible();
        }));
        const auto *background = bar->property("background").value<QQuickItem *>();
        QVERIFY(background);
        // The folder names are drawn in the window text colour.
        QVERIFY2(waitUntil([&] {
            return std::abs(background->property("color").value<QColor>().lightnessF() - lightText.lightnessF()) > 0.5;
        }),
            qPrintable(background->property("color").value<QColor>().name()));
        harness.screenshot(QStringLiteral("image_file_picker"));
        QVERIFY2(harness.warnings().isEmpty(), qPrintable(harness.warnings().join(QLatin1Char('\n'))));
    }

    void opensInPicturesThenWhereLastPicked()
    {
        // A home of our own whose Pictures folder the desktop names.
        QTemporaryDir home;
        QVERIFY(QDir(home.path()).mkpath(QStringLiteral("My Pictures")));
        QVERIFY(QDir(home.path()).mkpath(QStringLiteral("config")));
        QVERIFY(QDir(home.path()).mkpath(QStringLiteral("shots")));
        QFile dirs(home.filePath(QStringLiteral("config/user-dirs.dirs")));
        QVERIFY(dirs.open(QIODevice::WriteOnly));
        dirs.write("XDG_PICTURES_DIR=\"$HOME/My Pictures\"\n");
        dirs.close();
        qputenv("HOME", home.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
        PickerFolder::forget();

        QmlHarness harness;
        QQuickItem *picker = harness.show(QStringLiteral("ImageFilePicker"), {}, QSize(1000, 700));
        QVERIFY2(picker, qPrintable(harness.warnings().join(QLatin1Char('\n'))));
        QObject *dialog = picker->findChild<QObject *>(QStringLiteral("fileDialog"));
        QVERIFY(dialog);
        QSignalSpy picked(picker, SIGNAL(picked(QUrl)));

        QVERIFY(QMetaObject::invokeMethod(picker, "open"));
        QVERIFY(waitUntil([&] { return dialog->property("visible").toBool(); }));
        QCOMPARE(dialog->property("currentFolder").toUrl(),
            QUrl::fromLocalFile(home.filePath(QStringLiteral("My Pictures"))));

        // The user goes elsewhere and picks a file there.
        const QUrl shot = QUrl::fromLocalFile(home.filePath(QStringLiteral("shots/face.png")));
        QImage(8, 8, QImage::Format_RGB32).save(shot.toLocalFile(), "PNG");
        dialog->setProperty("currentFolder", QUrl::fromLocalFile(home.filePath(QStringLiteral("shots"))));
        QQuickItem *entry = nullptr;
        QVERIFY(waitUntil([&] { return (entry = fileEntry(harness.window()->contentItem(), shot)) != nullptr; }));
        velmora::test::click(harness.window(), entry);
        QVERIFY(waitUntil([&] { return dialog->property("selectedFile").toUrl() == shot; }));
        QVERIFY(QMetaObject::invokeMethod(dialog, "accept"));
        QCOMPARE(picked.count(), 1);
        QCOMPARE(picked.first().first().toUrl(), shot);
        QVERIFY(waitUntil([&] { return !dialog->property("visible").toBool(); }));

        // Elsewhere again, then cancelled: the next opening is where the
        // user last picked.
        QVERIFY(QMetaObject::invokeMethod(picker, "open"));
        QVERIFY(waitUntil([&] { return dialog->property("visible").toBool(); }));
        dialog->setProperty("currentFolder", QUrl::fromLocalFile(home.path()));
        QVERIFY(QMetaObject::invokeMethod(dialog, "reject"));
        QVERIFY(waitUntil([&] { return !dialog->property("visible").toBool(); }));
        QVERIFY(QMetaObject::invokeMethod(picker, "open"));
        QVERIFY(waitUntil([&] { return dialog->property("visible").toBool(); }));
        QCOMPARE(
            dialog->property("currentFolder").toUrl(), QUrl::fromLocalFile(home.filePath(QStringLiteral("shots"))));
        QVERIFY2(harness.warnings().isEmpty(), qPrintable(harness.warnings().join(QLatin1Char('\n'))));
        PickerFolder::forget();
    }
};

QTEST_MAIN(ImageFilePickerUiTest)
#include "image_file_picker_ui_test.moc"
