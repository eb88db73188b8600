import QtQuick
import QtQuick.Layouts
import Velmora

// The bar over the shell's page: the page's title, the balance as streaming
// time and the user pill.
Rectangle {
    id: root

    required property MainShellState shell

    signal menuRequested

    objectName: "topBar"
    implicitHeight: 48
    color: Theme.surface

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: Theme.dividerThickness
        color: Theme.border
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 24
        anchors.rightMargin: 16
        spacing: 12

        Text {
            objectName: "pageTitle"
            visible: root.shell.title !== ""
            text: root.shell.title
            font: Theme.appBarTitle
            color: Theme.textPrimary
            textFormat: Text.PlainText
            Accessible.role: Accessible.Heading
            Accessible.name: root.shell.title
        }

        Item {
            Layout.fillWidth: true
        }

        Rectangle {
            objectName: "topBarBalance"
            implicitWidth: balanceRow.implicitWidth + 20
            implicitHeight: 30
            radius: 15
            color: Theme.accentTint
            border.width: Theme.borderWidth
            border.color: Theme.tint(Theme.accent, 0.25)
            Accessible.role: Accessible.StaticText
            Accessible.name: "Balance: " + root.shell.balance

            RowLayout {
                id: balanceRow

                anchors.centerIn: parent
                spacing: 6

                AppIcon {
                    name: "timer"
                    size: 16
                    color: Theme.accent
                }
                Text {
                    objectName: "topBarBalanceText"
                    text: root.shell.balance
                    font: Theme.labelLarge
                    color: Theme.textPrimary
                    textFormat: Text.PlainText
                }
            }
        }

        UserPill {
            shell: root.shell
            onClicked: root.menuRequested()
        }
    }
}
