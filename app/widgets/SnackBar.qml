pragma ComponentBehavior: Bound

import QtQuick
import Velmora

// The floating snack bar of the window: shows SnackQueue's messages one at a
// time at the bottom centre of its parent, above the parent's other children.
// Place it once, as the last child of the window's content: SnackBar {}
// Errors have a danger background, other messages surfaceRaised with a border
// (a success outline and a check mark for good news).
// A click dismisses the message.
Rectangle {
    id: root

    readonly property bool isError: SnackQueue.kind === SnackQueue.Error
    readonly property bool isSuccess: SnackQueue.kind === SnackQueue.Success

    objectName: "snackBar"
    anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
    anchors.bottom: parent ? parent.bottom : undefined
    anchors.bottomMargin: 24
    z: 1000
    width: Math.min(label.implicitWidth + label.anchors.leftMargin + 20, parent ? parent.width - 48 : 560, 640)
    height: label.implicitHeight + 28
    radius: Theme.snackBarRadius
    color: root.isError ? Theme.danger : Theme.surfaceRaised
    border.width: root.isSuccess ? 1.5 : Theme.borderWidth
    border.color: root.isError ? Theme.danger : root.isSuccess ? Theme.success : Theme.border
    visible: opacity > 0
    opacity: SnackQueue.showing ? 1 : 0

    Behavior on opacity {
        NumberAnimation { duration: Theme.fastAnimation }
    }

    Accessible.role: Accessible.AlertMessage
    Accessible.name: SnackQueue.text

    AppIcon {
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        visible: root.isSuccess
        name: "check_circle"
        size: 18
        color: Theme.success
    }

    Text {
        id: label

        anchors.fill: parent
        anchors.leftMargin: root.isSuccess ? 42 : 20
        anchors.rightMargin: 20
        verticalAlignment: Text.AlignVCenter
        text: SnackQueue.text
        font: Theme.snackBarText
        color: root.isError ? Theme.textOnDanger : Theme.textPrimary
        wrapMode: Text.Wrap
        maximumLineCount: 3
        elide: Text.ElideRight
        textFormat: Text.PlainText
    }

    TapHandler {
        onTapped: SnackQueue.dismiss()
    }
}
