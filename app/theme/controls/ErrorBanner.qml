pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Velmora

// A full-width error box: danger at 8 % with a danger 30 % outline, an error
// icon and the message in danger. Hidden while the text is empty; it gives a
// short shake when it comes into view with a message. As a notice (`notice`
// set) it tells of something that is not a fault: the accent's colours, an
// info icon, no shake.
Rectangle {
    id: root

    property string text
    property bool notice: false
    readonly property color tone: root.notice ? Theme.accent : Theme.danger
    readonly property bool presented: root.visible && root.text !== ""

    visible: root.text !== ""
    implicitWidth: 320
    implicitHeight: row.implicitHeight + 24
    radius: Theme.fieldRadius
    color: Theme.tint(root.tone, 0.08)
    border.width: Theme.borderWidth
    border.color: Theme.tint(root.tone, 0.30)
    Accessible.role: Accessible.AlertMessage
    Accessible.name: root.text

    onPresentedChanged: if (root.presented && !root.notice) shake.restart()
    Component.onCompleted: if (root.presented && !root.notice) shake.restart()

    transform: Translate {
        id: offset
    }

    SequentialAnimation {
        id: shake

        objectName: "shake"

        NumberAnimation { target: offset; property: "x"; to: -8; duration: 50; easing.type: Easing.OutQuad }
        NumberAnimation { target: offset; property: "x"; to: 8; duration: 80; easing.type: Easing.InOutQuad }
        NumberAnimation { target: offset; property: "x"; to: -5; duration: 70; easing.type: Easing.InOutQuad }
        NumberAnimation { target: offset; property: "x"; to: 5; duration: 60; easing.type: Easing.InOutQuad }
        NumberAnimation { target: offset; property: "x"; to: 0; duration: 50; easing.type: Easing.OutQuad }
    }

    RowLayout {
        id: row

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        spacing: 10

        AppIcon {
            Layout.alignment: Qt.AlignTop
            name: root.notice ? "info_outline" : "error_outline"
            size: 18
            color: root.tone
        }
        Text {
            Layout.fillWidth: true
            text: root.text
            font: Theme.bodyMedium
            color: root.tone
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
        }
    }
}
