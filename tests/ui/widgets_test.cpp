/*
 * Loads the shared QML widgets through QmlHarness and checks what they show, how they answer mouse
 * and keyboard, and that they raise no QML warning. The fonts are registered once, before the
 * first test, because text and icon widths depend on them. Widgets that need a size, focus or
 * input are shown in the harness's window; the others are just created and read through their
 * properties. Inner parts are found by objectName, so renaming one in the QML breaks its test. The
 * last test draws a gallery in a window of its own and saves the picture.
 */
#include "fixtures/test_support.h"
#include "theme/fonts.h"
#include "widgets/copy_feedback.h"

#include <QClipboard>
#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpressionValidator>
#include <QSignalSpy>
#include <QtTest>

using velmora::test::QmlHarness;
using velmora::test::waitUntil;

namespace {

// Searches all levels of the QObject tree and returns hidden items too, which the caption test
// needs. Null when there is no such item.
QQuickItem *childItem(QObject *parent, const char *objectName)
{
    return parent->findChild<QQuickItem *>(QLatin1String(objectName));
}

// Clicks the middle of the item in scene coordinates, so the item has to lie inside the window
// given.
void clickItem(QQuickWindow *window, QQuickItem *item)
{
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
}

bool sameOpacity(qreal a, qreal b)
{
    // Leaves room for the rounding of a stored alpha: 0.08 in 8 bits becomes 20/255, about 0.078.
    return qAbs(a - b) < 0.01;
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data fills the
// table for the test of the same name, which then runs once per row.
class WidgetsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void bundledFonts_data();
    void bundledFonts();
    void loadsWithoutWarnings_data();
    void loadsWithoutWarnings();
    void iconNamesDrawSingleGlyphs();
    void statusBadgeColours_data();
    void statusBadgeColours();
    void copyFieldResetsTwoSecondsAfterFirstTap();
    void copyFieldClosedBeforeResetIsSafe();
    void statCardCaptionIsOptional();
    void statCardShrinksInsteadOfOverflowing();
    void primaryButtonNeedsAnAction();
    void textFieldEnterAlwaysEmitsAccepted();
    void returnKeyActivatesFocusedControls();
    void errorBannerShakesWhenItAppears();
    void logosAreEmbedded();
    void gallery();
};

void WidgetsTest::initTestCase()
{
    velmora::registerApplicationFonts();
}

void WidgetsTest::bundledFonts_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("family");

    // One row for each weight, with the file name built from the face, such as
    // "Inter-SemiBold.otf". All five have to report the same family, "Inter".
    for (const char *face : { "Regular", "Medium", "SemiBold", "Bold", "ExtraBold" })
        QTest::newRow(face) << QStringLiteral("Inter-%1.otf").arg(QLatin1String(face)) << "Inter";
    QTest::newRow("mono") << "JetBrainsMono-Regular.ttf"
                          << "JetBrains Mono";
    QTest::newRow("icons") << "MaterialIcons-Regular.ttf"
                           << "Material Icons";
}

void WidgetsTest::bundledFonts()
{
    // The faces the theme names are embedded where registerApplicationFonts()
    // looks for them (machines without these fonts installed depend on it).
    QFETCH(QString, file);
    QFETCH(QString, family);
    // Gives -1 when the file is missing from the resources or is not a usable font.
    const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/assets/fonts/") + file);
    QVERIFY2(id >= 0, qPrintable(file));
    QVERIFY(QFontDatabase::applicationFontFamilies(id).contains(family));
}

