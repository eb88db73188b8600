pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Velmora

// The one-time card with a new key's full text to copy, and "I've saved it",
// which puts it away. It shakes when a new key arrives.
Rectangle {
    id: root

    required property ApiKeysScreenState keys

    objectName: "newKeyCard"
    visible: root.keys.hasNewKey
    implicitHeight: column.implicitHeight + 40
    radius: Theme.cardRadius
    color: Theme.tint(Theme.success, 0.08)
    border.width: Theme.borderWidth
    border.color: Theme.tint(Theme.success, 0.30)
    Accessible.role: Accessible.AlertMessage
    Accessible.name: "Key created — copy it now!"

    transform: Translate {
        id: shakeOffset
    }

    Connections {
        target: root.keys

        function onNewKeyChanged() {
            if (root.keys.hasNewKey)
                shake.restart()
        }
    }

    SequentialAnimation {
        id: shake

        objectName: "newKeyShake"

        NumberAnimation { target: shakeOffset; property: "x"; to: -10; duration: 60; easing.type: Easing.OutQuad }
        NumberAnimation { target: shakeOffset; property: "x"; to: 10; duration: 90; easing.type: Easing.InOutQuad }
        NumberAnimation { target: shakeOffset; property: "x"; to: -7; duration: 80; easing.type: Easing.InOutQuad }
        NumberAnimation { target: shakeOffset; property: "x"; to: 7; duration: 70; easing.type: Easing.InOutQuad }
        NumberAnimation { target: shakeOffset; property: "x"; to: -3; duration: 50; easing.type: Easing.InOutQuad }
        NumberAnimation { target: shakeOffset; property: "x"; to: 0; duration: 50; easing.type: Easing.OutQuad }
    }

    ColumnLayout {
        id: column

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 20
        spacing: 10

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            AppIcon {
                name: "check_circle"
                color: Theme.success
            }
            Text {
                Layout.fillWidth: true
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                text: "Key created — copy it now!"
                font: Theme.titleMedium
                color: Theme.success
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
        }
        Text {
            Layout.fillWidth: true
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            text: "This key will never be shown again. Store it safely."
            font: Theme.bodyMedium
            color: Theme.textSecondary
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
        CopyField {
            objectName: "newKeyField"
            label: "New API key"
            Layout.fillWidth: true
            Layout.topMargin: 4
            value: root.keys.newKey
        }
        AppTextButton {
            objectName: "savedButton"
            Layout.alignment: Qt.AlignRight
            text: "I've saved it"
            onClicked: root.keys.dismissNewKey()
        }
    }
}
