// The image picker where the platform has no file dialog of its own (as
// offscreen): Qt Quick draws one, and its path bar must stay readable under a
// dark palette such as the client's, not light text on Qt's fixed white.
#include "fixtures/test_support.h"

#include <QColor>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <cmath>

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
};

QTEST_MAIN(ImageFilePickerUiTest)
#include "image_file_picker_ui_test.moc"
