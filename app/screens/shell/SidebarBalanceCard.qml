import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Velmora

// The sidebar's balance as streaming time, with the way to top it up.
Rectangle {
    id: root

    required property MainShellState shell

    implicitHeight: column.implicitHeight + 28
    radius: Theme.cardRadius
    color: Theme.surfaceRaised
    border.width: Theme.borderWidth
    border.color: Theme.border

    ColumnLayout {
        id: column

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 14
        spacing: 6

        OverlineText {
            text: "VELMORA BALANCE"
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            AppIcon {
                name: "timer"
                color: Theme.accent
            }
            Text {
                objectName: "balance"
                Layout.fillWidth: true
                text: root.shell.balance
                font: Theme.displaySmall
                color: Theme.textPrimary
                elide: Text.ElideRight
                textFormat: Text.PlainText
                Accessible.name: "Balance " + root.shell.balance
            }
        }
        PrimaryButton {
            objectName: "topUpButton"
            Layout.fillWidth: true
            Layout.topMargin: 4
            topPadding: 9
            bottomPadding: 9
            label: "Top Up"
            iconName: "add"
            action: Action { onTriggered: root.shell.navigate("/billing") }
        }
    }
}
