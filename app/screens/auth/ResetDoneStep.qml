pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Velmora

// The last step of a password reset: done, and the way to sign in.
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

        IconBadge {
            Layout.alignment: Qt.AlignHCenter
            iconName: "check_circle"
            tone: Theme.success
            opacity: Math.min(1, Math.max(0, root.reveal / 0.4))
        }

        ResetStepTitle {
            Layout.fillWidth: true
            Layout.topMargin: 24
            textAlignment: Text.AlignHCenter
            title: "Password reset!"
            subtitle: "Your password has been changed successfully.\nYou can now sign in with your new password."
            opacity: Math.min(1, Math.max(0, (root.reveal - 0.1) / 0.4))
        }

        PrimaryButton {
            objectName: "signInButton"
            Layout.fillWidth: true
            Layout.topMargin: 32
            focus: true
            label: "Sign In"
            iconName: "login"
            action: Action { onTriggered: root.reset.backToSignIn() }
            opacity: Math.min(1, Math.max(0, (root.reveal - 0.2) / 0.4))
        }
    }
}
