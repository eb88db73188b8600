// The password change page's local rules: the strength levels of the meter,
// the tips the new password meets, and the field checks with their messages,
// which go as soon as their field is edited.
#include "screens/auth/change_password_screen.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <QTest>

using namespace velmora;
using Strength = ChangePasswordScreenState::PasswordStrength;

// The strength, label and field rules are static functions checked from tables; the tips and the
// life of a message need a real state object. Qt Test pairs a slot with its rows by name, so
// strength() runs once for each row of strength_data(), and renaming one means renaming the other.
class ChangePasswordRulesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void strength_data()
    {
        QTest::addColumn<QString>("password");
        // QFETCH must ask for exactly this column type, so the levels are compared as enum values
        // and not as numbers.
        QTest::addColumn<Strength>("level");

        QTest::newRow("empty") << "" << Strength::Weak;
        // A capital, a digit and a symbol do not make up for length: below eight characters the
        // level stays Weak.
        QTest::newRow("seven, all kinds") << "Ab1!xyz" << Strength::Weak;
        QTest::newRow("eight lower-case") << "abcdefgh" << Strength::Fair;
        QTest::newRow("eight with capital and digit") << "Abcdefg1" << Strength::Good;
        QTest::newRow("plus a symbol") << "Abcdef1!" << Strength::Strong;
        // Twelve characters alone rate no higher than eight. They do help beside another kind:
        // twelve with a digit are Good, while the nine of "abcd efgh" with their one special
        // character are only Fair.
        QTest::newRow("twelve lower-case") << "abcdefghijkl" << Strength::Fair;
        QTest::newRow("twelve with a digit") << "abcdefghijk1" << Strength::Good;
        QTest::newRow("space is special") << "abcd efgh" << Strength::Fair;
        QTest::newRow("space and capital") << "Abcd efgh" << Strength::Good;
        // fromUtf8 makes one code unit of the two-byte letter, so the text is exactly eight long.
        // The accented letter and the capital together lift it to Good, one level above plain
        // lower-case.
        QTest::newRow("accented letter is special") << QString::fromUtf8("abcdéfgH") << Strength::Good;
        QTest::newRow("all four") << "Abcdefghij1!" << Strength::Strong;
        // Code units: an emoji is two, so four of them reach eight.
        QTest::newRow("four emoji") << QString::fromUtf8("😀😀😀😀") << Strength::Fair;
    }
    void strength()
    {
        QFETCH(QString, password);
        QFETCH(Strength, level);
        QCOMPARE(ChangePasswordScreenState::strengthOf(password), level);
    }

    void levelsCarryLabels()
    {
        QStringList labels;
        // The levels run from weakest to strongest and the labels are compared as one list, so two
        // swapped labels fail as surely as a wrong one.
        for (Strength s : { Strength::Weak, Strength::Fair, Strength::Good, Strength::Strong })
            labels.append(ChangePasswordScreenState::labelOf(s));
        QCOMPARE(labels, QStringList({ "Weak", "Fair", "Good", "Strong" }));
    }

    void fieldChecks_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("next");
        QTest::addColumn<QString>("confirm");
        // An empty string means the field is accepted. The order has to match the order of the
        // three calls in fieldChecks().
        QTest::addColumn<QStringList>("messages"); // current, new, confirmation

        // With everything empty the new password also equals the current one, yet the message is
        // "required": the empty check comes before the comparison. One missing field does not hide
        // the messages of the others.
        QTest::newRow("all empty") << ""
                                   << ""
                                   << ""
                                   << QStringList{ "Current password is required", "New password is required",
                                          "Please confirm your new password" };
        QTest::newRow("seven characters") << "old-pass"
                                          << "1234567"
                                          << "1234567" << QStringList{ "", "Must be at least 8 characters", "" };
        // Nine characters pass the length rule, which leaves equality with the current password as
        // the only reason to refuse.
        QTest::newRow("same as current") << "same-pass"
                                         << "same-pass"
                                         << "same-pass" << QStringList{ "", "Must differ from current password", "" };
        // The comparison minds case, and the mismatch is reported at the confirmation, not at the
        // new password.
        QTest::newRow("case differs") << "old-pass"
                                      << "New-pass1"
                                      << "new-pass1" << QStringList{ "", "", "Passwords do not match" };
        // Nothing is trimmed: one space is a current password, and eight spaces are long enough
        // and differ from it.
        QTest::newRow("spaces count") << " "
                                      << "        "
                                      << "        " << QStringList{ "", "", "" };
        QTest::newRow("valid") << "old-pass"
                               << "New-pass1"
                               << "New-pass1" << QStringList{ "", "", "" };
    }
    void fieldChecks()
    {
        QFETCH(QString, current);
        QFETCH(QString, next);
        QFETCH(QString, confirm);
        QFETCH(QStringList, messages);
        // The second argument is the field to compare with: the current password for the new one,
        // the new one for the confirmation. All are QStrings, so the compiler would not notice a
        // swap.
        QCOMPARE(QStringList({ ChangePasswordScreenState::validateCurrent(current),
                     ChangePasswordScreenState::validateNew(next, current),
                     ChangePasswordScreenState::validateConfirm(confirm, next) }),
            messages);
    }

    // Each tip ticks as soon as the new password meets it.
    void tips_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QList<bool>>("met"); // length, mixed case, number or symbol

        QTest::newRow("empty") << "" << QList<bool>{ false, false, false };
        QTest::newRow("seven lower-case") << "abcdefg" << QList<bool>{ false, false, false };
        QTest::newRow("eight lower-case") << "abcdefgh" << QList<bool>{ true, false, false };
        // Mixed case asks for both kinds, so capitals alone leave the tip unmet.
        QTest::newRow("upper-case only") << "ABCDEFGH" << QList<bool>{ true, false, false };
        QTest::newRow("one capital") << "Abcdefgh" << QList<bool>{ true, true, false };
        // The tips are judged apart: four characters are too short, but the digit still ticks its
        // own tip.
        QTest::newRow("a digit") << "abc1" << QList<bool>{ false, false, true };
        QTest::newRow("a symbol") << "abc!" << QList<bool>{ false, false, true };
        QTest::newRow("a space") << "abc d" << QList<bool>{ false, false, true };
        // The accented letter counts as a capital here and not as a symbol, whereas the strength
        // table counts an accented small letter as special.
        QTest::newRow("accented capital") << QString::fromUtf8("Ébcdefgh") << QList<bool>{ true, true, false };
        QTest::newRow("all three") << "Abcdefg1" << QList<bool>{ true, true, true };
    }
    void tips()
    {
        QFETCH(QString, password);
        QFETCH(QList<bool>, met);
        ChangePasswordScreenState state;
        QSignalSpy changes(&state, &ChangePasswordScreenState::newPasswordChanged);
        state.setNewPassword(password);
        QCOMPARE(QList<bool>({ state.lengthTipMet(), state.mixedCaseTipMet(), state.numberOrSymbolTipMet() }), met);
        // A new state already holds an empty password, so setting an empty one is no change and
        // must stay silent; other texts signal exactly once.
        QCOMPARE(changes.count(), password.isEmpty() ? 0 : 1);
    }

    // A message goes as soon as its field is edited; a message about the pair
    // ("Must differ", "do not match") goes when either field of it is edited.
    void messagesFollowTheirField()
    {
        ChangePasswordScreenState state;
        // All three messages are read afresh at each call, so every comparison also shows that an
        // edit left the other fields' messages alone.
        const auto messages = [&] {
            return QStringList{ state.currentError(), state.newError(), state.confirmError() };
        };
        // waitFor runs an event loop until the coroutine has finished, so the messages are in
        // place when the next line reads them.
        QCoro::waitFor(state._submit());
        QCOMPARE(messages(),
            (QStringList{
                "Current password is required", "New password is required", "Please confirm your new password" }));
        state.setCurrentPassword(QStringLiteral("same-pass"));
        QCOMPARE(messages(), (QStringList{ "", "New password is required", "Please confirm your new password" }));
        // The new password now equals the current one, but no "Must differ" appears: an edit only
        // takes messages away, and new ones wait for the next submission.
        state.setNewPassword(QStringLiteral("same-pass"));
        QCOMPARE(messages(), (QStringList{ "", "", "Please confirm your new password" }));

        state.setConfirmPassword(QStringLiteral("other-pass"));
        QCOMPARE(messages(), (QStringList{ "", "", "" }));
        QCoro::waitFor(state._submit());
        QCOMPARE(messages(), (QStringList{ "", "Must differ from current password", "Passwords do not match" }));
        // The current password belongs to the first pair only, so "Must differ" goes while the
        // mismatch between the other two fields stays.
        state.setCurrentPassword(QStringLiteral("old-pass"));
        QCOMPARE(messages(), (QStringList{ "", "", "Passwords do not match" }));
        state.setNewPassword(QStringLiteral("other-pass"));
        QCOMPARE(messages(), (QStringList{ "", "", "" }));
        // Both submissions were refused by the local checks, and a refusal must not leave the page
        // busy.
        QVERIFY(!state.busy());
    }
};

QTEST_GUILESS_MAIN(ChangePasswordRulesTest)
#include "change_password_rules_test.moc"
