// The reset page offscreen, driven through its view: focus on entry, typing and
// pasting into the code field, Enter keys, the banner, the three steps and the
// way back to sign-in, and what a screen reader reads of the password fields
// and their eyes. Renders each look to PNG; any QML warning fails.
#include "fixtures/accessibility.h"
#include "fixtures/test_session.h"
#include "fixtures/test_support.h"
#include "screens/auth/forgot_password_screen.h"
#include "theme/fonts.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace velmora;
using velmora::test::click;
using velmora::test::QmlHarness;
using velmora::test::ScriptedReply;
using velmora::test::TestSession;
using velmora::test::waitUntil;

namespace {
const QString forgotPath = TestSession::apiPath(QStringLiteral("/auth/desktop/forgot-password/"));
const QString verifyPath = TestSession::apiPath(QStringLiteral("/auth/desktop/verify-otp/"));

QQuickItem *shown(QQuickItem *root, const QString &objectName)
{
    for (QQuickItem *item : root->findChildren<QQuickItem *>(objectName)) {
        if (item->isVisible())
            return item;
    }
    return nullptr;
}

// The text input inside an AppTextField.
QQuickItem *input(QQuickItem *root, const QString &objectName)
{
    QQuickItem *field = shown(root, objectName);
    return field ? field->property("field").value<QQuickItem *>() : nullptr;
}

// Types text into the focused item, one key at a time.
void type(QQuickWindow *window, const QString &text)
{
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

// Scrolls the page to its end: true when `last` then lies inside the window.
bool scrollsToReveal(QQuickWindow *window, QQuickItem *flickable, QQuickItem *last)
{
    if (!flickable || !last)
        return false;
    const qreal end = flickable->property("contentHeight").toReal() - flickable->height();
    flickable->setProperty("contentY", end);
    return last->mapToScene(QPointF(0, last->height())).y() <= window->height();
}

// Waits for the error banners' shake to end (the offscreen renderer may run
// animations slower than real time).
bool shakeOver(QQuickItem *root)
{
    return waitUntil([root] {
        for (QObject *shake : root->findChildren<QObject *>(QStringLiteral("shake"))) {
            if (shake->property("running").toBool())
                return false;
        }
        return true;
    });
}

// Lets the step's entrance finish before looking at it.
void settle()
{
    QTest::qWait(450);
}
} // namespace

class ForgotPasswordViewTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { registerApplicationFonts(); }

