pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Velmora

// What the password change page shows once the service accepted the change:
// a tick, the confirmation and the way back to the dashboard.
FocusScope {
    id: root

    required property ChangePasswordScreenState change

    implicitHeight: column.implicitHeight

    ColumnLayout {
        id: column

        width: parent.width
        spacing: 0

        IconBadge {
            Layout.alignment: Qt.AlignHCenter
            iconName: "check_circle"
            tone: Theme.success
            fillOpacity: 0.08
            borderOpacity: 0.4
        }
        Text {
            objectName: "successTitle"
            Layout.fillWidth: true
            Layout.topMargin: 24
            text: "Password updated!"
            font: Theme.displaySmall
            color: Theme.textPrimary
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.PlainText
        }
        Text {
            Layout.fillWidth: true
            Layout.topMargin: 10
            text: "Your password has been changed successfully.\nA confirmation email has been sent to your inbox."
            font: Theme.bodyMedium
            color: Theme.textSecondary
            lineHeight: 1.5
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
        }
        PrimaryButton {
            objectName: "backToDashboard"
            Layout.fillWidth: true
            Layout.topMargin: 28
            focus: true
            label: "Back to Dashboard"
            action: Action { onTriggered: root.change.backToDashboard() }
        }
    }
}
