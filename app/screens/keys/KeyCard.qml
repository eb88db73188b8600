pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Velmora

// One key: its name, the prefix with the mask, when it was made and last
// used, and "Revoke". Cards fade in one after another.
AppCard {
    id: root

    required property ApiKeysScreenState keys
    required property int index
    required property var modelData

    objectName: "keyCard"
    opacity: 0
    padding: 16
    Accessible.role: Accessible.ListItem
    Accessible.name: root.modelData.name + ", " + root.modelData.created
                     + (root.modelData.lastUsed !== "" ? ", " + root.modelData.lastUsed : "")

    Component.onCompleted: fadeIn.start()

    SequentialAnimation {
        id: fadeIn

        PauseAnimation { duration: root.index * 60 }
        NumberAnimation { target: root; property: "opacity"; to: 1; duration: Theme.entranceAnimation; easing.type: Easing.OutCubic }
    }

    RowLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 14

        Rectangle {
            Layout.alignment: Qt.AlignTop
            implicitWidth: 40
            implicitHeight: 40
            radius: 10
            color: Theme.accentTint

            AppIcon {
                anchors.centerIn: parent
                name: "vpn_key"
                color: Theme.accent
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4

            TruncatedText {
                objectName: "keyName"
                Layout.fillWidth: true
                text: root.modelData.name
                font: Theme.titleMedium
                color: Theme.textPrimary
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 14

                Text {
                    objectName: "maskedKey"
                    text: root.modelData.masked
                    font.family: Theme.monoFamily
                    font.pixelSize: Theme.bodySmall.pixelSize
                    color: Theme.textSecondary
                    textFormat: Text.PlainText
                }
                Text {
                    objectName: "createdText"
                    Layout.fillWidth: true
                    text: root.modelData.created
                    font: Theme.bodySmall
                    color: Theme.textMuted
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                }
            }
            Text {
                objectName: "lastUsedText"
                Layout.fillWidth: true
                visible: root.modelData.lastUsed !== ""
                text: root.modelData.lastUsed
                font: Theme.bodySmall
                color: Theme.textMuted
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
        }

        AppTextButton {
            objectName: "revokeButton"
            text: "Revoke"
            iconName: "delete_outline"
            foreground: Theme.danger
            enabled: !root.modelData.revoking
            Accessible.name: "Revoke " + root.modelData.name
            onClicked: root.keys.revokeKey(root.index)
        }
    }
}
