pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Velmora

// The first step of a password reset: the e-mail address the code goes to.
FocusScope {
    id: root

    required property ForgotPasswordScreenState reset
    // 0 → 1 while the step is revealed: its lines fade in one by one.
    required property real reveal

    implicitHeight: column.implicitHeight

    ColumnLayout {
        id: column

        width: parent.width
        spacing: 0

        ResetStepTitle {
            Layout.fillWidth: true
            title: "Reset password"
            subtitle: "Enter the email linked to your account"
            opacity: Math.min(1, Math.max(0, root.reveal / 0.4))
        }

        ErrorBanner {
            objectName: "emailErrorBanner"
            Layout.fillWidth: true
            Layout.topMargin: 24
            text: root.reset.error
        }

        AppTextField {
            id: emailField

            objectName: "emailField"
            Layout.fillWidth: true
            Layout.topMargin: 24
            focus: true
            label: "Email address"
            leadingIcon: "mail_outline"
            inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
            text: root.reset.email
            errorText: root.reset.emailError
            onTextChanged: root.reset.email = emailField.text
            onAccepted: root.reset.submitEmail()
            opacity: Math.min(1, Math.max(0, (root.reveal - 0.1) / 0.4))
        }

        PrimaryButton {
            objectName: "sendCodeButton"
            Layout.fillWidth: true
            Layout.topMargin: 24
            label: "Send Reset Code"
            busy: root.reset.loading
            action: Action { onTriggered: root.reset.submitEmail() }
            opacity: Math.min(1, Math.max(0, (root.reveal - 0.2) / 0.4))
        }

        AppTextButton {
            objectName: "backToSignInButton"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 12
            text: "Back to Sign In"
            iconName: "arrow_back"
            onClicked: root.reset.backToSignIn()
            opacity: Math.min(1, Math.max(0, (root.reveal - 0.3) / 0.4))
        }
    }
}