void WidgetsTest::loadsWithoutWarnings_data()
{
    QTest::addColumn<QString>("type");
    // Handed over when the widget is created, so a row has to include whatever its type requires.
    QTest::addColumn<QVariantMap>("properties");

    QTest::newRow("StatCard") << "StatCard"
                              << QVariantMap{ { "label", "Balance" }, { "value", "12m 30s" }, { "iconName", "timer" },
                                     { "color", QColor("#F0B90B") } };
    QTest::newRow("SectionHeader") << "SectionHeader" << QVariantMap{ { "title", "Payments" } };
    QTest::newRow("StatusBadge") << "StatusBadge" << QVariantMap{ { "status", "waiting" } };
    QTest::newRow("EmptyState") << "EmptyState" << QVariantMap{ { "iconName", "history" }, { "title", "Nothing yet" } };
    QTest::newRow("PrimaryButton") << "PrimaryButton" << QVariantMap{ { "label", "Top Up" } };
    QTest::newRow("CopyField") << "CopyField" << QVariantMap{ { "value", "0x1234" } };
    QTest::newRow("AppIcon") << "AppIcon" << QVariantMap{ { "name", "lock" } };
    QTest::newRow("AppSpinner") << "AppSpinner" << QVariantMap{};
    QTest::newRow("AppCard") << "AppCard" << QVariantMap{};
    QTest::newRow("FocusRing") << "FocusRing" << QVariantMap{ { "shown", true } };
    QTest::newRow("AppTextButton") << "AppTextButton" << QVariantMap{ { "text", "Resend code" } };
    QTest::newRow("AppOutlinedButton") << "AppOutlinedButton" << QVariantMap{ { "text", "Cancel" } };
    QTest::newRow("AppIconButton") << "AppIconButton"
                                   << QVariantMap{ { "iconName", "logout" }, { "toolTip", "Sign out" } };
    QTest::newRow("AppCheckBox") << "AppCheckBox" << QVariantMap{ { "text", "Remember me" } };
    QTest::newRow("AppTextField") << "AppTextField"
                                  << QVariantMap{ { "label", "Email address" }, { "leadingIcon", "mail" } };
    QTest::newRow("ErrorBanner") << "ErrorBanner" << QVariantMap{ { "text", "Login failed." } };
    // The kinds are passed as plain numbers, 1 for a warning and 3 for a pending notice, so
    // reordering them in the QML changes what these rows test.
    QTest::newRow("InlineNotice warning")
        << "InlineNotice" << QVariantMap{ { "kind", 1 }, { "text", "Send only the exact amount." } };
    // Title, action text and action icon are all set here, so the parts that the plain notice
    // leaves out are built as well.
    QTest::newRow("InlineNotice pending with action")
        << "InlineNotice"
        << QVariantMap{ { "kind", 3 }, { "title", "Payment Pending" }, { "text", "Awaiting confirmation." },
               { "actionText", "Upload Proof" }, { "actionIcon", "upload" } };
    QTest::newRow("PagerButton") << "PagerButton" << QVariantMap{ { "iconName", "chevron_left" } };
    QTest::newRow("ScrollPage") << "ScrollPage"
                                << QVariantMap{ { "maxColumnWidth", 300 }, { "centerVertically", true } };
}

void WidgetsTest::loadsWithoutWarnings()
{
    QFETCH(QString, type);
    QFETCH(QVariantMap, properties);

    QmlHarness harness;
    QQuickItem *item = harness.show(type, properties, QSize(480, 200));
    QVERIFY2(item, qPrintable(harness.warnings().join(QLatin1Char('\n'))));
    // Lets the event loop run for a moment, so that warnings raised after loading are caught too
    // and not just those from creation.
    QTest::qWait(50);
    QVERIFY2(harness.warnings().isEmpty(), qPrintable(harness.warnings().join(QLatin1Char('\n'))));
}

void WidgetsTest::iconNamesDrawSingleGlyphs()
{
    // A ligature name that the icon font does not shape comes out as a row of
    // letters many times wider than the icon.
    QmlHarness harness;
    for (const char *name : { "content_copy", "visibility_off", "lock_reset", "currency_bitcoin", "error_outline" }) {
        QObject *icon = harness.create(QStringLiteral("AppIcon"), { { "name", name }, { "size", 20 } });
        QVERIFY(icon);
        // An icon of size 20 gets 4 pixels of slack. A name drawn as letters, like the 12 of
        // "content_copy", would be far wider.
        QVERIFY2(icon->property("implicitWidth").toReal() <= 24.0, name);
    }
    QVERIFY(harness.warnings().isEmpty());
}

