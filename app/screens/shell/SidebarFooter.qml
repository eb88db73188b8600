import QtQuick
import QtQuick.Layouts
import Velmora

// The foot of the sidebar: who is signed in, their plan, and signing out.
RowLayout {
    id: root

    required property MainShellState shell

    objectName: "sidebarFooter"
    spacing: 10

    UserAvatar {
        objectName: "footerAvatar"
        Layout.alignment: Qt.AlignTop
        letter: root.shell.initial
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2

        TruncatedText {
            objectName: "footerUsername"
            Layout.fillWidth: true
            text: root.shell.username
            font: Theme.titleMedium
            color: Theme.textPrimary
        }
        TruncatedText {
            objectName: "footerEmail"
            Layout.fillWidth: true
            text: root.shell.email
            font: Theme.bodySmall
            color: Theme.textMuted
        }
        PlanBadge {
            objectName: "footerPlan"
            Layout.topMargin: 2
            plan: root.shell.plan
        }
    }
    AppIconButton {
        objectName: "footerSignOut"
        Layout.alignment: Qt.AlignVCenter
        iconName: "logout"
        toolTip: "Sign out"
        onClicked: root.shell.requestSignOut()
    }
}
