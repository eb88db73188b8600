#pragma once

#include "main/router.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

namespace velmora {

// The state of the password reset page: three steps on one page (ask for a
// code by e-mail, enter the code with a new password, done), the field texts,
// the per-field messages of the two forms and the error banner.
//
// Field messages appear only when a form is submitted (sendOTP / verifyOTP),
// never while typing, and go as soon as their field is edited (a new password
// edited also takes the confirmation's "Passwords do not match" with it). The
// code field keeps digits only and at most six of them, whether typed or
// pasted: setCode() filters and the view shows `code`. A request while one is
// in flight is not sent (a second Enter, a double click, "Resend code").
class ForgotPasswordScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(velmora::Router *router READ router WRITE setRouter NOTIFY routerChanged)

    Q_PROPERTY(int step READ step NOTIFY stepChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY errorChanged)

    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY codeChanged)
    Q_PROPERTY(QString newPassword READ newPassword WRITE setNewPassword NOTIFY newPasswordChanged)
    Q_PROPERTY(QString confirmPassword READ confirmPassword WRITE setConfirmPassword NOTIFY confirmPasswordChanged)
    Q_PROPERTY(bool newPasswordShown READ newPasswordShown WRITE setNewPasswordShown NOTIFY newPasswordShownChanged)
    Q_PROPERTY(bool confirmShown READ confirmShown WRITE setConfirmShown NOTIFY confirmShownChanged)

    // The messages under the fields after the last submission of their form.
    Q_PROPERTY(QString emailError READ emailError NOTIFY fieldErrorsChanged)
    Q_PROPERTY(QString codeError READ codeError NOTIFY fieldErrorsChanged)
    Q_PROPERTY(QString newPasswordError READ newPasswordError NOTIFY fieldErrorsChanged)
    Q_PROPERTY(QString confirmError READ confirmError NOTIFY fieldErrorsChanged)

    // The address the code went to, as typed (trimmed, capitals kept).
    Q_PROPERTY(QString sentTo READ sentTo NOTIFY emailChanged)
    // The brand panel's texts for the current step.
    Q_PROPERTY(QString headline READ headline NOTIFY stepChanged)
    Q_PROPERTY(QString blurb READ blurb NOTIFY stepChanged)

public:
    enum Step { EmailStep = 0, CodeStep = 1, DoneStep = 2 };
    Q_ENUM(Step)

    static constexpr int codeLength = 6;
    static constexpr int minPasswordLength = 8;
    static inline const QString connectionErrorMessage = QStringLiteral("Connection error. Check your internet.");
    static inline const QString mismatchMessage = QStringLiteral("Passwords do not match");

    explicit ForgotPasswordScreenState(QObject *parent = nullptr);

    Router *router() const { return m_router; }
    void setRouter(Router *router);

    int step() const { return m_step; }
    bool loading() const { return m_loading; }
    QString error() const { return m_error; }
    bool hasError() const { return !m_error.isEmpty(); }

    QString email() const { return m_email; }
    void setEmail(const QString &email);
    QString code() const { return m_code; }
    void setCode(const QString &text);
    QString newPassword() const { return m_newPassword; }
    void setNewPassword(const QString &password);
    QString confirmPassword() const { return m_confirmPassword; }
    void setConfirmPassword(const QString &password);
    bool newPasswordShown() const { return m_newPasswordShown; }
    void setNewPasswordShown(bool shown);
    bool confirmShown() const { return m_confirmShown; }
    void setConfirmShown(bool shown);

    QString emailError() const { return m_emailError; }
    QString codeError() const { return m_codeError; }
    QString newPasswordError() const { return m_newPasswordError; }
    QString confirmError() const { return m_confirmError; }

    QString sentTo() const { return m_email.trimmed(); }
    QString headline() const;
    QString blurb() const;

    // The code field's filter: digits only, at most six. A full code takes no
    // more digits; a paste that replaces digits or overflows keeps its first six.
    static QString filterCode(const QString &previous, const QString &typed);

    // Field rules, in order; an empty text means the field is valid.
    static QString validateEmail(const QString &email);
    static QString validateCode(const QString &code);
    static QString validateNewPassword(const QString &password);
    static QString validateConfirm(const QString &confirm, const QString &password);

    // Requests a code for the e-mail address: from the e-mail step after its
    // form validates, from the code step ("Resend code") for the same address.
    QCoro::Task<> sendOTP();
    // Submits the code with the new password, after the code form validates.
    QCoro::Task<> verifyOTP();

    // For the view: start the requests without waiting.
    Q_INVOKABLE void submitEmail();
    Q_INVOKABLE void submitReset();
    Q_INVOKABLE void resendCode();
    Q_INVOKABLE void changeEmail();
    Q_INVOKABLE void backToSignIn();

Q_SIGNALS:
    void routerChanged();
    void stepChanged();
    void loadingChanged();
    void errorChanged();
    void emailChanged();
    void codeChanged();
    void newPasswordChanged();
    void confirmPasswordChanged();
    void newPasswordShownChanged();
    void confirmShownChanged();
    void fieldErrorsChanged();

private:
    bool validateEmailForm();
    bool validateCodeForm();
    // Applies a result map of the reset calls: true when "ok" is true. A map
    // whose "error" is not text is a failure of its own (the connection message).
    bool applyResult(const QJsonObject &result);
    void setStep(int step);
    void setLoading(bool loading);
    void setError(const QString &error);
    void clearFieldErrors();
    void clearFieldError(QString &message);

    QPointer<Router> m_router;
    int m_step = EmailStep;
    bool m_loading = false;
    QString m_error;
    QString m_email;
    QString m_code;
    QString m_newPassword;
    QString m_confirmPassword;
    bool m_newPasswordShown = false;
    bool m_confirmShown = false;
    QString m_emailError;
    QString m_codeError;
    QString m_newPasswordError;
    QString m_confirmError;
};

} // namespace velmora
