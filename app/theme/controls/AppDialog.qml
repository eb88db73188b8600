import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Velmora

// The app's modal box: centred over the whole window, a dark backdrop, a
// short fade in, a rounded surface, at most maxWidth wide and never closer
// than `sideMargin` to the window's sides. Esc closes it, and so does a click
// outside unless closeOnOutsideClick is off. A Dialog, so that a screen
// reader announces its title; the title is not drawn (the body draws what it
// needs).
//   AppDialog { title: "Revoke key"; maxWidth: 440; ColumnLayout { ... } }
Dialog {
    id: root

    property real maxWidth: 440
    property real sideMargin: 32
    property real backdropOpacity: 0.6
    property color borderColor: Theme.border
    property real borderWidth: Theme.borderWidth
    property bool closeOnOutsideClick: true
    // The backdrop's objectName, for a dialog whose backdrop tests look up.
    property string backdropName

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: root.parent ? Math.min(root.maxWidth, root.parent.width - 2 * root.sideMargin) : root.maxWidth
    modal: true
    focus: true
    closePolicy: root.closeOnOutsideClick ? Popup.CloseOnEscape | Popup.CloseOnPressOutside : Popup.CloseOnEscape
    padding: 24
    header: null
    footer: null

    // The overlay makes the backdrop from this component in the dialog's own
    // context, where root resolves; qmllint cannot follow that.
    // qmllint disable unqualified
    T.Overlay.modal: Rectangle {
        objectName: root.backdropName
        color: Qt.rgba(0, 0, 0, root.backdropOpacity)
    }
    // qmllint enable unqualified

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: Theme.fastAnimation }
    }

    background: Rectangle {
        color: Theme.surface
        radius: 16
        border.width: root.borderWidth
        border.color: root.borderColor
    }
}
