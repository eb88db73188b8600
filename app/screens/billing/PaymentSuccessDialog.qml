pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Velmora

// The payment is confirmed: the credits added and the new balance (no balance
// line while it is not known). "Awesome!", Esc or a click outside close it.
// Both lines are labels in the accessibility tree.
AppDialog {
    id: root

    required property BillingScreenState controller

    objectName: "successDialog"
    title: "Payment Confirmed!"
    visible: root.controller.successOpen
    onClosed: root.controller.closeSuccess()
    maxWidth: 400
    sideMargin: 24
    backdropOpacity: 0.7
    borderColor: Theme.success
    borderWidth: 1.5
    padding: 28

    ColumnLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 0

        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 80
            implicitHeight: 80
            radius: 40
            color: Theme.tint(Theme.success, 0.12)

            AppIcon {
                anchors.centerIn: parent
                name: "check_circle"
                size: 56
                color: Theme.success
            }
        }

        Text {
            Layout.fillWidth: true
            Layout.topMargin: 20
            text: "Payment Confirmed!"
            font: Theme.headlineLarge
            color: Theme.textPrimary
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.PlainText
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            objectName: "creditsAddedLine"
            Layout.fillWidth: true
            Layout.topMargin: 10
            text: root.controller.successCreditsLine
            font: Theme.headlineSmall
            color: Theme.success
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            objectName: "balanceLine"
            Layout.fillWidth: true
            Layout.topMargin: 6
            visible: text !== ""
            text: root.controller.successBalanceLine
            font: Theme.bodyMedium
            color: Theme.textSecondary
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        PrimaryButton {
            objectName: "awesomeButton"
            Layout.fillWidth: true
            Layout.topMargin: 24
            focus: true
            label: "Awesome!"
            Accessible.name: "Awesome!"
            action: Action { onTriggered: root.controller.closeSuccess() }
        }
    }
}
