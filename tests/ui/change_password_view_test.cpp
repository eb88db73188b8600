// The password change page offscreen, driven through its view: the messages
// of an empty submission, the strength meter and the tips while typing, Enter
// in the confirmation field, the error banner and the success view; and what
// a screen reader reads of it (no title of its own, eyes named apart,
// passwords masked).
#include "fixtures/accessibility.h"
#include "fixtures/test_session.h"
#include "fixtures/test_support.h"
#include "screens/auth/change_password_screen.h"
#include "theme/fonts.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <functional>

using namespace velmora;
using velmora::test::click;
using velmora::test::QmlHarness;
using velmora::test::ScriptedReply;
using velmora::test::TestSession;
using velmora::test::waitUntil;

namespace {
// Types text into the window's focused item, one key at a time.
void typeText(QQuickWindow *window, const QString &text)
{
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

const QString changePath = TestSession::apiPath(QStringLiteral("/auth/desktop/change-password/"));

QQuickItem *shown(QQuickItem *root, const QString &objectName)
{
    for (QQuickItem *item : root->findChildren<QQuickItem *>(objectName)) {
        if (item->isVisible())
            return item;
    }
    return nullptr;
}

// Focuses the text input inside an AppTextField and types into it.
void typeInto(QQuickWindow *window, QQuickItem *root, const QString &field, const QString &text)
{
    auto *input = shown(root, field)->property("field").value<QQuickItem *>();
    input->forceActiveFocus();
    typeText(window, text);
}

// The fill colours of the meter's four bars, as "on"/"off".
QStringList bars(QQuickItem *meter, const QColor &off)
{
    QStringList states;
    const std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
        if (item->inherits("QQuickRectangle") && item->height() == 3)
            states.append(item->property("color").value<QColor>() == off ? "off" : "on");
        for (QQuickItem *child : item->childItems())
            walk(child);
    };
    walk(meter);
    return states;
}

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
} // namespace

class ChangePasswordViewTest : public QObject
{
    Q_OBJECT

    // The page in an active window the size of the shell's content area.
    static QQuickItem *showPage(QmlHarness &harness)
    {
        QQuickItem *root = harness.show(QStringLiteral("ChangePasswordScreen"), {}, QSize(1056, 752));
        if (!root) {
            qWarning().noquote() << harness.warnings().join('\n');
            return nullptr;
        }
        harness.window()->requestActivate();
        return QTest::qWaitForWindowActive(harness.window()) ? root : nullptr;
    }

private Q_SLOTS:
    void initTestCase() { registerApplicationFonts(); }

    void throughTheForm()
    {
        TestSession session;
        QmlHarness harness;
        QQuickItem *root = showPage(harness);
        QVERIFY(root);
        QQuickWindow *window = harness.window();
        auto *state = root->findChild<ChangePasswordScreenState *>();
        QVERIFY(state);
        QVERIFY(!shown(root, "strengthMeter"));
        harness.screenshot(QStringLiteral("change_password_empty"));

        // Empty: three messages, nothing sent.
        click(window, shown(root, "updateButton"));
        QCOMPARE(state->currentError(), QStringLiteral("Current password is required"));
        QCOMPARE(state->newError(), QStringLiteral("New password is required"));
        QCOMPARE(state->confirmError(), QStringLiteral("Please confirm your new password"));
        QVERIFY(session.service().requests().isEmpty());

        // The meter follows the new password as it is typed.
        const QColor off(0x2B, 0x31, 0x39);
        typeInto(window, root, "newField", QStringLiteral("abcdefg"));
        QVERIFY(shown(root, "strengthMeter"));
        QCOMPARE(shown(root, "strengthLabel")->property("text").toString(), QStringLiteral("Strength: Weak"));
        QCOMPARE(bars(shown(root, "strengthMeter"), off), QStringList({ "on", "off", "off", "off" }));
        typeText(window, QStringLiteral("H1!"));
        QCOMPARE(shown(root, "strengthLabel")->property("text").toString(), QStringLiteral("Strength: Strong"));
        QCOMPARE(bars(shown(root, "strengthMeter"), off), QStringList({ "on", "on", "on", "on" }));
        harness.screenshot(QStringLiteral("change_password_meter"));
        for (int i = 0; i < 10; ++i)
            QTest::keyClick(window, Qt::Key_Backspace);
        QVERIFY(!shown(root, "strengthMeter"));

        // A refusal shows the banner; the form stays filled in.
        typeInto(window, root, "currentField", QStringLiteral("wrong-pass"));
        typeInto(window, root, "newField", QStringLiteral("Abcdefg1!"));
        typeInto(window, root, "confirmField", QStringLiteral("Abcdefg1!"));
        session.service().enqueue(
            "POST", changePath, ScriptedReply::json(400, QJsonObject{ { "error", "Current password is incorrect." } }));
        QTest::keyClick(window, Qt::Key_Return);
        QVERIFY(waitUntil([&] { return shown(root, "errorBanner") != nullptr; }));
        QCOMPARE(
            shown(root, "errorBanner")->property("text").toString(), QStringLiteral("Current password is incorrect."));
        QCOMPARE(state->newPassword(), QStringLiteral("Abcdefg1!"));
        QVERIFY(shakeOver(root));
        harness.screenshot(QStringLiteral("change_password_error"));

        // Accepted: the success view.
        session.service().on("POST", changePath, ScriptedReply::json(200, QJsonObject{ { "detail", "Changed." } }));
        click(window, shown(root, "updateButton"));
        QVERIFY(waitUntil([&] { return shown(root, "successTitle") != nullptr; }));
        QCOMPARE(session.service().count(changePath), 2);
        QVERIFY(!shown(root, "updateButton"));
        harness.screenshot(QStringLiteral("change_password_success"));
        QVERIFY2(harness.warnings().isEmpty(), qPrintable(harness.warnings().join('\n')));
    }

