#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include "main/router.h"
#include "services/auth_provider.h"

namespace velmora {

// The state of the sign-in / create-account screen: the three texts, the
// flags of the form, the validation messages, and the submit that hands the
// form to the session. The view only draws these and forwards input.
//
// Validation runs only in submit(), on the fields of the current mode, and
// tests the texts as typed (the user name trimmed, as it is sent); what is
// sent is trimmed (e-mail, user name) or exactly as typed (password). A
// field's message goes as soon as that field is edited. A submit while a
// request is in flight is ignored (a second Enter, a double click).
class LoginScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(velmora::AuthProvider *auth READ auth WRITE setAuth NOTIFY authChanged)
    Q_PROPERTY(velmora::Router *router READ router WRITE setRouter NOTIFY routerChanged)

    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(QString username READ username WRITE setUsername NOTIFY usernameChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)

    Q_PROPERTY(bool showPassword READ showPassword NOTIFY showPasswordChanged)
    Q_PROPERTY(bool isRegister READ isRegister NOTIFY isRegisterChanged)
    Q_PROPERTY(bool agreedToTerms READ agreedToTerms WRITE setAgreedToTerms NOTIFY termsChanged)
    Q_PROPERTY(bool showTermsError READ showTermsError NOTIFY termsChanged)
    // The user-name field takes no more than this.
    Q_PROPERTY(int usernameMaxLength READ usernameMaxLength CONSTANT)

    // The message under each field after the last submit ("" when it passed).
    Q_PROPERTY(QString emailError READ emailError NOTIFY validationChanged)
    Q_PROPERTY(QString usernameError READ usernameError NOTIFY validationChanged)
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY validationChanged)

    // The session's side: a request in flight, and the error banner's text.
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY sessionChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY sessionChanged)

public:
    static inline const QString termsErrorMessage = QStringLiteral("You must agree to continue");
    static inline const QString dashboardPath = QStringLiteral("/dashboard");
    static inline const QString forgotPasswordPath = QStringLiteral("/forgot-password");
    // The service's rule for user names: 3 to 30 of these characters.
    static constexpr int maxUsernameLength = 30;
    static inline const QString usernameRuleMessage
        = QStringLiteral("Username must be 3 to 30 letters, digits, dots, dashes or underscores.");

    // The validation rules; each returns the message of the first failing
    // rule, or an empty text when the value passes.
    static QString validateEmail(const QString &email);
    static QString validateUsername(const QString &username);
    static QString validatePassword(const QString &password, bool isRegister);

    explicit LoginScreenState(QObject *parent = nullptr);

    AuthProvider *auth() const { return m_auth; }
    void setAuth(AuthProvider *auth);
    Router *router() const { return m_router; }
    void setRouter(Router *router);

    QString email() const { return m_email; }
    void setEmail(const QString &email);
    QString username() const { return m_username; }
    void setUsername(const QString &username);
    QString password() const { return m_password; }
    void setPassword(const QString &password);

    bool showPassword() const { return m_showPassword; }
    bool isRegister() const { return m_isRegister; }
    bool agreedToTerms() const { return m_agreedToTerms; }
    // Ticking also hides the terms error; unticking leaves it as it is.
    void setAgreedToTerms(bool agreed);
    bool showTermsError() const { return m_showTermsError; }
    int usernameMaxLength() const { return maxUsernameLength; }

    QString emailError() const { return m_emailError; }
    QString usernameError() const { return m_usernameError; }
    QString passwordError() const { return m_passwordError; }

    bool isLoading() const { return m_auth && m_auth->isLoading(); }
    QString errorText() const { return m_auth ? m_auth->error().value_or(QString()) : QString(); }

    // Validates the visible fields and, when the form is complete, signs in or
    // creates the account; on success the window goes to the dashboard.
    Q_INVOKABLE void submit();
    // Flips between sign-in and create-account. The texts stay; the terms box
    // is unticked, its error hidden, and the banner of the other form goes.
    Q_INVOKABLE void toggleMode();
    Q_INVOKABLE void toggleShowPassword();
    // Opens the password reset screen above this one. The sign-in form is
    // left clean for the return: no banner, no password.
    Q_INVOKABLE void forgotPassword();

    // submit() as an awaitable task (tests await the request it sends).
    // Returns true when the request was sent and succeeded.
    QCoro::Task<bool> submitAndWait();

Q_SIGNALS:
    void authChanged();
    void routerChanged();
    void emailChanged();
    void usernameChanged();
    void passwordChanged();
    void showPasswordChanged();
    void isRegisterChanged();
    void termsChanged();
    void validationChanged();
    void sessionChanged();

private:
    bool validate();
    void clearMessage(QString &message);

    QPointer<AuthProvider> m_auth;
    QPointer<Router> m_router;
    QMetaObject::Connection m_authConnection;

    QString m_email;
    QString m_username;
    QString m_password;
    bool m_showPassword = false;
    bool m_isRegister = false;
    bool m_agreedToTerms = false;
    bool m_showTermsError = false;
    bool m_submitting = false;
    QString m_emailError;
    QString m_usernameError;
    QString m_passwordError;
};

} // namespace velmora
