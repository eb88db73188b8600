import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Velmora

// The menu under the user pill: who is signed in and their plan, as they were
// when it opened, then "API Keys" and "Sign out". Esc or a click outside
// closes it.
Popup {
    id: root

    required property MainShellState shell
    // The user as it was when the menu opened.
    property var user: ({})

    objectName: "userMenu"
    parent: T.Overlay.overlay
    x: (parent ? parent.width : 0) - width - 16
    y: 52
    width: 240
    padding: 0
    modal: true
    dim: false
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    onAboutToShow: root.user = root.shell.userSnapshot()
    onOpened: apiKeys.forceActiveFocus(Qt.TabFocusReason)

    background: Rectangle {
        radius: Theme.cardRadius
        color: Theme.surface
        border.width: Theme.borderWidth
        border.color: Theme.border
    }

    contentItem: ColumnLayout {
        spacing: 0
        Accessible.role: Accessible.PopupMenu
        Accessible.name: "Account menu"

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 14
            spacing: 12

            UserAvatar {
                letter: root.user.initial ?? ""
                size: 40
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2

                TruncatedText {
                    objectName: "menuUsername"
                    Layout.fillWidth: true
                    text: root.user.username ?? ""
                    font: Theme.titleMedium
                    color: Theme.textPrimary
                }
                // The whole address, broken over lines where it must.
                Text {
                    objectName: "menuEmail"
                    Layout.fillWidth: true
                    text: root.user.email ?? ""
                    font: Theme.bodySmall
                    color: Theme.textMuted
                    wrapMode: Text.WrapAnywhere
                    textFormat: Text.PlainText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 14
            Layout.rightMargin: 14
            Layout.bottomMargin: 12

            OverlineText {
                Layout.fillWidth: true
                text: "PLAN"
            }
            PlanBadge {
                plan: root.user.plan ?? ""
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: Theme.dividerThickness
            color: Theme.border
        }

        UserMenuEntry {
            id: apiKeys

            objectName: "menuApiKeys"
            Layout.fillWidth: true
            Layout.leftMargin: 6
            Layout.rightMargin: 6
            Layout.topMargin: 6
            text: "API Keys"
            iconName: "vpn_key"
            tone: Theme.textPrimary
            onClicked: {
                root.close()
                root.shell.navigate("/keys")
            }
        }

        UserMenuEntry {
            objectName: "menuSignOut"
            Layout.fillWidth: true
            Layout.leftMargin: 6
            Layout.rightMargin: 6
            Layout.bottomMargin: 6
            text: "Sign out"
            iconName: "logout"
            tone: Theme.danger
            onClicked: {
                root.close()
                root.shell.requestSignOut()
            }
        }
    }
}