void WidgetsTest::statusBadgeColours_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QColor>("text");
    QTest::addColumn<QColor>("fill");
    // Statuses with a meaning use one colour for text and fill, the fill at 0.08; neutral ones
    // have an opaque fill in a colour of its own.
    QTest::addColumn<qreal>("fillOpacity");

    const QColor success("#03A66D"), accent("#F0B90B"), danger("#CF304A");
    const QColor secondary("#848E9C"), raised("#1E2329");
    // Three spellings of one status: the lookup ignores case and the label is in capitals in each
    // of them.
    QTest::newRow("confirmed") << "confirmed"
                               << "CONFIRMED" << success << success << 0.08;
    QTest::newRow("Confirmed") << "Confirmed"
                               << "CONFIRMED" << success << success << 0.08;
    QTest::newRow("CONFIRMED") << "CONFIRMED"
                               << "CONFIRMED" << success << success << 0.08;
    QTest::newRow("waiting") << "waiting"
                             << "WAITING" << accent << accent << 0.08;
    QTest::newRow("Confirming") << "Confirming"
                                << "CONFIRMING" << accent << accent << 0.08;
    QTest::newRow("failed") << "failed"
                            << "FAILED" << danger << danger << 0.08;
    QTest::newRow("EXPIRED") << "EXPIRED"
                             << "EXPIRED" << danger << danger << 0.08;
    // "pending" has no colour of its own, unlike "waiting", and looks the same as a status the
    // badge does not know.
    QTest::newRow("pending is neutral") << "pending"
                                        << "PENDING" << secondary << raised << 1.0;
    QTest::newRow("unknown is neutral") << "refunded"
                                        << "REFUNDED" << secondary << raised << 1.0;
    // An empty status still makes a badge, neutral and without text.
    QTest::newRow("empty") << ""
                           << "" << secondary << raised << 1.0;
}

void WidgetsTest::statusBadgeColours()
{
    QFETCH(QString, status);
    QFETCH(QString, label);
    QFETCH(QColor, text);
    QFETCH(QColor, fill);
    QFETCH(qreal, fillOpacity);

    QmlHarness harness;
    QObject *badge = harness.create(QStringLiteral("StatusBadge"), { { "status", status } });
    QVERIFY(badge);
    auto *badgeItem = qobject_cast<QQuickItem *>(badge);
    // The badge itself is the filled shape and its one child is the label. Another item placed
    // directly in the badge would break this check.
    QVERIFY(badgeItem && badgeItem->childItems().size() == 1);
    QObject *labelItem = badgeItem->childItems().constFirst();

    QCOMPARE(labelItem->property("text").toString(), label);
    const auto textColour = labelItem->property("color").value<QColor>();
    // rgb() leaves the alpha out, so the colour and its opacity are compared separately.
    QCOMPARE(textColour.rgb(), text.rgb());
    QCOMPARE(textColour.alphaF(), 1.0f);
    const auto fillColour = badge->property("color").value<QColor>();
    QCOMPARE(fillColour.rgb(), fill.rgb());
    QVERIFY2(sameOpacity(fillColour.alphaF(), fillOpacity), qPrintable(QString::number(fillColour.alphaF())));
    QVERIFY(harness.warnings().isEmpty());
}

