// The password change page's local rules: the strength levels of the meter
// and the field checks with their messages.
#include "screens/auth/change_password_screen.h"

#include <QTest>

using namespace velmora;
using Strength = ChangePasswordScreenState::PasswordStrength;

class ChangePasswordRulesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void strength_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<Strength>("level");

        QTest::newRow("empty") << "" << Strength::Weak;
        QTest::newRow("seven, all kinds") << "Ab1!xyz" << Strength::Weak;
        QTest::newRow("eight lower-case") << "abcdefgh" << Strength::Fair;
        QTest::newRow("eight with capital and digit") << "Abcdefg1" << Strength::Good;
        QTest::newRow("plus a symbol") << "Abcdef1!" << Strength::Strong;
        QTest::newRow("twelve lower-case") << "abcdefghijkl" << Strength::Fair;
        QTest::newRow("twelve with a digit") << "abcdefghijk1" << Strength::Good;
        QTest::newRow("space is special") << "abcd efgh" << Strength::Fair;
        QTest::newRow("space and capital") << "Abcd efgh" << Strength::Good;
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
        for (Strength s : { Strength::Weak, Strength::Fair, Strength::Good, Strength::Strong })
            labels.append(ChangePasswordScreenState::labelOf(s));
        QCOMPARE(labels, QStringList({ "Weak", "Fair", "Good", "Strong" }));
    }

    void fieldChecks_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("next");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QStringList>("messages"); // current, new, confirmation

        QTest::newRow("all empty") << ""
                                   << ""
                                   << ""
                                   << QStringList{ "Current password is required", "New password is required",
                                          "Please confirm your new password" };
        QTest::newRow("seven characters") << "old-pass"
                                          << "1234567"
                                          << "1234567" << QStringList{ "", "Must be at least 8 characters", "" };
        QTest::newRow("same as current") << "same-pass"
                                         << "same-pass"
                                         << "same-pass" << QStringList{ "", "Must differ from current password", "" };
        QTest::newRow("case differs") << "old-pass"
                                      << "New-pass1"
                                      << "new-pass1" << QStringList{ "", "", "Passwords do not match" };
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
        QCOMPARE(QStringList({ ChangePasswordScreenState::validateCurrent(current),
                     ChangePasswordScreenState::validateNew(next, current),
                     ChangePasswordScreenState::validateConfirm(confirm, next) }),
            messages);
    }
};

QTEST_GUILESS_MAIN(ChangePasswordRulesTest)
#include "change_password_rules_test.moc"
