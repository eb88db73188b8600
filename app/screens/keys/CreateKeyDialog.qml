pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Velmora

// Asks for the new key's name. Enter or "Create" creates it; Esc, a click
// outside and "Cancel" close it without creating one.
AppDialog {
    id: root

    required property ApiKeysScreenState keys

    title: "Create API Key"
    visible: root.keys.createDialogOpen
    onOpened: {
        nameField.text = root.keys.keyName
        nameField.field.selectAll()
        nameField.field.forceActiveFocus()
    }
    onClosed: root.keys.cancelCreate()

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
            Layout.fillWidth: true
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            text: "Give your key a name to identify it later."
            font: Theme.bodyMedium
            color: Theme.textSecondary
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
        AppTextField {
            id: nameField

            objectName: "keyNameField"
            Layout.fillWidth: true
            Layout.topMargin: 4
            label: "Key name"
            onTextChanged: root.keys.keyName = nameField.text
            onAccepted: root.keys.confirmCreate()
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            Layout.topMargin: 8
            spacing: 8

            AppTextButton {
                objectName: "cancelCreateButton"
                text: "Cancel"
                onClicked: root.keys.cancelCreate()
            }
            PrimaryButton {
                objectName: "confirmCreateButton"
                label: "Create"
                action: Action {
                    onTriggered: root.keys.confirmCreate()
                }
            }
        }
    }
}
