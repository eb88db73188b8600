import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Velmora

// "Go to address" (Ctrl+L): a field near the top of the window that takes a
// path of the app. Enter goes there, Esc closes it.
Popup {
    id: root

    required property MainShellState shell

    objectName: "goToBox"
    parent: T.Overlay.overlay
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: 80
    width: 380
    padding: 16
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    onOpened: {
        address.text = ""
        address.forceActiveFocus()
    }

    background: Rectangle {
        radius: Theme.cardRadius
        color: Theme.surface
        border.width: Theme.borderWidth
        border.color: Theme.border
    }

    contentItem: ColumnLayout {
        spacing: 8
        Accessible.role: Accessible.Dialog
        Accessible.name: "Go to address"

        AppTextField {
            id: address

            objectName: "addressField"
            Layout.fillWidth: true
            focus: true
            label: "Go to address"
            placeholderText: "/keys"
            leadingIcon: "link"
            inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhUrlCharactersOnly
            onAccepted: {
                const typed = address.text
                root.close()
                root.shell.goTo(typed)
            }
        }
        Text {
            Layout.fillWidth: true
            text: "Enter to go, Esc to close"
            font: Theme.bodySmall
            color: Theme.textMuted
            textFormat: Text.PlainText
        }
    }
}