void WidgetsTest::copyFieldResetsTwoSecondsAfterFirstTap()
{
    // Long on purpose: the clipboard has to receive all of it, however much fits into 420 pixels.
    const QString value = QStringLiteral("bc1qxy2kgdygjrsqtzq2n0yrf2493p83kkfjhx0wlh-with-a-long-tail");
    QmlHarness harness;
    QQuickItem *field = harness.show(QStringLiteral("CopyField"), { { "value", value } }, QSize(420, 44));
    QVERIFY(field);
    QQuickItem *chip = childItem(field, "copyChip");
    QObject *chipLabel = field->findChild<QObject *>(QStringLiteral("chipLabel"));
    QVERIFY(chip && chipLabel);
    QCOMPARE(chipLabel->property("text").toString(), QStringLiteral("Copy"));

    auto *feedback = field->findChild<velmora::CopyFeedback *>();
    QVERIFY(feedback);

    QClipboard *clipboard = QGuiApplication::clipboard();
    // Other text goes in first, so that the comparison after the tap proves the tap did the
    // copying.
    clipboard->setText(QStringLiteral("something else"));
    QElapsedTimer sinceBeforeFirstTap;
    // Started before the tap, so the measured time includes the tap and is not shorter than the
    // wait itself. A slow machine can only lengthen it, which the lower bound below allows.
    sinceBeforeFirstTap.start();
    clickItem(harness.window(), chip);
    QCOMPARE(clipboard->text(), value);
    QCOMPARE(chipLabel->property("text").toString(), QStringLiteral("Copied"));

    // A second tap copies again but does not push the first tap's reset back:
    // its own reset is set an hour away, so "Copied" would stay if it did.
    feedback->setResetDelay(3600 * 1000);
    // Overwritten again, or the value from the first tap would pass for that of the second.
    clipboard->setText(QStringLiteral("something else"));
    clickItem(harness.window(), chip);
    QCOMPARE(clipboard->text(), value);
    QVERIFY(field->property("copied").toBool());

    // The limit is far above the normal delay and far below the hour set for the second tap, so
    // running into it means the first reset did not take effect.
    QVERIFY(waitUntil([&] { return !field->property("copied").toBool(); }, 30000));
    const qint64 elapsed = sinceBeforeFirstTap.elapsed();
    QVERIFY2(elapsed >= velmora::CopyFeedback::kDefaultResetDelayMs,
        qPrintable(QStringLiteral("reset after %1 ms").arg(elapsed)));
    QCOMPARE(chipLabel->property("text").toString(), QStringLiteral("Copy"));
    QVERIFY(harness.warnings().isEmpty());
}

void WidgetsTest::copyFieldClosedBeforeResetIsSafe()
{
    // The field's copy state, deleted (the dialog holding it closed) while
    // its reset is pending.
    auto *feedback = new velmora::CopyFeedback;
    feedback->copy(QStringLiteral("sk-live-123"));
    QVERIFY(feedback->copied());
    delete feedback;
    // Waits past the moment the reset was due, with the event loop running: a callback that still
    // used the deleted object would run in this time.
    QTest::qWait(velmora::CopyFeedback::kDefaultResetDelayMs + 200);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("sk-live-123"));
}

void WidgetsTest::statCardCaptionIsOptional()
{
    QmlHarness harness;
    // Shared by both cards, so the caption is the one difference between them.
    const QVariantMap base{ { "label", "Total spent" }, { "value", "$120.00" }, { "iconName", "payments" },
        { "color", QColor("#03A66D") } };
    QObject *plain = harness.create(QStringLiteral("StatCard"), base);
    QVariantMap withCaption = base;
    withCaption.insert(QStringLiteral("caption"), QStringLiteral("Last 30 days"));
    QObject *captioned = harness.create(QStringLiteral("StatCard"), withCaption);
    QVERIFY(plain && captioned);

    // The caption item exists on the plain card too and is just hidden; childItem() has to find it
    // for this check.
    QVERIFY(!childItem(plain, "caption")->isVisible());
    QVERIFY(childItem(captioned, "caption")->isVisible());
    // The caption adds a line; without it the card is three rows high.
    QVERIFY(captioned->property("implicitHeight").toReal() > plain->property("implicitHeight").toReal() + 8);
    QVERIFY(harness.warnings().isEmpty());
}

