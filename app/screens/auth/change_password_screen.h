#pragma once

#include "main/router.h"

#include <QColor>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

namespace velmora {

// The state of the password change page: the three fields, their messages
// (shown only after a submission, gone as soon as their field is edited), the
// strength of the new password and the tips it meets, the request and its
// outcome (the error banner or the success view).
class ChangePasswordScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(velmora::Router *router READ router WRITE setRouter NOTIFY routerChanged)

    Q_PROPERTY(QString currentPassword READ currentPassword WRITE setCurrentPassword NOTIFY currentPasswordChanged)
    Q_PROPERTY(QString newPassword READ newPassword WRITE setNewPassword NOTIFY newPasswordChanged)
    Q_PROPERTY(QString confirmPassword READ confirmPassword WRITE setConfirmPassword NOTIFY confirmPasswordChanged)
    Q_PROPERTY(bool showCurrent READ showCurrent WRITE setShowCurrent NOTIFY showCurrentChanged)
    Q_PROPERTY(bool showNew READ showNew WRITE setShowNew NOTIFY showNewChanged)
    Q_PROPERTY(bool showConfirm READ showConfirm WRITE setShowConfirm NOTIFY showConfirmChanged)

    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool changed READ changed NOTIFY changedChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)

    Q_PROPERTY(QString currentError READ currentError NOTIFY fieldErrorsChanged)
    Q_PROPERTY(QString newError READ newError NOTIFY fieldErrorsChanged)
    Q_PROPERTY(QString confirmError READ confirmError NOTIFY fieldErrorsChanged)

    // The meter: the level (0 weak … 3 strong), its label and colour.
    Q_PROPERTY(int strength READ strengthLevel NOTIFY newPasswordChanged)
    Q_PROPERTY(QString strengthLabel READ strengthLabel NOTIFY newPasswordChanged)
    Q_PROPERTY(QColor strengthColor READ strengthColor NOTIFY newPasswordChanged)

    // The tips card: which of its three tips the new password meets.
    Q_PROPERTY(bool lengthTipMet READ lengthTipMet NOTIFY newPasswordChanged)
    Q_PROPERTY(bool mixedCaseTipMet READ mixedCaseTipMet NOTIFY newPasswordChanged)
    Q_PROPERTY(bool numberOrSymbolTipMet READ numberOrSymbolTipMet NOTIFY newPasswordChanged)

public:
    enum class PasswordStrength { Weak, Fair, Good, Strong };
    Q_ENUM(PasswordStrength)

    static constexpr int minPasswordLength = 8;
    static inline const QString connectionErrorMessage = QStringLiteral("Connection error. Check your internet.");
    static inline const QString mismatchMessage = QStringLiteral("Passwords do not match");
    static inline const QString sameAsCurrentMessage = QStringLiteral("Must differ from current password");

    explicit ChangePasswordScreenState(QObject *parent = nullptr);

    Router *router() const { return m_router; }
    void setRouter(Router *router);

    QString currentPassword() const { return m_current; }
    void setCurrentPassword(const QString &text);
    QString newPassword() const { return m_new; }
    void setNewPassword(const QString &text);
    QString confirmPassword() const { return m_confirm; }
    void setConfirmPassword(const QString &text);
    bool showCurrent() const { return m_showCurrent; }
    void setShowCurrent(bool shown);
    bool showNew() const { return m_showNew; }
    void setShowNew(bool shown);
    bool showConfirm() const { return m_showConfirm; }
    void setShowConfirm(bool shown);

    bool busy() const { return m_busy; }
    bool changed() const { return m_changed; }
    QString errorText() const { return m_errorText; }
    QString currentError() const { return m_currentError; }
    QString newError() const { return m_newError; }
    QString confirmError() const { return m_confirmError; }

    // The strength of a password, counting UTF-16 units: under 8 is weak;
    // else one point each for 12 or more, a capital A-Z, a digit, anything but
    // an ASCII letter or digit: 0-1 fair, 2 good, 3-4 strong.
    static PasswordStrength strengthOf(const QString &password);
    static QString labelOf(PasswordStrength strength);
    static QColor colorOf(PasswordStrength strength);
    PasswordStrength _strength() const { return strengthOf(m_new); }

    // The tips: "At least 8 characters", "Mix uppercase & lowercase letters"
    // (one of each, in any script), "Include numbers or special characters"
    // (anything but a letter).
    static bool meetsLengthTip(const QString &password) { return password.size() >= minPasswordLength; }
    static bool meetsMixedCaseTip(const QString &password);
    static bool meetsNumberOrSymbolTip(const QString &password);
    bool lengthTipMet() const { return meetsLengthTip(m_new); }
    bool mixedCaseTipMet() const { return meetsMixedCaseTip(m_new); }
    bool numberOrSymbolTipMet() const { return meetsNumberOrSymbolTip(m_new); }

    // Field rules, in order; an empty text means the field is valid.
    static QString validateCurrent(const QString &current);
    static QString validateNew(const QString &password, const QString &current);
    static QString validateConfirm(const QString &confirm, const QString &password);

    // Checks the fields and sends the change. Ignored while one is in flight.
    QCoro::Task<> _submit();
    Q_INVOKABLE void submit();
    // "Cancel" and "Back to Dashboard".
    Q_INVOKABLE void backToDashboard();

Q_SIGNALS:
    void routerChanged();
    void currentPasswordChanged();
    void newPasswordChanged();
    void confirmPasswordChanged();
    void showCurrentChanged();
    void showNewChanged();
    void showConfirmChanged();
    void busyChanged();
    void changedChanged();
    void errorTextChanged();
    void fieldErrorsChanged();

private:
    int strengthLevel() const { return int(_strength()); }
    QString strengthLabel() const { return labelOf(_strength()); }
    QColor strengthColor() const { return colorOf(_strength()); }
    bool validateForm();
    void clearFieldError(QString &message);
    void setBusy(bool busy);
    void setErrorText(const QString &text);

    QPointer<Router> m_router;
    QString m_current;
    QString m_new;
    QString m_confirm;
    bool m_showCurrent = false;
    bool m_showNew = false;
    bool m_showConfirm = false;
    bool m_busy = false;
    bool m_changed = false;
    QString m_errorText;
    QString m_currentError;
    QString m_newError;
    QString m_confirmError;
};

} // namespace velmora
