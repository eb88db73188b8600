/*
 * Holds the state of a change-password form: three fields, their errors, their visibility switches
 * and the request to ApiService. Each setter ignores an unchanged value, and the password setters
 * also clear errors that the edit has made stale. _submit() validates the fields, sends the
 * request while m_busy is set, then either empties the fields and sets m_changed or shows an error
 * text. The strength and tip functions are advice only: validateForm() does not consult them.
 */
#include "screens/auth/change_password_screen.h"

#include "services/api_service.h"
#include "theme/palette.h"

#include <algorithm>

namespace velmora {

ChangePasswordScreenState::ChangePasswordScreenState(QObject *parent)
    : QObject(parent)
{ }

void ChangePasswordScreenState::setRouter(Router *router)
{
    if (m_router == router)
        return;
    m_router = router;
    Q_EMIT routerChanged();
}

// ---- fields ---------------------------------------------------------------

void ChangePasswordScreenState::setCurrentPassword(const QString &text)
{
    if (m_current == text)
        return;
    m_current = text;
    Q_EMIT currentPasswordChanged();
    // An edit only removes the error; the new text is not judged until the next validateForm().
    clearFieldError(m_currentError);
    // "Must differ" is about the pair.
    if (m_newError == sameAsCurrentMessage)
        clearFieldError(m_newError);
}

void ChangePasswordScreenState::setNewPassword(const QString &text)
{
    if (m_new == text)
        return;
    m_new = text;
    Q_EMIT newPasswordChanged();
    clearFieldError(m_newError);
    // "Passwords do not match" is about the pair.
    if (m_confirmError == mismatchMessage)
        clearFieldError(m_confirmError);
}

void ChangePasswordScreenState::setConfirmPassword(const QString &text)
{
    if (m_confirm == text)
        return;
    m_confirm = text;
    Q_EMIT confirmPasswordChanged();
    clearFieldError(m_confirmError);
}

void ChangePasswordScreenState::setShowCurrent(bool shown)
{
    if (m_showCurrent == shown)
        return;
    m_showCurrent = shown;
    Q_EMIT showCurrentChanged();
}

void ChangePasswordScreenState::setShowNew(bool shown)
{
    if (m_showNew == shown)
        return;
    m_showNew = shown;
    Q_EMIT showNewChanged();
}

void ChangePasswordScreenState::setShowConfirm(bool shown)
{
    if (m_showConfirm == shown)
        return;
    m_showConfirm = shown;
    Q_EMIT showConfirmChanged();
}

// ---- strength -------------------------------------------------------------

ChangePasswordScreenState::PasswordStrength ChangePasswordScreenState::strengthOf(const QString &password)
{
    // Below the minimum length a password is Weak, whatever characters it holds.
    if (password.size() < minPasswordLength)
        return PasswordStrength::Weak;
    bool capital = false;
    bool digit = false;
    bool other = false;
    for (const QChar c : password) {
        // Only ASCII letters and digits count as such, so a letter like é lands in "other" and
        // earns the same point as a symbol.
        const char16_t u = c.unicode();
        const bool upper = u >= u'A' && u <= u'Z';
        const bool lower = u >= u'a' && u <= u'z';
        const bool number = u >= u'0' && u <= u'9';
        capital = capital || upper;
        digit = digit || number;
        other = other || !(upper || lower || number);
    }
    // One point each for length, capital, digit and other, so 0 to 4. "password" scores 0 and is
    // Fair, "Password1" scores 2 and is Good, "Password1234" reaches 12 characters, scores 3 and
    // is Strong.
    const int score = int(password.size() >= 12) + int(capital) + int(digit) + int(other);
    if (score <= 1)
        return PasswordStrength::Fair;
    if (score == 2)
        return PasswordStrength::Good;
    return PasswordStrength::Strong;
}

bool ChangePasswordScreenState::meetsMixedCaseTip(const QString &password)
{
    // Unlike strengthOf(), this follows Unicode case, so É counts as a capital here. Both kinds
    // must occur, and an empty password fails.
    return std::any_of(password.cbegin(), password.cend(), [](QChar c) { return c.isUpper(); })
        && std::any_of(password.cbegin(), password.cend(), [](QChar c) { return c.isLower(); });
}

bool ChangePasswordScreenState::meetsNumberOrSymbolTip(const QString &password)
{
    // Whatever is not a letter will do, a space included.
    return std::any_of(password.cbegin(), password.cend(), [](QChar c) { return !c.isLetter(); });
}

QString ChangePasswordScreenState::labelOf(PasswordStrength strength)
{
    switch (strength) {
    case PasswordStrength::Weak:
        return QStringLiteral("Weak");
    case PasswordStrength::Fair:
        return QStringLiteral("Fair");
    case PasswordStrength::Good:
        return QStringLiteral("Good");
    case PasswordStrength::Strong:
        return QStringLiteral("Strong");
    }
    return {};
}

QColor ChangePasswordScreenState::colorOf(PasswordStrength strength)
{
    switch (strength) {
    case PasswordStrength::Weak:
        return Palette::danger();
    case PasswordStrength::Fair:
        return Palette::accent();
    case PasswordStrength::Good:
        return Palette::tint(Palette::success(), 0.7);
    case PasswordStrength::Strong:
        return Palette::success();
    }
    return Palette::border();
}

// ---- validation -----------------------------------------------------------

QString ChangePasswordScreenState::validateCurrent(const QString &current)
{
    if (current.isEmpty())
        return QStringLiteral("Current password is required");
    return {};
}

QString ChangePasswordScreenState::validateNew(const QString &password, const QString &current)
{
    if (password.isEmpty())
        return QStringLiteral("New password is required");
    // Length is tested before equality, so a short password that equals the current one is
    // reported as too short.
    if (password.size() < minPasswordLength)
        return QStringLiteral("Must be at least 8 characters");
    if (password == current)
        return sameAsCurrentMessage;
    return {};
}

QString ChangePasswordScreenState::validateConfirm(const QString &confirm, const QString &password)
{
    if (confirm.isEmpty())
        return QStringLiteral("Please confirm your new password");
    if (confirm != password)
        return mismatchMessage;
    return {};
}

// Takes one of the three error members by reference and changes it in place. The signal is shared
// by all three and is sent only if there was a text to remove.
void ChangePasswordScreenState::clearFieldError(QString &message)
{
    if (message.isEmpty())
        return;
    message.clear();
    Q_EMIT fieldErrorsChanged();
}

bool ChangePasswordScreenState::validateForm()
{
    // All three messages are set before the result is formed, so the user sees each field's
    // problem at once and not one per attempt.
    m_currentError = validateCurrent(m_current);
    m_newError = validateNew(m_new, m_current);
    m_confirmError = validateConfirm(m_confirm, m_new);
    Q_EMIT fieldErrorsChanged();
    return m_currentError.isEmpty() && m_newError.isEmpty() && m_confirmError.isEmpty();
}

// ---- request --------------------------------------------------------------

QCoro::Task<> ChangePasswordScreenState::_submit()
{
    // Enter pressed again while the change is on its way would send a second
    // change with the old password, which fails and counts towards the lock-out.
    if (m_busy)
        co_return;
    if (!validateForm())
        co_return;
    // The page can be destroyed while the request is awaited. The QPointer then turns null, and no
    // member may be touched after that.
    QPointer self(this);
    // Set before the co_await, so a second call during the request stops at the m_busy test above.
    setBusy(true);
    setErrorText({});
    const QJsonObject result = co_await ApiService::instance().desktopChangePassword(m_current, m_new, m_confirm);
    if (!self)
        co_return; // the page has been closed
    // A reply where "ok" is missing or not a boolean counts as a failure.
    if (result.value(u"ok").toBool(false)) {
        // Passwords do not stay in memory (or on screen) once they served.
        setCurrentPassword({});
        // Going through the setters sends the change signals, so whatever is bound to the fields
        // is emptied too.
        setNewPassword({});
        setConfirmPassword({});
        m_changed = true;
        Q_EMIT changedChanged();
    } else {
        // An error text in the reply is shown as it came; a missing one, or one of another JSON
        // type, gives the general connection message.
        const QJsonValue error = result.value(u"error");
        setErrorText(error.isString() ? error.toString() : connectionErrorMessage);
    }
    // Both outcomes end here. Busy is cleared last, so a listener to busyChanged already finds the
    // result or the error in place.
    setBusy(false);
}

void ChangePasswordScreenState::submit()
{
    // The task is not awaited: this returns at the first suspension, and the outcome arrives
    // through the signals.
    _submit();
}

void ChangePasswordScreenState::backToDashboard()
{
    if (m_router)
        m_router->replace(QStringLiteral("/dashboard"));
}

// ---- state ----------------------------------------------------------------

void ChangePasswordScreenState::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

void ChangePasswordScreenState::setErrorText(const QString &text)
{
    if (m_errorText == text)
        return;
    m_errorText = text;
    Q_EMIT errorTextChanged();
}

} // namespace velmora
