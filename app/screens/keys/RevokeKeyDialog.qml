pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Velmora

// Asks before a key is revoked. The focus starts on "Cancel"; Esc and a click
// outside close it as "Cancel" does.
AppDialog {
    id: root

    required property ApiKeysScreenState keys

    title: "Revoke Key"
    visible: root.keys.revokeDialogOpen
    onOpened: cancelButton.forceActiveFocus()
    onClosed: root.keys.cancelRevoke()

    ColumnLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 12

        Text {
            Layout.fillWidth: true
            text: root.title
            font: Theme.headlineMedium
            color: Theme.textPrimary
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
        Text {
            objectName: "revokeQuestion"
            Layout.fillWidth: true
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            text: root.keys.revokeQuestion
            font: Theme.bodyMedium
            color: Theme.textSecondary
            lineHeight: Theme.bodyMediumLineHeight
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            Layout.topMargin: 8
            spacing: 8

            AppTextButton {
                id: cancelButton

                objectName: "cancelRevokeButton"
                text: "Cancel"
                onClicked: root.keys.cancelRevoke()
            }
            // The danger-coloured confirmation.
            AppButtonBase {
                id: confirm

                objectName: "confirmRevokeButton"
                text: "Revoke"
                font: Theme.raisedButton
                implicitWidth: confirm.implicitContentWidth + confirm.leftPadding + confirm.rightPadding
                implicitHeight: confirm.implicitContentHeight + confirm.topPadding + confirm.bottomPadding
                leftPadding: Theme.buttonPaddingX
                rightPadding: Theme.buttonPaddingX
                topPadding: 10
                bottomPadding: 10
                onClicked: root.keys.confirmRevoke()

                contentItem: Text {
                    text: confirm.text
                    font: confirm.font
                    color: Theme.textOnDanger
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    textFormat: Text.PlainText
                }

                background: Rectangle {
                    radius: Theme.buttonRadius
                    color: confirm.down ? Qt.darker(Theme.danger, 1.2) : confirm.hovered ? Qt.lighter(Theme.danger, 1.1) : Theme.danger

                    FocusRing {
                        shown: confirm.visualFocus
                        radius: Theme.buttonRadius + 2
                    }
                }
            }
        }
    }
}
