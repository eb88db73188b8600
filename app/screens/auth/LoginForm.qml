pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Velmora

// The sign-in form, which turns into the create-account form (a user name
// and the terms box more) and back. Every rule is in LoginScreenState.
ColumnLayout {
    id: root

    required property LoginScreenState login
    // Opens the terms of use and the privacy policy.
    required property LegalDialogState legal

    spacing: 0
    // Enter anywhere in the form that nothing else takes (the terms box) submits.
    Keys.onReturnPressed: root.login.submit()
    Keys.onEnterPressed: root.login.submit()

    Text {
        objectName: "heading"
        Layout.fillWidth: true
        text: root.login.isRegister ? "Create account" : "Welcome back"
        font: Theme.displayMedium
        color: Theme.textPrimary
        textFormat: Text.PlainText
    }

    Text {
        objectName: "subheading"
        Layout.fillWidth: true
        Layout.topMargin: 6
        text: root.login.isRegister ? "Join the platform and start streaming" : "Sign in to your account"
        font: Theme.bodyMedium
        color: Theme.textSecondary
        wrapMode: Text.WordWrap
        textFormat: Text.PlainText
    }

    ErrorBanner {
        objectName: "errorBanner"
        Layout.fillWidth: true
        Layout.topMargin: 24
        text: root.login.errorText
    }

    AppTextField {
        id: emailField

        objectName: "emailField"
        // The screen opens ready to type the address.
        focus: true
        Layout.fillWidth: true
        Layout.topMargin: 24
        label: "Email address"
        leadingIcon: "mail_outline"
        inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
        errorText: root.login.emailError
        onTextChanged: root.login.email = emailField.text
        onAccepted: root.login.isRegister ? usernameField.forceActiveFocus() : passwordField.forceActiveFocus()
    }

    AppTextField {
        id: usernameField

        objectName: "usernameField"
        Layout.fillWidth: true
        Layout.topMargin: 16
        visible: root.login.isRegister
        label: "Username"
        leadingIcon: "person_outline"
        inputMethodHints: Qt.ImhNoAutoUppercase
        maximumLength: root.login.usernameMaxLength
        errorText: root.login.usernameError
        onTextChanged: root.login.username = usernameField.text
        onAccepted: passwordField.forceActiveFocus()
    }

    AppTextField {
        id: passwordField

        objectName: "passwordField"
        Layout.fillWidth: true
        Layout.topMargin: 16
        label: "Password"
        leadingIcon: "lock_outline"
        password: !root.login.showPassword
        inputMethodHints: Qt.ImhHiddenText | Qt.ImhNoPredictiveText
        text: root.login.password
        errorText: root.login.passwordError
        onTextChanged: root.login.password = passwordField.text
        onAccepted: root.login.submit()

        trailing: VisibilityToggle {
            objectName: "passwordEye"
            what: "password"
            shownInClear: root.login.showPassword
            onClicked: root.login.toggleShowPassword()
        }
    }

    AppTextButton {
        objectName: "forgotPassword"
        Layout.alignment: Qt.AlignRight
        Layout.topMargin: 6
        Layout.rightMargin: -8
        visible: !root.login.isRegister
        leftPadding: 8
        rightPadding: 8
        text: "Forgot password?"
        font: Theme.labelLarge
        onClicked: root.login.forgotPassword()
    }

    TermsCheckbox {
        objectName: "termsBox"
        Layout.fillWidth: true
        Layout.topMargin: 18
        visible: root.login.isRegister
        ticked: root.login.agreedToTerms
        showError: root.login.showTermsError
        onToggledTo: (ticked) => root.login.agreedToTerms = ticked
        onOpenTerms: root.legal.showTerms()
        onOpenPrivacy: root.legal.showPrivacy()
    }

    PrimaryButton {
        objectName: "submitButton"
        Layout.fillWidth: true
        Layout.topMargin: 24
        label: root.login.isRegister ? "Create Account" : "Sign In"
        busy: root.login.isLoading
        action: Action {
            onTriggered: root.login.submit()
        }
    }

    RowLayout {
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 16
        spacing: 0

        Text {
            text: root.login.isRegister ? "Already have an account?" : "Don't have an account?"
            font: Theme.bodyMedium
            color: Theme.textSecondary
            textFormat: Text.PlainText
        }
        AppTextButton {
            objectName: "modeSwitch"
            leftPadding: 6
            rightPadding: 6
            text: root.login.isRegister ? "Sign in" : "Create one"
            font: Theme.labelLarge
            onClicked: root.login.toggleMode()
        }
    }
}