void WidgetsTest::statCardShrinksInsteadOfOverflowing()
{
    QmlHarness harness;
    // The label and the value are both too wide for a card of 150 pixels, which forces the content
    // to scale down.
    QQuickItem *card = harness.show(QStringLiteral("StatCard"),
        { { "label", "Streaming time left on this account" }, { "value", "123456789m 59s" }, { "iconName", "timer" },
            { "color", QColor("#F0B90B") } },
        QSize(150, 160));
    QVERIFY(card);
    QQuickItem *content = childItem(card, "content");
    QQuickItem *value = childItem(card, "value");
    QVERIFY(content && value);

    const qreal scale = card->property("contentScale").toReal();
    QVERIFY2(scale < 1.0, qPrintable(QString::number(scale)));
    // width() does not change with an item's scale. Mapping the rectangle to the card applies the
    // scale and gives the edge as drawn.
    const QRectF onCard = content->mapRectToItem(card, QRectF(0, 0, content->width(), content->height()));
    // On the 150 pixel card the content has to end by 134.5, which keeps a margin on the right.
    QVERIFY2(onCard.right() <= card->width() - 15.5, qPrintable(QString::number(onCard.right())));
    // The value is measured on its own as well, because text can stick out of the box that holds
    // it.
    const QRectF valueOnCard = value->mapRectToItem(card, QRectF(0, 0, value->width(), value->height()));
    QVERIFY(valueOnCard.right() <= card->width() - 15.5);
    QVERIFY(harness.warnings().isEmpty());
}

void WidgetsTest::primaryButtonNeedsAnAction()
{
    QmlHarness harness;
    QQuickItem *button = harness.show(QStringLiteral("PrimaryButton"), { { "label", "Top Up" } }, QSize(200, 48));
    QVERIFY(button);
    // Without an action the button is disabled, even though it has a label.
    QVERIFY(!button->isEnabled());

    QObject *action = harness.createFrom(QStringLiteral("QtQuick.Controls"), QStringLiteral("Action"));
    QVERIFY(action);
    // The action is known here just as a QObject, so the signal is named as text. The signature
    // has to match exactly, or the spy records nothing.
    QSignalSpy triggered(action, SIGNAL(triggered(QObject *)));
    button->setProperty("action", QVariant::fromValue(action));
    // Setting the action is enough to enable the button, with no wait in between.
    QVERIFY(button->isEnabled());
    clickItem(harness.window(), button);
    QCOMPARE(triggered.count(), 1);

    // Busy: disabled, the click does nothing.
    button->setProperty("busy", true);
    QVERIFY(!button->isEnabled());
    clickItem(harness.window(), button);
    // Still 1: the click on the busy button did not reach the action.
    QCOMPARE(triggered.count(), 1);
    button->setProperty("busy", false);
    QVERIFY(button->isEnabled());

    // A disabled action, or none, disables the button.
    action->setProperty("enabled", false);
    QVERIFY(!button->isEnabled());
    action->setProperty("enabled", true);
    QVERIFY(button->isEnabled());
    // write() returns whether the value was accepted, so a null that the property refused would
    // fail here and not at the next check.
    QVERIFY(QQmlProperty::write(button, QStringLiteral("action"), QVariant::fromValue<QObject *>(nullptr)));
    QVERIFY(!button->isEnabled());
    QVERIFY(harness.warnings().isEmpty());
}