    void throughTheSteps()
    {
        TestSession session;
        session.router().push(QStringLiteral("/forgot-password"));

        QmlHarness harness;
        QQuickItem *root = harness.show(QStringLiteral("ForgotPasswordScreen"));
        QVERIFY2(root, qPrintable(harness.warnings().join('\n')));
        QQuickWindow *window = harness.window();
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        auto *state = root->findChild<ForgotPasswordScreenState *>();
        QVERIFY(state);
        settle();

        // E-mail step: the field has focus on entry; Enter sends.
        QCOMPARE(shown(root, "headline")->property("text").toString(), QStringLiteral("Forgot\nyour\npassword?"));
        QVERIFY(input(root, "emailField")->hasActiveFocus());
        type(window, QStringLiteral("  Ann@Example.COM"));
        QCOMPARE(state->email(), QStringLiteral("  Ann@Example.COM"));
        harness.screenshot(QStringLiteral("forgot_email_step"));

        session.service().enqueue(
            "POST", forgotPath, ScriptedReply::json(404, QJsonObject{ { "error", "No account with that email." } }));
        QTest::keyClick(window, Qt::Key_Return);
        QVERIFY(waitUntil([&] { return shown(root, "emailErrorBanner") != nullptr; }));
        QCOMPARE(shown(root, "emailErrorBanner")->property("text").toString(),
            QStringLiteral("No account with that email."));
        QVERIFY(shakeOver(root));
        harness.screenshot(QStringLiteral("forgot_email_error"));

        session.service().on(
            "POST", forgotPath, ScriptedReply::json(200, QJsonObject{ { "detail", "sent" } }).after(400));
        click(window, shown(root, "sendCodeButton"));
        QVERIFY(state->loading());
        QVERIFY(!shown(root, "emailErrorBanner")); // cleared as the request starts
        harness.screenshot(QStringLiteral("forgot_email_sending"));
        QVERIFY(waitUntil([&] { return state->step() == ForgotPasswordScreenState::CodeStep; }));
        QCOMPARE(session.service().requestsTo(forgotPath).last().body, QByteArray(R"({"email":"ann@example.com"})"));
        settle();

        // Code step: the code field has focus; letters are dropped, a seventh
        // digit is refused, a paste keeps its digits.
        QCOMPARE(shown(root, "sentTo")->property("text").toString(), QStringLiteral("Code sent to Ann@Example.COM"));
        QCOMPARE(shown(root, "headline")->property("text").toString(), QStringLiteral("Enter\nyour\nreset code"));
        QQuickItem *code = input(root, "codeField");
        QVERIFY(code->hasActiveFocus());
        type(window, QStringLiteral("12a34b5"));
        QCOMPARE(code->property("text").toString(), QStringLiteral("12345"));
        type(window, QStringLiteral("67"));
        QCOMPARE(code->property("text").toString(), QStringLiteral("123456"));
        QCOMPARE(state->code(), QStringLiteral("123456"));
        QGuiApplication::clipboard()->setText(QStringLiteral("98-76 54x321"));
        QTest::keySequence(window, QKeySequence::SelectAll);
        QTest::keySequence(window, QKeySequence::Paste);
        QCOMPARE(code->property("text").toString(), QStringLiteral("987654"));
        QCOMPARE(state->code(), QStringLiteral("987654"));
        harness.screenshot(QStringLiteral("forgot_code_step"));

        // Enter in the confirm field submits: the form's messages, no request.
        input(root, "newPasswordField")->forceActiveFocus();
        type(window, QStringLiteral("short"));
        input(root, "confirmField")->forceActiveFocus();
        type(window, QStringLiteral("shor"));
        QTest::keyClick(window, Qt::Key_Return);
        QCOMPARE(state->newPasswordError(), QStringLiteral("Must be at least 8 characters"));
        QCOMPARE(state->confirmError(), QStringLiteral("Passwords do not match"));
        QCOMPARE(session.service().count(verifyPath), 0);
        // The eyes are named apart; a masked field reads as bullets, a shown one as its text.
        using velmora::test::accessibleName;
        using velmora::test::accessibleText;
        QCOMPARE(accessibleName(shown(root, "newPasswordEye")), QStringLiteral("Show new password"));
        QCOMPARE(accessibleName(shown(root, "confirmEye")), QStringLiteral("Show password confirmation"));
        QCOMPARE(
            accessibleText(input(root, "newPasswordField")), velmora::test::maskOf(input(root, "newPasswordField"), 5));
        QVERIFY(velmora::test::readsAsPasswordField(input(root, "confirmField")));
        click(window, shown(root, "newPasswordEye"));
        QCOMPARE(input(root, "newPasswordField")->property("echoMode").toInt(), 0); // TextInput.Normal
        QCOMPARE(accessibleName(shown(root, "newPasswordEye")), QStringLiteral("Hide new password"));
        QCOMPARE(accessibleText(input(root, "newPasswordField")), QStringLiteral("short"));
        QVERIFY(!velmora::test::readsAsPasswordField(input(root, "newPasswordField")));
        QCOMPARE(accessibleText(input(root, "confirmField")), velmora::test::maskOf(input(root, "confirmField"), 4));
        QCOMPARE(accessibleName(input(root, "confirmField")), QStringLiteral("Confirm Password"));
        click(window, shown(root, "confirmEye"));
        QCOMPARE(accessibleName(shown(root, "confirmEye")), QStringLiteral("Hide password confirmation"));
        click(window, shown(root, "confirmEye"));
        harness.screenshot(QStringLiteral("forgot_code_field_errors"));

        // At the smallest window the step scrolls instead of being cut.
        window->resize(960, 640);
        root->setSize(QSizeF(960, 640));
        harness.screenshot(QStringLiteral("forgot_code_small"));
        QVERIFY(scrollsToReveal(window, shown(root, "scroller"), shown(root, "changeEmailButton")));
        harness.screenshot(QStringLiteral("forgot_code_small_scrolled"));
        shown(root, "scroller")->setProperty("contentY", 0);
        window->resize(1280, 800);
        root->setSize(QSizeF(1280, 800));

        state->setNewPassword(QStringLiteral("new-password"));
        state->setConfirmPassword(QStringLiteral("new-password"));
        session.service().enqueue(
            "POST", verifyPath, ScriptedReply::json(400, QJsonObject{ { "error", "Invalid or expired code." } }));
        input(root, "confirmField")->forceActiveFocus();
        QTest::keyClick(window, Qt::Key_Return);
        QVERIFY(waitUntil([&] { return shown(root, "codeErrorBanner") != nullptr; }));
        QCOMPARE(
            shown(root, "codeErrorBanner")->property("text").toString(), QStringLiteral("Invalid or expired code."));
        QVERIFY(shakeOver(root));
        harness.screenshot(QStringLiteral("forgot_code_error"));

        // Done step, then back to sign-in in place of this page.
        session.service().on("POST", verifyPath, ScriptedReply::json(200, QJsonObject{ { "detail", "ok" } }));
        click(window, shown(root, "resetButton"));
        QVERIFY(waitUntil([&] { return state->step() == ForgotPasswordScreenState::DoneStep; }));
        settle();
        QCOMPARE(shown(root, "headline")->property("text").toString(), QStringLiteral("Password\nreset\ncomplete!"));
        harness.screenshot(QStringLiteral("forgot_done"));
        click(window, shown(root, "signInButton"));
        QCOMPARE(session.router().location(), QStringLiteral("/login"));

        QVERIFY2(harness.warnings().isEmpty(), qPrintable(harness.warnings().join('\n')));
    }
};

QTEST_MAIN(ForgotPasswordViewTest)
#include "forgot_password_view_test.moc"