    void screenReaderReadsThePage()
    {
        using velmora::test::accessibleName;
        using velmora::test::accessibleText;
        TestSession session;
        QmlHarness harness;
        QQuickItem *root = showPage(harness);
        QVERIFY(root);
        QQuickWindow *window = harness.window();

        // Inside the shell, whose title already says "Security": no second bar.
        for (QQuickItem *item : root->findChildren<QQuickItem *>())
            QVERIFY(item->property("text").toString() != u"Change Password");

        // Three eyes, three names; each field masked until its eye is pressed.
        const QList<std::tuple<const char *, const char *, QString>> fields{
            { "currentField", "currentEye", QStringLiteral("current password") },
            { "newField", "newEye", QStringLiteral("new password") },
            { "confirmField", "confirmEye", QStringLiteral("password confirmation") },
        };
        for (const auto &[field, eye, what] : fields) {
            typeInto(window, root, field, QStringLiteral("Pass-word9"));
            auto *input = shown(root, field)->property("field").value<QQuickItem *>();
            QCOMPARE(accessibleName(shown(root, eye)), QStringLiteral("Show ") + what);
            QVERIFY(velmora::test::readsAsPasswordField(input));
            QCOMPARE(accessibleText(input), velmora::test::maskOf(input, 10));
            click(window, shown(root, eye));
            QCOMPARE(accessibleName(shown(root, eye)), QStringLiteral("Hide ") + what);
            QCOMPARE(accessibleText(input), QStringLiteral("Pass-word9"));
        }

        // The tips tick as the new password meets them, and say so.
        auto *state = root->findChild<ChangePasswordScreenState *>();
        state->setNewPassword(QStringLiteral("abc"));
        QVERIFY(!shown(root, "lengthTip")->property("met").toBool());
        QCOMPARE(accessibleName(shown(root, "lengthTip")), QStringLiteral("At least 8 characters: not yet"));
        state->setNewPassword(QStringLiteral("abcdefgH"));
        QVERIFY(shown(root, "lengthTip")->property("met").toBool());
        QVERIFY(shown(root, "mixedCaseTip")->property("met").toBool());
        QVERIFY(!shown(root, "numberOrSymbolTip")->property("met").toBool());
        QCOMPARE(
            accessibleName(shown(root, "mixedCaseTip")), QStringLiteral("Mix uppercase & lowercase letters: done"));
        harness.screenshot(QStringLiteral("change_password_tips"));
        QVERIFY2(harness.warnings().isEmpty(), qPrintable(harness.warnings().join('\n')));
    }
};

QTEST_MAIN(ChangePasswordViewTest)
#include "change_password_view_test.moc"