void WidgetsTest::textFieldEnterAlwaysEmitsAccepted()
{
    QmlHarness harness;
    QQuickItem *field = harness.show(QStringLiteral("AppTextField"),
        { { "label", "Reset Code" }, { "placeholderText", "000000" } }, QSize(360, 120));
    QVERIFY(field);
    // A six-digit code: "123" is only an intermediate input for the validator,
    // yet Enter must still reach the form so it can say "Enter all 6 digits".
    QRegularExpressionValidator sixDigits(QRegularExpression(QStringLiteral("\\d{6}")));
    // The validator lives on this function's stack and the field just points to it, so it is taken
    // off again at the end.
    field->setProperty("validator", QVariant::fromValue<QObject *>(&sixDigits));
    field->forceActiveFocus();
    // Keys go to the item with the active focus, so typing before it has arrived would be lost.
    QVERIFY(waitUntil([&] { return field->hasActiveFocus(); }));

    QSignalSpy accepted(field, SIGNAL(accepted()));
    for (const char key : { '1', '2', 'a', '3' })
        QTest::keyClick(harness.window(), key);
    // The "a" is refused as it is typed, which leaves the three digits.
    QCOMPARE(field->property("text").toString(), QStringLiteral("123"));
    QTest::keyClick(harness.window(), Qt::Key_Return);
    QTest::keyClick(harness.window(), Qt::Key_Enter);
    // One from Return and one from the keypad's Enter, both with the code still incomplete.
    QCOMPARE(accepted.count(), 2);

    // Password mode hides the text.
    auto *input = field->property("field").value<QObject *>();
    QVERIFY(input);
    // TextInput's echo modes as numbers: 0 is Normal and 2 is Password.
    QCOMPARE(input->property("echoMode").toInt(), 0);
    field->setProperty("password", true);
    QCOMPARE(input->property("echoMode").toInt(), 2);
    // Taken off before the function ends: the validator is declared after the harness, so it is
    // destroyed while the field still exists.
    field->setProperty("validator", QVariant::fromValue<QObject *>(nullptr));
    QVERIFY(harness.warnings().isEmpty());
}

void WidgetsTest::returnKeyActivatesFocusedControls()
{
    QmlHarness harness;
    QQuickItem *button = harness.show(QStringLiteral("PrimaryButton"), { { "label", "Sign In" } }, QSize(200, 48));
    QVERIFY(button);
    QObject *action = harness.createFrom(QStringLiteral("QtQuick.Controls"), QStringLiteral("Action"));
    QVERIFY(action);
    QSignalSpy triggered(action, SIGNAL(triggered(QObject *)));
    button->setProperty("action", QVariant::fromValue(action));
    // The Tab reason makes this count as keyboard focus, as if the user had tabbed to the button.
    button->forceActiveFocus(Qt::TabFocusReason);
    QVERIFY(waitUntil([&] { return button->hasActiveFocus(); }));
    QTest::keyClick(harness.window(), Qt::Key_Return);
    QCOMPARE(triggered.count(), 1);

    QQuickItem *box = harness.show(QStringLiteral("AppCheckBox"), { { "text", "I agree" } }, QSize(200, 40));
    QVERIFY(box);
    // Counts the toggles made by the user, so the 1 below stands for Space and shows that Return
    // added none.
    QSignalSpy toggled(box, SIGNAL(toggled()));
    box->forceActiveFocus(Qt::TabFocusReason);
    QVERIFY(waitUntil([&] { return box->hasActiveFocus(); }));
    // Space ticks a check box; Enter is the form's (it submits), so it leaves the box alone.
    QTest::keyClick(harness.window(), Qt::Key_Return);
    QVERIFY(!box->property("checked").toBool());
    QTest::keyClick(harness.window(), Qt::Key_Space);
    QVERIFY(box->property("checked").toBool());
    QCOMPARE(toggled.count(), 1);
    QVERIFY2(harness.warnings().isEmpty(), qPrintable(harness.warnings().join(QLatin1Char('\n'))));
}

