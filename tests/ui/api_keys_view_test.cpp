// The API keys page offscreen as the workspace shows it: the list, the create
// dialog (pre-filled, focused, Enter creates, Esc and a click outside cancel),
// the one-time card with its copy chip, the revoke confirmation, the banner of
// a refused creation, "New Key" disabled while a creation runs, and the empty
// list. Renders each look to PNG; any QML warning fails.
#include "fixtures/test_session.h"
#include "fixtures/test_support.h"
#include "screens/keys/api_keys_screen.h"
#include "theme/fonts.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace velmora;
using velmora::test::click;
using velmora::test::QmlHarness;
using velmora::test::RecordedRequest;
using velmora::test::ScriptedReply;
using velmora::test::TestSession;
using velmora::test::waitUntil;

namespace {
const QString keysPath = TestSession::apiPath(QStringLiteral("/keys/"));
// Also used to work out where to click outside a dialog.
const QSize pageSize(1056, 752);

// The id shows up in the prefix, so id 2 gives vk_2f3a9c2 and a card can be traced to its key. A
// null last use stands for a key that was not used yet.
QJsonObject key(int id, const QString &name, const QJsonValue &lastUsed = QJsonValue::Null)
{
    return QJsonObject{ { "id", id }, { "name", name }, { "prefix", QStringLiteral("vk_%1f3a9c2").arg(id) },
        { "created_at", "2025-03-05T14:30:00Z" }, { "last_used_at", lastUsed } };
}

// Walks the visual tree depth first, a parent before its children, and includes hidden items. The
// root itself is not tested. Callers rely on this order when they take the first or last match.
QList<QQuickItem *> itemsNamed(QQuickItem *root, const QString &objectName)
{
    QList<QQuickItem *> found;
    for (QQuickItem *child : root->childItems()) {
        if (child->objectName() == objectName)
            found.append(child);
        found.append(itemsNamed(child, objectName));
    }
    return found;
}

// isVisible() also takes hidden ancestors into account, but not opacity: an item that is still
// fading in counts as shown.
QList<QQuickItem *> allShown(QQuickItem *root, const QString &objectName)
{
    QList<QQuickItem *> visible;
    for (QQuickItem *item : itemsNamed(root, objectName)) {
        if (item->isVisible())
            visible.append(item);
    }
    return visible;
}

// Dialogs live in the window's overlay: search the whole window.
QQuickItem *shown(QQuickWindow *window, const QString &objectName)
{
    // With several matches the first one is returned, so for a name used on every card this is the
    // first card's item.
    const auto visible = allShown(window->contentItem(), objectName);
    return visible.isEmpty() ? nullptr : visible.first();
}

// A popup is a QObject but not an item, so it is looked up in the object tree and not with
// itemsNamed(). "opened" turns true once the opening transition is over, which makes it a fit
// moment for clicks and screenshots.
bool dialogOpen(QQuickItem *root, const char *name)
{
    QObject *dialog = root->findChild<QObject *>(QLatin1String(name));
    return dialog && dialog->property("opened").toBool();
}

// Not the opposite of dialogOpen(): during a transition both are false. A dialog that is not found
// counts as neither open nor closed, so a misspelt name times out instead of passing.
bool dialogClosed(QQuickItem *root, const char *name)
{
    QObject *dialog = root->findChild<QObject *>(QLatin1String(name));
    return dialog && !dialog->property("visible").toBool();
}

// Listing and creating share one path, so requests are told apart by method.
int sent(velmora::test::FakeService &service, const QByteArray &method, const QString &path = keysPath)
{
    int count = 0;
    for (const RecordedRequest &request : service.requestsTo(path))
        count += request.method == method;
    return count;
}

// Sends one key event per character to whatever has the focus. toLatin1() limits this to Latin-1
// text.
void typeText(QQuickWindow *window, const QString &text)
{
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

// Cards count as settled when the last one is fully opaque. With no cards this waits until the
// timeout and returns false, so it can't be used for an empty list.
bool cardsSettled(QQuickWindow *window)
{
    return waitUntil([window] {
        const auto cards = allShown(window->contentItem(), QStringLiteral("keyCard"));
        return !cards.isEmpty() && cards.last()->opacity() == 1.0;
    });
}
} // namespace

// Each test runs the real page in a QmlHarness window against its own TestSession. Mouse and key
// events go in through the window; what comes out is checked on the items, on the page's
// ApiKeysScreenState and in the requests the service recorded. Since replies and transitions take
// time, most steps wait for a condition before they go on.
class ApiKeysViewTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the tests, so the fonts are there when the first page is laid out.
    void initTestCase() { registerApplicationFonts(); }

