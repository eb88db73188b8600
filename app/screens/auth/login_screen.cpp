/*
 * Turns the sign-in and create-account form into one request to the session and moves to the
 * dashboard when it succeeds. submit() starts submitAndWait(), which checks the fields of the
 * current mode, then the terms box, then awaits AuthProvider. m_isRegister selects both the rules
 * and the call. Field messages are kept here, while the loading flag and the banner text are read
 * from the provider, whose changes are passed on as sessionChanged.
 */
#include "screens/auth/login_screen.h"

#include <QRegularExpression>

namespace velmora {

QString LoginScreenState::validateEmail(const QString &email)
{
    if (email.isEmpty())
        return QStringLiteral("Email required");
    // Spaces alone are not empty, so they end here as an invalid address.
    if (!email.contains(QLatin1Char('@')))
        return QStringLiteral("Invalid email");
    return {};
}

QString LoginScreenState::validateUsername(const QString &username)
{
    if (username.isEmpty())
        return QStringLiteral("Username required");
    static const QRegularExpression rule(QStringLiteral("^[A-Za-z0-9_.-]{3,30}$"));
    // Trimmed first, so " bob " passes as the three characters "bob", while a text of spaces gets
    // the rule message rather than "Username required".
    if (!rule.match(username.trimmed()).hasMatch())
        return usernameRuleMessage;
    return {};
}

QString LoginScreenState::validatePassword(const QString &password, bool isRegister)
{
    if (password.isEmpty())
        return QStringLiteral("Password required");
    // Signing in sets no minimum: older accounts may have shorter passwords.
    if (isRegister && password.size() < 8)
        return QStringLiteral("Minimum 8 characters");
    return {};
}

LoginScreenState::LoginScreenState(QObject *parent)
    : QObject(parent)
{ }

void LoginScreenState::setAuth(AuthProvider *auth)
{
    if (m_auth == auth)
        return;
    // Without this the previous provider would go on triggering sessionChanged here. On the first
    // call the connection is still empty and disconnecting it does nothing.
    disconnect(m_authConnection);
    m_auth = auth;
    if (auth)
        m_authConnection = connect(auth, &AuthProvider::changed, this, &LoginScreenState::sessionChanged);
    Q_EMIT authChanged();
    // isLoading and errorText are read from the provider, so replacing it can change both at once.
    Q_EMIT sessionChanged();
}

void LoginScreenState::setRouter(Router *router)
{
    if (m_router == router)
        return;
    m_router = router;
    Q_EMIT routerChanged();
}

void LoginScreenState::setEmail(const QString &email)
{
    if (m_email == email)
        return;
    m_email = email;
    Q_EMIT emailChanged();
    clearMessage(m_emailError);
}

void LoginScreenState::setUsername(const QString &username)
{
    if (m_username == username)
        return;
    m_username = username;
    Q_EMIT usernameChanged();
    clearMessage(m_usernameError);
}

void LoginScreenState::setPassword(const QString &password)
{
    if (m_password == password)
        return;
    m_password = password;
    Q_EMIT passwordChanged();
    clearMessage(m_passwordError);
}

void LoginScreenState::setAgreedToTerms(bool agreed)
{
    // The box and its error share termsChanged, so both are updated before the one signal goes
    // out.
    const bool hideError = agreed && m_showTermsError;
    if (m_agreedToTerms == agreed && !hideError)
        return;
    m_agreedToTerms = agreed;
    if (hideError)
        m_showTermsError = false;
    Q_EMIT termsChanged();
}

void LoginScreenState::clearMessage(QString &message)
{
    if (message.isEmpty())
        return;
    message.clear();
    Q_EMIT validationChanged();
}

void LoginScreenState::toggleMode()
{
    if (m_auth)
        m_auth->clearError();
    // The mode flips before any signal is sent, so handlers see the new mode with its terms flags
    // and messages already reset.
    m_isRegister = !m_isRegister;
    m_agreedToTerms = false;
    m_showTermsError = false;
    // Messages found under the other mode's rules would now be wrong (a
    // 7-character password is fine for signing in); the next submit
    // validates again.
    m_emailError.clear();
    m_usernameError.clear();
    m_passwordError.clear();
    Q_EMIT isRegisterChanged();
    Q_EMIT termsChanged();
    Q_EMIT validationChanged();
}

void LoginScreenState::toggleShowPassword()
{
    m_showPassword = !m_showPassword;
    Q_EMIT showPasswordChanged();
}

void LoginScreenState::forgotPassword()
{
    if (m_auth)
        m_auth->clearError();
    setPassword({});
    m_emailError.clear();
    m_usernameError.clear();
    Q_EMIT validationChanged();
    if (m_router)
        m_router->push(forgotPasswordPath);
}

bool LoginScreenState::validate()
{
    m_emailError = validateEmail(m_email);
    // Signing in clears this message instead of testing the name, so a leftover user name cannot
    // block the submission.
    m_usernameError = m_isRegister ? validateUsername(m_username) : QString();
    m_passwordError = validatePassword(m_password, m_isRegister);
    Q_EMIT validationChanged();
    return m_emailError.isEmpty() && m_usernameError.isEmpty() && m_passwordError.isEmpty();
}

void LoginScreenState::submit()
{
    submitAndWait();
}

QCoro::Task<bool> LoginScreenState::submitAndWait()
{
    // These checks run in order: the terms error appears only once the fields pass. A false result
    // covers a form that was not sent as well as a refused request.
    if (m_submitting)
        co_return false;
    if (!validate())
        co_return false;
    if (m_isRegister && !m_agreedToTerms) {
        m_showTermsError = true;
        Q_EMIT termsChanged();
        co_return false;
    }
    if (!m_auth)
        co_return false;

    // Guards against the screen being destroyed during the await. The caller still gets the
    // request's result then, but no member is touched and no navigation happens.
    QPointer self(this);
    AuthProvider *auth = m_auth;
    const QString email = m_email.trimmed();
    // Raised before the await, so a second submit arriving meanwhile stops at the first check.
    m_submitting = true;
    const bool ok = m_isRegister ? co_await auth->registerUser(email, m_username.trimmed(), m_password)
                                 : co_await auth->login(email, m_password);
    if (!self)
        co_return ok; // the screen has been closed
    m_submitting = false;
    if (ok && m_router)
        m_router->replace(dashboardPath);
    co_return ok;
}

} // namespace velmora
