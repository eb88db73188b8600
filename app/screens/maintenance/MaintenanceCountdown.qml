import QtQuick
import QtQuick.Layouts
import Velmora

// The box under the notice: the countdown to the next automatic check, or
// a spinner while a check is on its way.
Rectangle {
    id: root

    required property MaintenanceScreenState maintenance

    implicitHeight: 116
    radius: Theme.cardRadius
    color: Theme.surface
    border.width: Theme.borderWidth
    border.color: Theme.border

    ColumnLayout {
        objectName: "countdownGroup"
        anchors.centerIn: parent
        spacing: 10
        visible: !root.maintenance.checking
        Accessible.role: Accessible.StaticText
        Accessible.name: "Auto-checking in: " + root.maintenance.countdownText

        Text {
            Layout.alignment: Qt.AlignHCenter
            text: "AUTO-CHECKING IN"
            font: Theme.overline
            color: Theme.textMuted
            textFormat: Text.PlainText
        }
        Text {
            objectName: "countdown"
            Layout.alignment: Qt.AlignHCenter
            text: root.maintenance.countdownText
            // Monospaced digits keep the countdown from jittering.
            font: Theme.countdown
            color: Theme.textPrimary
            textFormat: Text.PlainText
        }
    }

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 14
        visible: root.maintenance.checking

        Text {
            objectName: "checkingCaption"
            Layout.alignment: Qt.AlignHCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: "Checking server…"
            text: "CHECKING SERVER…"
            font: Theme.overline
            color: Theme.textMuted
            textFormat: Text.PlainText
        }
        AppSpinner {
            Layout.alignment: Qt.AlignHCenter
            size: 32
        }
    }
}
