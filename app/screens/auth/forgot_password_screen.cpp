/*
 * Drives a password reset as a small state machine kept in m_step: a successful code request moves
 * it to CodeStep, a successful reset to DoneStep, and changeEmail() back to EmailStep. The view
 * writes its texts through setters that also drop the edited field's message. A submission
 * validates its form, raises m_loading, awaits ApiService and hands the reply to applyResult(),
 * which decides between the next step and the error banner. Both requests share m_loading, so it
 * must be raised before the await and lowered after it.
 */
#include "screens/auth/forgot_password_screen.h"

#include "main/router.h"
#include "services/api_service.h"

namespace velmora {

ForgotPasswordScreenState::ForgotPasswordScreenState(QObject *parent)
    : QObject(parent)
{ }

void ForgotPasswordScreenState::setRouter(Router *router)
{
    if (m_router == router)
        return;
    m_router = router;
    Q_EMIT routerChanged();
}

// ---- fields ---------------------------------------------------------------

void ForgotPasswordScreenState::setEmail(const QString &email)
{
    // Writing the same text back is not an edit: it returns here and leaves the field's message
    // standing.
    if (m_email == email)
        return;
    m_email = email;
    Q_EMIT emailChanged();
    clearFieldError(m_emailError);
}

void ForgotPasswordScreenState::setCode(const QString &text)
{
    // The kept code is passed along because the filter treats an overflow differently when the
    // code was already full.
    const QString filtered = filterCode(m_code, text);
    if (filtered == m_code) {
        // Nothing changes, but the view may hold a refused character: tell it
        // to show the kept text again.
        if (text != m_code)
            Q_EMIT codeChanged();
        return;
    }
    m_code = filtered;
    Q_EMIT codeChanged();
    clearFieldError(m_codeError);
}

void ForgotPasswordScreenState::setNewPassword(const QString &password)
{
    if (m_newPassword == password)
        return;
    m_newPassword = password;
    Q_EMIT newPasswordChanged();
    clearFieldError(m_newPasswordError);
    // The mismatch is the pair's, not the confirmation's alone.
    if (m_confirmError == mismatchMessage)
        clearFieldError(m_confirmError);
}

void ForgotPasswordScreenState::setConfirmPassword(const QString &password)
{
    if (m_confirmPassword == password)
        return;
    m_confirmPassword = password;
    Q_EMIT confirmPasswordChanged();
    clearFieldError(m_confirmError);
}

void ForgotPasswordScreenState::setNewPasswordShown(bool shown)
{
    if (m_newPasswordShown == shown)
        return;
    m_newPasswordShown = shown;
    Q_EMIT newPasswordShownChanged();
}

void ForgotPasswordScreenState::setConfirmShown(bool shown)
{
    if (m_confirmShown == shown)
        return;
    m_confirmShown = shown;
    Q_EMIT confirmShownChanged();
}

namespace {

// Whether every character of `part` appears in `whole`, in order.
bool isSubsequence(const QString &part, const QString &whole)
{
    // One greedy pass: `at` moves on only when the next wanted character turns up, so "123456" is
    // found in "1239456" but not in "12378901". An empty `part` is found in any text.
    qsizetype at = 0;
    for (const QChar c : whole) {
        if (at < part.size() && part.at(at) == c)
            ++at;
    }
    return at == part.size();
}

} // namespace

QString ForgotPasswordScreenState::filterCode(const QString &previous, const QString &typed)
{
    QString digits;
    digits.reserve(typed.size());
    for (const QChar c : typed) {
        // Compares with ASCII 0-9 rather than asking QChar::isDigit(), which also accepts the
        // digits of other scripts.
        if (c >= u'0' && c <= u'9')
            digits.append(c);
    }
    // Short enough texts are taken as they are, so deleting and replacing digits within the limit
    // work freely.
    if (digits.size() <= codeLength)
        return digits;
    // Too long. Digits added to a full code (typed or pasted anywhere in it)
    // are refused; anything else (a paste over a selection, a long paste into
    // a shorter code) keeps the first six.
    if (previous.size() >= codeLength && isSubsequence(previous, digits))
        return previous;
    // With "123456" kept, typing a 9 in the middle gives "1239456", which still contains the old
    // code, so the line above keeps "123456". Pasting "78901" over "456" gives "12378901", which
    // does not, and "123789" is left here.
    return digits.left(codeLength);
}

// ---- panel texts ----------------------------------------------------------

QString ForgotPasswordScreenState::headline() const
{
    switch (m_step) {
    case CodeStep:
        return QStringLiteral("Enter\nyour\nreset code");
    case DoneStep:
        return QStringLiteral("Password\nreset\ncomplete!");
    default:
        return QStringLiteral("Forgot\nyour\npassword?");
    }
}

QString ForgotPasswordScreenState::blurb() const
{
    switch (m_step) {
    case CodeStep:
        return QStringLiteral("Check your email for the 6-digit code.\nEnter it below with your new password.");
    case DoneStep:
        return QStringLiteral("You can now sign in with\nyour new password.");
    default:
        return QStringLiteral("No worries. Enter your email and we'll\nsend a 6-digit code to your inbox.");
    }
}

// ---- validation -----------------------------------------------------------

QString ForgotPasswordScreenState::validateEmail(const QString &email)
{
    if (email.isEmpty())
        return QStringLiteral("Email is required");
    // A loose test of the untrimmed text: both characters must occur, in any order. Surrounding
    // spaces pass, since the requests trim them.
    if (!email.contains(u'@') || !email.contains(u'.'))
        return QStringLiteral("Enter a valid email");
    return {};
}

QString ForgotPasswordScreenState::validateCode(const QString &code)
{
    if (code.isEmpty())
        return QStringLiteral("Code is required");
    // Only the length needs testing here, because setCode() lets nothing but digits into m_code.
    if (code.size() != codeLength)
        return QStringLiteral("Enter all 6 digits");
    return {};
}

QString ForgotPasswordScreenState::validateNewPassword(const QString &password)
{
    if (password.isEmpty())
        return QStringLiteral("Password is required");
    if (password.size() < minPasswordLength)
        return QStringLiteral("Must be at least 8 characters");
    return {};
}

QString ForgotPasswordScreenState::validateConfirm(const QString &confirm, const QString &password)
{
    // Tested before the comparison, so that two empty passwords do not count as a match.
    if (confirm.isEmpty())
        return QStringLiteral("Please confirm your password");
    if (confirm != password)
        return mismatchMessage;
    return {};
}

bool ForgotPasswordScreenState::validateEmailForm()
{
    m_emailError = validateEmail(m_email);
    Q_EMIT fieldErrorsChanged();
    return m_emailError.isEmpty();
}

bool ForgotPasswordScreenState::validateCodeForm()
{
    // All three rules run before the signal and the result, so one submission shows the messages
    // of all failing fields at once, not just the first.
    m_codeError = validateCode(m_code);
    m_newPasswordError = validateNewPassword(m_newPassword);
    m_confirmError = validateConfirm(m_confirmPassword, m_newPassword);
    Q_EMIT fieldErrorsChanged();
    return m_codeError.isEmpty() && m_newPasswordError.isEmpty() && m_confirmError.isEmpty();
}

// `message` is a reference to one of the error members. The four error properties share one
// signal, so it is sent only when there was a message to remove.
void ForgotPasswordScreenState::clearFieldError(QString &message)
{
    if (message.isEmpty())
        return;
    message.clear();
    Q_EMIT fieldErrorsChanged();
}

void ForgotPasswordScreenState::clearFieldErrors()
{
    if (m_emailError.isEmpty() && m_codeError.isEmpty() && m_newPasswordError.isEmpty() && m_confirmError.isEmpty())
        return;
    m_emailError.clear();
    m_codeError.clear();
    m_newPasswordError.clear();
    m_confirmError.clear();
    Q_EMIT fieldErrorsChanged();
}

// ---- requests -------------------------------------------------------------

bool ForgotPasswordScreenState::applyResult(const QJsonObject &result)
{
    // A missing "ok", or one that is not a boolean, counts as failure. Success leaves the banner
    // alone; the callers have emptied it before sending.
    if (result.value(u"ok").toBool(false))
        return true;
    const QJsonValue error = result.value(u"error");
    setError(error.isString() ? error.toString() : connectionErrorMessage);
    return false;
}

QCoro::Task<> ForgotPasswordScreenState::sendOTP()
{
    // "Resend code" comes from the code step, where the e-mail form is not
    // shown: the address entered before is used as it is.
    if (m_loading)
        co_return;
    if (m_step == EmailStep && !validateEmailForm())
        co_return;
    // The screen can be destroyed during the await, leaving `this` dangling. This guard lives in
    // the coroutine's frame and turns null then, so it must be tested before any member is touched
    // again.
    QPointer self(this);
    setLoading(true);
    setError({});
    const QJsonObject result = co_await ApiService::instance().desktopForgotPassword(m_email.trimmed().toLower());
    if (!self)
        co_return; // the screen has been closed
    // After a resend the step is already CodeStep, so setStep() does nothing and the code and
    // passwords typed so far stay. On failure the step stays too, with the banner showing why.
    if (applyResult(result))
        setStep(CodeStep);
    setLoading(false);
}

QCoro::Task<> ForgotPasswordScreenState::verifyOTP()
{
    if (m_loading)
        co_return;
    if (!validateCodeForm())
        co_return;
    QPointer self(this);
    setLoading(true);
    setError({});
    // Passwords go as typed, never trimmed.
    const QJsonObject result = co_await ApiService::instance().desktopVerifyOTP(
        m_code.trimmed(), m_confirmPassword, m_email.trimmed().toLower(), m_newPassword);
    if (!self)
        co_return;
    if (applyResult(result))
        setStep(DoneStep);
    setLoading(false);
}

void ForgotPasswordScreenState::submitEmail()
{
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle. The outcome reaches the view through the property signals.
    sendOTP();
}

void ForgotPasswordScreenState::submitReset()
{
    verifyOTP();
}

void ForgotPasswordScreenState::resendCode()
{
    if (m_loading)
        return;
    setError({});
    sendOTP();
}

void ForgotPasswordScreenState::changeEmail()
{
    setError({});
    // A code belongs to the address it was requested for, so it goes when the address is to
    // change. The e-mail stays for correction, and so do the passwords.
    setCode({});
    setStep(EmailStep);
}

void ForgotPasswordScreenState::backToSignIn()
{
    // The router is held in a QPointer, so this does nothing when none was set or it has been
    // destroyed.
    if (m_router)
        m_router->replace(QStringLiteral("/login"));
}

// ---- state ----------------------------------------------------------------

void ForgotPasswordScreenState::setStep(int step)
{
    if (m_step == step)
        return;
    // The step changes and the old messages go before stepChanged is sent, so its handlers read
    // the new step with a clean form.
    m_step = step;
    // Each step shows its own fresh form: messages of the form left behind go.
    clearFieldErrors();
    Q_EMIT stepChanged();
}

void ForgotPasswordScreenState::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    Q_EMIT loadingChanged();
}

void ForgotPasswordScreenState::setError(const QString &error)
{
    if (m_error == error)
        return;
    m_error = error;
    Q_EMIT errorChanged();
}

} // namespace velmora