void WidgetsTest::errorBannerShakesWhenItAppears()
{
    QmlHarness harness;
    QQuickItem *banner = harness.show(QStringLiteral("ErrorBanner"), {}, QSize(400, 60));
    QVERIFY(banner);
    QObject *shake = banner->findChild<QObject *>(QStringLiteral("shake"));
    QVERIFY(shake);
    // Reads the animation's state afresh at each call, so it can serve both the direct checks and
    // the wait.
    const auto shaking = [shake] { return shake->property("running").toBool(); };

    // With no text the banner is hidden and the animation is at rest.
    QVERIFY(!banner->isVisible());
    QVERIFY(!shaking());

    banner->setProperty("text", QStringLiteral("Invalid credentials."));
    QVERIFY(banner->isVisible());
    // Checked right after the text is set, so the shake has to start together with the banner
    // becoming visible.
    QVERIFY(shaking());
    // The first shake has to be over before the next step, or it would be taken for a second one.
    QVERIFY(waitUntil([&] { return !shaking(); }, 2000));

    // A new message while shown: no second shake.
    banner->setProperty("text", QStringLiteral("Connection error. Check your internet."));
    QVERIFY(!shaking());

    // Cleared and shown again: it shakes again.
    banner->setProperty("text", QString());
    QVERIFY(!banner->isVisible());
    banner->setProperty("text", QStringLiteral("Login failed."));
    QVERIFY(shaking());

    // Created with a message already set.
    QObject *second = harness.create(QStringLiteral("ErrorBanner"), { { "text", "Request failed." } });
    QVERIFY(second);
    QVERIFY(second->findChild<QObject *>(QStringLiteral("shake"))->property("running").toBool());
    QVERIFY(harness.warnings().isEmpty());
}

void WidgetsTest::logosAreEmbedded()
{
    const QImage mark(QStringLiteral(":/assets/images/logo.png"));
    // QImage is null both for a missing resource and for a file it cannot decode.
    QVERIFY(!mark.isNull());
    QCOMPARE(mark.width(), mark.height());

    const QImage wordmark(QStringLiteral(":/assets/images/logo_transparent_800x340.png"));
    QCOMPARE(wordmark.size(), QSize(800, 340));
    QVERIFY(wordmark.hasAlphaChannel());
    // An alpha channel can still be opaque throughout, so two opposite corners are read: the first
    // pixel and the last, at 799, 339.
    QCOMPARE(qAlpha(wordmark.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(wordmark.pixel(799, 339)), 0);
}

void WidgetsTest::gallery()
{
    QmlHarness harness;
    // The macro gives the path of the gallery's QML file as a string literal. A local file loads
    // at once, so the component is ready or has failed by the next line.
    QQmlComponent component(&harness.engine(), QUrl::fromLocalFile(QStringLiteral(VELMORA_WIDGETS_GALLERY)));
    QVERIFY2(component.isReady(), qPrintable(component.errorString()));
    // create() hands the object to the caller, and this pointer stays its owner: setParentItem()
    // below sets the visual parent alone.
    std::unique_ptr<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    auto *content = qobject_cast<QQuickItem *>(root.get());
    QVERIFY(content);

    QQuickWindow window;
    window.setColor(QColor("#0B0E11"));
    // The window takes the gallery's own implicit size, so that the picture holds all of it.
    window.resize(int(content->implicitWidth()), int(content->implicitHeight()));
    content->setParentItem(window.contentItem());
    content->setSize(window.size());
    window.show();
    // grabWindow() needs a window that is really being drawn, so the test waits until it is
    // exposed.
    QVERIFY(waitUntil([&] { return window.isExposed(); }));

    // Show the copied chip and a focused field.
    clickItem(&window, childItem(content, "copiedField")->findChild<QQuickItem *>(QStringLiteral("copyChip")));
    childItem(content, "focusedField")->forceActiveFocus();
    // Has to stay below the copy reset delay, or the picture would show the chip back at "Copy".
    QTest::qWait(600); // entrance animations

    // The folder comes from the environment or is "screenshots" under the working directory;
    // mkpath() creates it when needed and accepts one that exists.
    const QString dir = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR", QStringLiteral("screenshots"));
    QDir().mkpath(dir);
    const QString path = QDir(dir).absoluteFilePath(QStringLiteral("shared_widgets.png"));
    QVERIFY(window.grabWindow().save(path));
    qDebug().noquote() << "gallery:" << path;
    QVERIFY2(harness.warnings().isEmpty(), qPrintable(harness.warnings().join(QLatin1Char('\n'))));
}

QTEST_MAIN(WidgetsTest)
#include "widgets_test.moc"