    // One continuous scenario: each step starts from the cards, replies and request counts that
    // the steps before it left. Inserting or moving a step changes the counts checked further
    // down.
    void createCopyAndRevoke()
    {
        TestSession session;
        // The service's list, newest first. 01:30 at +02:00 on 6 March is 23:30 UTC on 5 March, so
        // the expected "Last used" date is the 5th.
        QJsonArray keys{ key(2, QStringLiteral("Deploy <b>bot</b>"), "2025-03-06T01:30:00+02:00"),
            key(1, QStringLiteral("Laptop")) };
        // Captures the array by reference, so a change to keys shows up in the next reload without
        // scripting a new reply.
        session.service().on("GET", keysPath, [&](const RecordedRequest &) { return ScriptedReply::json(200, keys); });

        QmlHarness harness;
        QQuickItem *root = harness.show(QStringLiteral("ApiKeysScreen"), {}, pageSize);
        QVERIFY2(root, qPrintable(harness.warnings().join('\n')));
        QQuickWindow *window = harness.window();
        window->requestActivate();
        // Key events and active focus need an active window; the dialog steps below depend on
        // both.
        QVERIFY(QTest::qWaitForWindowActive(window));
        auto *state = root->findChild<ApiKeysScreenState *>();
        QVERIFY(state);
        QVERIFY(waitUntil([&] { return !state->loading(); }));
        QVERIFY(cardsSettled(window));

        QCOMPARE(allShown(root, "keyCard").size(), 2);
        QCOMPARE(shown(window, "keyName")->property("text").toString(), QStringLiteral("Deploy <b>bot</b>"));
        // Names come from the user, so markup in them must be shown as typed and not rendered.
        QCOMPARE(shown(window, "keyName")->property("textFormat").toInt(), int(Qt::PlainText));
        // The list holds the prefix alone; the rest of the key is drawn as sixteen bullets.
        QCOMPARE(shown(window, "maskedKey")->property("text").toString(),
            QStringLiteral("vk_2f3a9c2") + QString(16, QChar(0x2022)));
        QCOMPARE(shown(window, "createdText")->property("text").toString(), QStringLiteral("Created 5 Mar 2025"));
        // Two cards but one such text: the key without a last use hides its line.
        QCOMPARE(allShown(root, "lastUsedText").size(), 1);
        QCOMPARE(shown(window, "lastUsedText")->property("text").toString(), QStringLiteral("Last used 5 Mar 2025"));
        QVERIFY(!shown(window, "newKeyCard"));
        QVERIFY(!shown(window, "emptyState"));
        harness.screenshot(QStringLiteral("keys_list"));

        // "New Key": the dialog, pre-filled and focused; Esc cancels.
        click(window, shown(window, "newKeyButton"));
        QVERIFY(waitUntil([&] { return dialogOpen(root, "createDialog"); }));
        QQuickItem *nameField = shown(window, "keyNameField");
        QVERIFY(nameField);
        // The named item wraps the real input, which holds the text and the focus.
        QQuickItem *input = nameField->property("field").value<QQuickItem *>();
        QCOMPARE(input->property("text").toString(), QStringLiteral("My Key"));
        QVERIFY(input->hasActiveFocus());
        harness.screenshot(QStringLiteral("keys_create_dialog"));
        QTest::keyClick(window, Qt::Key_Escape);
        QVERIFY(waitUntil([&] { return dialogClosed(root, "createDialog"); }));
        QVERIFY(!state->createDialogOpen());

        // A click outside cancels too.
        click(window, shown(window, "newKeyButton"));
        QVERIFY(waitUntil([&] { return dialogOpen(root, "createDialog"); }));
        // The point (20, 732) lies near the bottom left corner, clear of the dialog.
        QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(20, pageSize.height() - 20));
        QVERIFY(waitUntil([&] { return dialogClosed(root, "createDialog"); }));
        // Neither way of cancelling may have sent a creation.
        QCOMPARE(sent(session.service(), "POST"), 0);

