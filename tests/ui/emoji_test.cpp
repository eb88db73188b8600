// Emoji in the client's texts ("Good day, … 👋", "🔥 Popular") draw in colour:
// Inter has none, so they come from the system's colour emoji font by
// fallback. Without one they would be boxes in the text's own grey.
#include "fixtures/test_support.h"
#include "theme/fonts.h"

#include <QDir>
#include <QImage>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace velmora;
using velmora::test::QmlHarness;
using velmora::test::waitUntil;

namespace {
// Pixels whose channels differ widely: colour, not grey text on the dark page.
int colourfulPixels(const QImage &image, const QRect &area)
{
    // Counts pixels in `area`, edges included, as QRect's bottom() and right() are the last row
    // and column inside it. An empty area gives 0. The area must lie within the image, which the
    // caller ensures by intersecting.
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const int spread = std::max({ c.red(), c.green(), c.blue() }) - std::min({ c.red(), c.green(), c.blue() });
            // A grey such as (230, 232, 240) has a spread of 10 and is skipped; an orange such as
            // (255, 160, 40) has 215 and counts.
            if (spread > 80)
                ++count;
        }
    }
    return count;
}
} // namespace

class EmojiTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { registerApplicationFonts(); }

    void drawnInColour_data()
    {
        // The column name and type must match the QFETCH in drawnInColour(), which runs once per
        // row.
        QTest::addColumn<QString>("emoji");
        QTest::newRow("waving hand") << QString::fromUtf8("👋");
        QTest::newRow("fire") << QString::fromUtf8("🔥");
    }
    void drawnInColour()
    {
        QFETCH(QString, emoji);
        QmlHarness harness;
        QQmlComponent component(&harness.engine());
        // The emoji gets a Text of its own beside the words, so its box can be measured apart from
        // them.
        component.setData(
            QByteArrayLiteral("import QtQuick\nimport Velmora\n"
                              "Rectangle { width: 420; height: 64; color: Theme.background\n"
                              "  Row { x: 12; y: 12; spacing: 0\n"
                              "    Text { objectName: 'words'; text: 'Good day, Ann '; font: Theme.displaySmall;"
                              " color: Theme.textPrimary }\n"
                              "    Text { objectName: 'emoji'; font: Theme.displaySmall;"
                              " color: Theme.textPrimary; textFormat: Text.PlainText } } }\n"),
            QUrl());
        std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem *>(component.create()));
        QVERIFY2(root, qPrintable(component.errorString()));
        auto *text = root->findChild<QQuickItem *>(QStringLiteral("emoji"));
        text->setProperty("text", emoji);

        QQuickWindow window;
        window.resize(420, 64);
        // This sets only the visual parent; the unique_ptr still owns the item, and the window,
        // declared later, is destroyed first.
        root->setParentItem(window.contentItem());
        window.show();
        QVERIFY(waitUntil([&] { return window.isExposed(); }));
        // Exposed doesn't yet mean drawn, so a little time is left for rendering before the grab.
        QTest::qWait(100);
        const QImage image = window.grabWindow();
        const QString dir = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR", QStringLiteral("screenshots"));
        QDir().mkpath(dir);
        // Saved before the checks, so a failing run leaves its picture too. The row tag names it:
        // "waving hand" becomes emoji_waving_hand.png.
        image.save(QDir(dir).filePath(
            QStringLiteral("emoji_%1.png").arg(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_'))));

        const QRectF box = text->mapRectToScene(QRectF(0, 0, text->width(), text->height()));
        // An emoji without layout width would leave no area worth counting.
        QVERIFY(box.width() > 8);
        // toAlignedRect() rounds outwards and could pass the image's edge, hence the intersection.
        QVERIFY2(colourfulPixels(image, box.toAlignedRect() & image.rect()) > 20, "the emoji is not drawn in colour");
        QVERIFY2(harness.warnings().isEmpty(), qPrintable(harness.warnings().join('\n')));
    }
};

QTEST_MAIN(EmojiTest)
#include "emoji_test.moc"
