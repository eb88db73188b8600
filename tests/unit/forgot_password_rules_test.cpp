// The reset page's own rules: the code field's filter (typed and pasted), the
// field rules of both forms, and that messages appear only on submission.
#include "screens/auth/forgot_password_screen.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <QTest>

using namespace velmora;

// Tables check the static rules; the other slots drive a state object through edits and
// submissions. Each submission here has at least one invalid field, so it ends in the local checks
// and the tests need no service.
class ForgotPasswordRulesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void codeFilter_data()
    {
        // "previous" is the code held before the edit, "typed" the whole text of the field after
        // it, not just the new characters, and "kept" what the filter lets stand.
        QTest::addColumn<QString>("previous");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");

        QTest::newRow("digit typed") << "12"
                                     << "123"
                                     << "123";
        QTest::newRow("letter typed among digits") << "123"
                                                   << "12a3"
                                                   << "123";
        QTest::newRow("seventh digit at the end") << "123456"
                                                  << "1234567"
                                                  << "123456";
        // The first six digits would be "129345", pushing out the 6 at the end. One digit typed
        // into a full code must leave it as it was, which is why the filter needs the previous
        // code.
        QTest::newRow("seventh digit in the middle") << "123456"
                                                     << "1293456"
                                                     << "123456";
        // Separators and letters are dropped before the length is cut; cutting to six characters
        // first would keep only " 98-76" and lose two digits.
        QTest::newRow("paste with separators") << ""
                                               << " 98-76 54x"
                                               << "987654";
        QTest::newRow("paste longer than a code") << ""
                                                  << "123456789"
                                                  << "123456";
        // The four digits that still fit are taken and the last two dropped; a partial code does
        // not refuse the paste.
        QTest::newRow("paste into a partial code") << "12"
                                                   << "12345678"
                                                   << "123456";
        QTest::newRow("paste at the end of a full code") << "123456"
                                                         << "123456789"
                                                         << "123456";
        // Nothing of the old code is left in the text, so this is a replacement, and its first six
        // digits win although the field was full.
        QTest::newRow("paste over a selected full code") << "123456"
                                                         << "987654321"
                                                         << "987654";
        // "7890" has replaced "34", giving eight digits. Unlike the single digit typed in the
        // middle, this changes the code, to the first six digits.
        QTest::newRow("paste over part of a full code") << "123456"
                                                        << "12789056"
                                                        << "127890";
        // Two full-width digits and an Arabic one: Unicode counts them as digits, as
        // QChar::isDigit does, but only 0 to 9 may stay.
        QTest::newRow("other scripts' digits dropped") << "" << QStringLiteral("１２٣4") << "4";
        // The protection of a full code must not stop the user from emptying the field.
        QTest::newRow("cleared") << "123456"
                                 << ""
                                 << "";
    }
    void codeFilter()
    {
        QFETCH(QString, previous);
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QCOMPARE(ForgotPasswordScreenState::filterCode(previous, typed), kept);
    }

    // A refused character leaves the code unchanged, yet the view must be told
    // to show the kept text again (it holds the refused one).
    void refusedInputStillNotifies()
    {
        ForgotPasswordScreenState state;
        // The code is set before the spy exists, so this first change is not counted.
        state.setCode(QStringLiteral("123456"));
        QSignalSpy changed(&state, &ForgotPasswordScreenState::codeChanged);
        // The filtered text equals the stored code, so a plain "has it changed" test would stay
        // silent here. The signal has to depend on the incoming text differing from the kept one
        // as well.
        state.setCode(QStringLiteral("123456x"));
        QCOMPARE(state.code(), QStringLiteral("123456"));
        QCOMPARE(changed.count(), 1);
        state.setCode(QStringLiteral("123456"));
        QCOMPARE(changed.count(), 1); // nothing new: silence
    }

    void fieldRules_data()
    {
        // Names the rule that fieldRules() runs for the row; "other" stays empty where the rule
        // takes one text only.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("other"); // the new password, for the confirm rule
        QTest::addColumn<QString>("message");

        QTest::newRow("email empty") << "email"
                                     << ""
                                     << ""
                                     << "Email is required";
        QTest::newRow("email without at sign") << "email"
                                               << "ann.example.com"
                                               << ""
                                               << "Enter a valid email";
        QTest::newRow("email without dot") << "email"
                                           << "ann@example"
                                           << ""
                                           << "Enter a valid email";
        // Accepted: an at sign and a dot are both there, and the dot need not come after the at
        // sign.
        QTest::newRow("email dot before at") << "email"
                                             << "a.b@c"
                                             << ""
                                             << "";
        // Spaces are not taken as an empty field, so the message speaks of a wrong address and not
        // of a missing one.
        QTest::newRow("email of spaces") << "email"
                                         << "   "
                                         << ""
                                         << "Enter a valid email";
        // Spaces around the address do not make it invalid, unlike in the passwords below, where a
        // space counts as a character.
        QTest::newRow("email with spaces around") << "email"
                                                  << "  Ann@X.io "
                                                  << ""
                                                  << "";
        QTest::newRow("code empty") << "code"
                                    << ""
                                    << ""
                                    << "Code is required";
        QTest::newRow("code of 5 digits") << "code"
                                          << "12345"
                                          << ""
                                          << "Enter all 6 digits";
        QTest::newRow("code of 6 digits") << "code"
                                          << "123456"
                                          << ""
                                          << "";
        QTest::newRow("password empty") << "password"
                                        << ""
                                        << ""
                                        << "Password is required";
        // Seven and eight characters mark the two sides of the length rule.
        QTest::newRow("password of 7") << "password"
                                       << "abcdefg"
                                       << ""
                                       << "Must be at least 8 characters";
        QTest::newRow("password of 8") << "password"
                                       << "abcdefgh"
                                       << ""
                                       << "";
        QTest::newRow("password of 8 spaces") << "password"
                                              << "        "
                                              << ""
                                              << "";
        // The empty confirmation also differs from the new password, but the request to confirm
        // comes before the mismatch.
        QTest::newRow("confirm empty") << "confirm"
                                       << ""
                                       << "abcdefgh"
                                       << "Please confirm your password";
        // One space at the end is enough for a mismatch: neither text is trimmed before comparing.
        QTest::newRow("confirm trailing space") << "confirm"
                                                << "abcdefgh "
                                                << "abcdefgh"
                                                << "Passwords do not match";
        QTest::newRow("confirm other case") << "confirm"
                                            << "ABCDEFGH"
                                            << "abcdefgh"
                                            << "Passwords do not match";
        QTest::newRow("confirm equal") << "confirm"
                                       << "abcdefgh"
                                       << "abcdefgh"
                                       << "";
    }
    void fieldRules()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, other);
        QFETCH(QString, message);
        QString got;
        // Any name but the first three runs the confirm rule, the only one that reads "other".
        if (field == u"email")
            got = ForgotPasswordScreenState::validateEmail(text);
        else if (field == u"code")
            got = ForgotPasswordScreenState::validateCode(text);
        else if (field == u"password")
            got = ForgotPasswordScreenState::validateNewPassword(text);
        else
            got = ForgotPasswordScreenState::validateConfirm(text, other);
        QCOMPARE(got, message);
    }

    // Typing never shows messages; a submission shows every field's message at
    // once and sends nothing while a field is invalid.
    void messagesOnlyOnSubmission()
    {
        ForgotPasswordScreenState state;
        // The text has no at sign, so it is already invalid; the empty message shows that typing
        // alone does not report it.
        state.setEmail(QStringLiteral("nope"));
        QVERIFY(state.emailError().isEmpty());

        QCoro::waitFor(state.sendOTP());
        QCOMPARE(state.emailError(), QStringLiteral("Enter a valid email"));
        // The refused address must not lead on to the code form. The cast gives QCOMPARE an int on
        // both sides.
        QCOMPARE(state.step(), int(ForgotPasswordScreenState::EmailStep));
        QVERIFY(!state.loading());

        // The second form is filled while the page is still at the email step; verifyOTP checks
        // its own fields all the same.
        state.setCode(QStringLiteral("123"));
        state.setNewPassword(QStringLiteral("short"));
        QVERIFY(state.codeError().isEmpty());
        QCoro::waitFor(state.verifyOTP());
        // The confirmation was never touched and still gets its message: a submission checks all
        // three fields and does not stop at the first bad one.
        QCOMPARE(state.codeError(), QStringLiteral("Enter all 6 digits"));
        QCOMPARE(state.newPasswordError(), QStringLiteral("Must be at least 8 characters"));
        QCOMPARE(state.confirmError(), QStringLiteral("Please confirm your password"));
        QVERIFY(!state.loading());
        // hasError is separate from the field messages: three of them are showing and it is still
        // false.
        QVERIFY(!state.hasError());
    }

    // Once shown, a message goes as soon as its field is edited. Editing the
    // new password also takes "Passwords do not match" (the pair's message)
    // but not "Please confirm your password" (the confirmation is still empty).
    void messagesFollowTheirField()
    {
        ForgotPasswordScreenState state;
        state.setEmail(QStringLiteral("nope"));
        QCoro::waitFor(state.sendOTP());
        // Still not a valid address, yet the message goes: an edit clears it without checking the
        // new text.
        state.setEmail(QStringLiteral("nope@"));
        QVERIFY(state.emailError().isEmpty());

        state.setCode(QStringLiteral("123"));
        state.setNewPassword(QStringLiteral("short"));
        QCoro::waitFor(state.verifyOTP());
        // Four digits are still too few, and again only the edited field loses its message; the
        // password's stays.
        state.setCode(QStringLiteral("1234"));
        QVERIFY(state.codeError().isEmpty());
        QCOMPARE(state.newPasswordError(), QStringLiteral("Must be at least 8 characters"));
        state.setNewPassword(QStringLiteral("long-enough"));
        QVERIFY(state.newPasswordError().isEmpty());
        QCOMPARE(state.confirmError(), QStringLiteral("Please confirm your password"));

        // Only the last letter differs from the new password, so the confirmation is no longer
        // empty and the message turns from "Please confirm" into the mismatch. The code is still
        // four digits long, which refuses the submission as well.
        state.setConfirmPassword(QStringLiteral("long-enougx"));
        QCoro::waitFor(state.verifyOTP());
        QCOMPARE(state.confirmError(), QStringLiteral("Passwords do not match"));
        // The edit is in the other field of the pair, and it has to reach over and clear the
        // confirmation's message.
        state.setNewPassword(QStringLiteral("long-enougx"));
        QVERIFY(state.confirmError().isEmpty());
        // Sets up the mismatch once more, so that the next edit can clear it from the
        // confirmation's own side.
        state.setConfirmPassword(QStringLiteral("other"));
        QCoro::waitFor(state.verifyOTP());
        state.setConfirmPassword(QStringLiteral("long-enougx"));
        QVERIFY(state.confirmError().isEmpty());
    }
};

// Starts a core application without a window system; waitFor needs its event loop, and the state
// object needs no display.
QTEST_GUILESS_MAIN(ForgotPasswordRulesTest)
#include "forgot_password_rules_test.moc"
