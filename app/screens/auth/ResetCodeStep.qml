pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Velmora

// The second step of a password reset: the code from the e-mail and the new
// password, with ways to resend the code or go back to another address.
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

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: sentRow.implicitHeight + 24
            radius: 10
            color: Theme.accentTint
            opacity: Math.min(1, Math.max(0, root.reveal / 0.4))

            RowLayout {
                id: sentRow

                anchors.left: parent.left
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                anchors.leftMargin: 14
                anchors.rightMargin: 14
                spacing: 10

                AppIcon {
                    name: "mark_email_read"
                    size: 18
                    color: Theme.accent
                }
                Text {
                    objectName: "sentTo"
                    Layout.fillWidth: true
                    text: "Code sent to " + root.reset.sentTo
                    font: Theme.labelLarge
                    color: Theme.textPrimary
                    elide: Text.ElideMiddle
                    textFormat: Text.PlainText
                }
            }
        }

        ResetStepTitle {
            Layout.fillWidth: true
            Layout.topMargin: 24
            title: "Verify & reset"
            subtitle: "Enter the 6-digit code and choose a new password"
            opacity: Math.min(1, Math.max(0, (root.reveal - 0.06) / 0.4))
        }

        ErrorBanner {
            objectName: "codeErrorBanner"
            Layout.fillWidth: true
            Layout.topMargin: 20
            text: root.reset.error
        }

        AppTextField {
            id: codeField

            objectName: "codeField"
            Layout.fillWidth: true
            Layout.topMargin: 20
            focus: true
            label: "Reset Code"
            placeholderText: "000000"
            leadingIcon: "pin"
            inputMethodHints: Qt.ImhDigitsOnly
            textFont: Theme.codeInput
            text: root.reset.code
            errorText: root.reset.codeError
            onTextChanged: root.reset.code = codeField.text
            opacity: Math.min(1, Math.max(0, (root.reveal - 0.12) / 0.4))
        }

        AppTextField {
            id: newPasswordField

            objectName: "newPasswordField"
            Layout.fillWidth: true
            Layout.topMargin: 16
            label: "New Password"
            placeholderText: "Enter new password"
            leadingIcon: "lock_outline"
            password: !root.reset.newPasswordShown
            text: root.reset.newPassword
            errorText: root.reset.newPasswordError
            onTextChanged: root.reset.newPassword = newPasswordField.text
            opacity: Math.min(1, Math.max(0, (root.reveal - 0.18) / 0.4))
            trailing: VisibilityToggle {
                objectName: "newPasswordEye"
                what: "new password"
                shownInClear: root.reset.newPasswordShown
                onClicked: root.reset.newPasswordShown = !root.reset.newPasswordShown
            }
        }

        AppTextField {
            id: confirmField

            objectName: "confirmField"
            Layout.fillWidth: true
            Layout.topMargin: 16
            label: "Confirm Password"
            placeholderText: "Re-enter new password"
            leadingIcon: "lock_outline"
            password: !root.reset.confirmShown
            text: root.reset.confirmPassword
            errorText: root.reset.confirmError
            onTextChanged: root.reset.confirmPassword = confirmField.text
            onAccepted: root.reset.submitReset()
            opacity: Math.min(1, Math.max(0, (root.reveal - 0.24) / 0.4))
            trailing: VisibilityToggle {
                objectName: "confirmEye"
                what: "password confirmation"
                shownInClear: root.reset.confirmShown
                onClicked: root.reset.confirmShown = !root.reset.confirmShown
            }
        }

        PrimaryButton {
            objectName: "resetButton"
            Layout.fillWidth: true
            Layout.topMargin: 24
            label: "Reset Password"
            busy: root.reset.loading
            action: Action { onTriggered: root.reset.submitReset() }
            opacity: Math.min(1, Math.max(0, (root.reveal - 0.3) / 0.4))
        }

        AppTextButton {
            objectName: "resendButton"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 12
            text: "Resend code"
            enabled: !root.reset.loading
            onClicked: root.reset.resendCode()
            opacity: Math.min(1, Math.max(0, (root.reveal - 0.36) / 0.4))
        }

        AppTextButton {
            objectName: "changeEmailButton"
            Layout.alignment: Qt.AlignHCenter
            text: "Change email"
            iconName: "arrow_back"
            onClicked: root.reset.changeEmail()
            opacity: Math.min(1, Math.max(0, (root.reveal - 0.42) / 0.4))
        }
    }
}
