import QtQuick
import Velmora

// What one session costs, and the balance beside it: green while it pays for
// a session, red when it does not.
Rectangle {
    id: root

    required property RealtimeTabState tab
    readonly property color balanceTone: root.tab.enoughCredits ? Theme.success : Theme.danger

    implicitHeight: column.implicitHeight + 24
    radius: 8
    color: Theme.surfaceRaised
    border.width: Theme.borderWidth
    border.color: Theme.border

    Column {
        id: column

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        spacing: 8

        Row {
            spacing: 6

            AppIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "timer"
                size: 16
                color: Theme.accent
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "~37 seconds"
                font: Theme.labelLarge
                color: Theme.textPrimary
                textFormat: Text.PlainText
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "per session"
                font: Theme.bodySmall
                color: Theme.textMuted
                textFormat: Text.PlainText
            }
        }
        Row {
            spacing: 6

            AppIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "timer"
                size: 14
                color: root.balanceTone
            }
            Text {
                objectName: "balanceText"
                anchors.verticalCenter: parent.verticalCenter
                text: root.tab.balanceText
                font: Theme.bodySmall
                color: root.balanceTone
                textFormat: Text.PlainText
            }
        }
    }
}