        // Typed name, Enter: created; "New Key" is disabled until the answer.
        session.service().on("POST", keysPath,
            ScriptedReply::json(
                201, QJsonObject{ { "id", 3 }, { "key", "vk_3f3a9c2-0123456789abcdef0123456789abcdef" } })
                .after(300));
        click(window, shown(window, "newKeyButton"));
        QVERIFY(waitUntil([&] { return dialogOpen(root, "createDialog"); }));
        typeText(window, QStringLiteral("CI runner")); // replaces the selected default
        // The service's list must hold the new key before the creation is answered, because the
        // page reloads right after it.
        keys.prepend(key(3, QStringLiteral("CI runner")));
        QTest::keyClick(window, Qt::Key_Return);
        QVERIFY(waitUntil([&] { return dialogClosed(root, "createDialog"); }));
        // The reply is held back for 300 ms, so the dialog closes and the creation can be seen in
        // flight before the answer arrives.
        QVERIFY(state->creating());
        QVERIFY(!shown(window, "newKeyButton")->isEnabled());
        QVERIFY(waitUntil([&] { return shown(window, "newKeyCard") != nullptr; }));
        // One GET from the first load and one from the reload after the creation.
        QVERIFY(waitUntil([&] { return sent(session.service(), "GET") == 2; })); // reloaded
        QCOMPARE(sent(session.service(), "POST"), 1);
        QVERIFY(waitUntil([&] { return !state->loading(); }));
        QVERIFY(cardsSettled(window));
        QVERIFY(shown(window, "newKeyButton")->isEnabled());
        QCOMPARE(allShown(root, "keyCard").size(), 3);
        QCOMPARE(shown(window, "newKeyField")->property("value").toString(),
            QStringLiteral("vk_3f3a9c2-0123456789abcdef0123456789abcdef"));
        // Lets the shake animation end so the screenshot is taken with the card at rest.
        QVERIFY(waitUntil([&] { return !root->findChild<QObject *>("newKeyShake")->property("running").toBool(); }));
        harness.screenshot(QStringLiteral("keys_new_key"));

        // A screen reader reads the secret with its caption, and the chip by it.
        QAccessibleInterface *secret
            = QAccessible::queryAccessibleInterface(itemsNamed(shown(window, "newKeyField"), "copyValue").first());
        QVERIFY(secret);
        QCOMPARE(secret->role(), QAccessible::StaticText);
        QCOMPARE(secret->text(QAccessible::Name),
            QStringLiteral("New API key: vk_3f3a9c2-0123456789abcdef0123456789abcdef"));
        QAccessibleInterface *chip
            = QAccessible::queryAccessibleInterface(itemsNamed(shown(window, "newKeyField"), "copyChip").first());
        QVERIFY(chip);
        QCOMPARE(chip->text(QAccessible::Name), QStringLiteral("Copy New API key"));

