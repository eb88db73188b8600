import QtQuick
import QtQuick.Layouts
import Velmora

// The user at the top right: avatar, name, plan and a chevron. It opens the
// user menu.
AppButtonBase {
    id: root

    required property MainShellState shell

    objectName: "userPill"
    leftPadding: 6
    rightPadding: 10
    topPadding: 4
    bottomPadding: 4
    Accessible.name: "Account menu"
    Accessible.description: root.shell.username

    contentItem: RowLayout {
        spacing: 8

        UserAvatar {
            letter: root.shell.initial
            size: 26
        }
        TruncatedText {
            objectName: "pillUsername"
            Layout.maximumWidth: 160
            text: root.shell.username
            font: Theme.labelLarge
            color: Theme.textPrimary
        }
        PlanBadge {
            plan: root.shell.plan
        }
        AppIcon {
            name: "expand_more"
            size: 18
        }
    }

    background: Rectangle {
        radius: 18
        color: root.down ? Theme.border : root.hovered ? Theme.surfaceRaised : "transparent"
        border.width: Theme.borderWidth
        border.color: Theme.border

        FocusRing {
            shown: root.visualFocus
            radius: 20
        }
    }
}