        // Copy puts the whole key on the clipboard.
        QGuiApplication::clipboard()->clear();
        click(window, itemsNamed(shown(window, "newKeyField"), "copyChip").first());
        // The clipboard was cleared before the click, so this text can only come from the chip.
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("vk_3f3a9c2-0123456789abcdef0123456789abcdef"));
        QVERIFY(shown(window, "newKeyField")->property("copied").toBool());
        harness.screenshot(QStringLiteral("keys_copied"));
        click(window, shown(window, "savedButton"));
        // Checked without waiting: the card must be gone as soon as the click is handled.
        QVERIFY(!shown(window, "newKeyCard"));

        // Revoke: the confirmation names the key; Esc keeps it.
        QQuickItem *revokeLaptop = allShown(root, "revokeButton").last();
        QAccessibleInterface *announced = QAccessible::queryAccessibleInterface(revokeLaptop);
        QVERIFY(announced);
        QCOMPARE(announced->role(), QAccessible::Button);
        // The list now runs 3, 2, 1, so the last button belongs to "Laptop". The key's name in the
        // label tells a screen reader user which of the equal buttons this is.
        QCOMPARE(announced->text(QAccessible::Name), QStringLiteral("Revoke Laptop"));
        click(window, revokeLaptop);
        QVERIFY(waitUntil([&] { return dialogOpen(root, "revokeDialog"); }));
        QCOMPARE(shown(window, "revokeQuestion")->property("text").toString(),
            QStringLiteral("Revoke \"Laptop\"?\nThis key will stop working immediately."));
        QAccessibleInterface *question = QAccessible::queryAccessibleInterface(shown(window, "revokeQuestion"));
        QVERIFY(question);
        QCOMPARE(question->text(QAccessible::Name),
            QStringLiteral("Revoke \"Laptop\"?\nThis key will stop working immediately."));
        harness.screenshot(QStringLiteral("keys_revoke_dialog"));
        QTest::keyClick(window, Qt::Key_Escape);
        QVERIFY(waitUntil([&] { return dialogClosed(root, "revokeDialog"); }));
        QCOMPARE(sent(session.service(), "DELETE", keysPath + "1/"), 0);

        // A failed revoke says why and keeps the key.
        session.service().on(
            "DELETE", keysPath + "1/", ScriptedReply::json(403, QJsonObject{ { "error", "Not yours." } }));
        // The button is looked up again rather than kept, since a reload may replace the cards.
        click(window, allShown(root, "revokeButton").last());
        QVERIFY(waitUntil([&] { return dialogOpen(root, "revokeDialog"); }));
        click(window, shown(window, "confirmRevokeButton"));
        QVERIFY(waitUntil([&] { return shown(window, "errorBanner") != nullptr; }));
        QCOMPARE(shown(window, "errorBanner")->property("text").toString(), QStringLiteral("Not yours."));
        // All three cards remain, the refused one included.
        QCOMPARE(allShown(root, "keyCard").size(), 3);
        QVERIFY(waitUntil([&] { return !root->findChild<QObject *>("shake")->property("running").toBool(); }));
        harness.screenshot(QStringLiteral("keys_revoke_failed"));

        // While the revoke is in flight that card's "Revoke" is off.
        session.service().on("DELETE", keysPath + "1/",
            ScriptedReply::json(200, QJsonObject{ { "detail", "Key revoked." } }).after(400));
        click(window, allShown(root, "revokeButton").last());
        QVERIFY(waitUntil([&] { return dialogOpen(root, "revokeDialog"); }));
        // Removed from the service's list before confirming, so that the reload after the revoke
        // already comes without it.
        keys.removeLast();
        click(window, shown(window, "confirmRevokeButton"));
        // The 400 ms reply leaves time to see this: the last card's button is off while the first
        // card's still works.
        QVERIFY(waitUntil([&] {
            const auto buttons = allShown(root, "revokeButton");
            return buttons.size() == 3 && !buttons.last()->isEnabled() && buttons.first()->isEnabled();
        }));
        click(window, allShown(root, "revokeButton").last());
        // The click on the disabled button must not ask for a second revoke of the same key.
        QVERIFY(!state->revokeDialogOpen());
        // loading() may still be false before the reload begins, so the number of cards is part of
        // the condition.
        QVERIFY(waitUntil([&] { return !state->loading() && allShown(root, "keyCard").size() == 2; }));
        // The refused revoke and the successful one; the click on the disabled button sent
        // nothing.
        QCOMPARE(sent(session.service(), "DELETE", keysPath + "1/"), 2);
        QVERIFY(!shown(window, "errorBanner")); // cleared by the reload

        // A key already gone: its card goes and the page says so.
        session.service().on(
            "DELETE", keysPath + "2/", ScriptedReply::json(404, QJsonObject{ { "error", "Key not found." } }));
        // The list is now 3, 2, so index 1 is the key with the markup in its name, and its card is
        // the last one.
        keys.removeAt(1);
        click(window, allShown(root, "revokeButton").last());
        QVERIFY(waitUntil([&] { return dialogOpen(root, "revokeDialog"); }));
        click(window, shown(window, "confirmRevokeButton"));
        QVERIFY(waitUntil([&] { return shown(window, "noticeBanner") != nullptr; }));
        // A 404 means the key is gone, which is what the user wanted, so it is told as a notice
        // and not as an error. The name again appears as typed.
        QCOMPARE(shown(window, "noticeBanner")->property("text").toString(),
            QStringLiteral("\"Deploy <b>bot</b>\" was already revoked."));
        QVERIFY(!shown(window, "errorBanner"));
        QCOMPARE(allShown(root, "keyCard").size(), 1);
        QVERIFY(cardsSettled(window));
        harness.screenshot(QStringLiteral("keys_already_revoked"));

        // A refused creation is named in the banner.
        session.service().on("POST", keysPath,
            ScriptedReply::json(
                400, QJsonObject{ { "error", "You can have at most 25 active keys. Revoke one first." } }));
        click(window, shown(window, "newKeyButton"));
        QVERIFY(waitUntil([&] { return dialogOpen(root, "createDialog"); }));
        // Confirms with the button and the untouched default name, where the earlier creation used
        // a typed name and Enter.
        click(window, shown(window, "confirmCreateButton"));
        QVERIFY(waitUntil([&] { return shown(window, "errorBanner") != nullptr; }));
        QCOMPARE(shown(window, "errorBanner")->property("text").toString(),
            QStringLiteral("You can have at most 25 active keys. Revoke one first."));
        // The list's GETs go to the same path, so the POST being last also shows that no reload
        // had followed the refusal by then.
        QCOMPARE(session.service().requestsTo(keysPath).last().body, QByteArray(R"({"name":"My Key"})"));
        QVERIFY(!shown(window, "newKeyCard"));

        // Checked at the end so that warnings from every step above are covered.
        QVERIFY2(harness.warnings().isEmpty(), qPrintable(harness.warnings().join('\n')));
    }

    void emptyList()
    {
        TestSession session;
        session.service().on("GET", keysPath, ScriptedReply::json(200, QJsonArray()));
        QmlHarness harness;
        QQuickItem *root = harness.show(QStringLiteral("ApiKeysScreen"), {}, pageSize);
        QVERIFY2(root, qPrintable(harness.warnings().join('\n')));
        QQuickWindow *window = harness.window();
        auto *state = root->findChild<ApiKeysScreenState *>();
        // Waits for loading alone, as there are no cards to settle.
        QVERIFY(waitUntil([&] { return !state->loading(); }));
        QVERIFY(shown(window, "emptyState"));
        QVERIFY(!shown(window, "keyList"));
        harness.screenshot(QStringLiteral("keys_empty"));

        // The empty page has its own button for the same dialog, and the dialog's Cancel button is
        // the third way out besides Esc and a click outside.
        click(window, shown(window, "createFirstKeyButton"));
        QVERIFY(waitUntil([&] { return dialogOpen(root, "createDialog"); }));
        click(window, shown(window, "cancelCreateButton"));
        QVERIFY(waitUntil([&] { return dialogClosed(root, "createDialog"); }));
        QCOMPARE(sent(session.service(), "POST"), 0);
        QVERIFY2(harness.warnings().isEmpty(), qPrintable(harness.warnings().join('\n')));
    }
};

// Needs a full GUI application for the window, the clipboard and the fonts, unlike tests that run
// on a core application.
QTEST_MAIN(ApiKeysViewTest)
#include "api_keys_view_test.moc"
