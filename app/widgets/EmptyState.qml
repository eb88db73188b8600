pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Velmora

// What a list shows when it has nothing: an accent icon in an accentTint disc,
// a title, a centred subtitle and, when given as a child, an action 20 below.
Item {
    id: root

    required property string iconName
    required property string title
    property string subtitle
    default property alias action: actionSlot.data

    implicitWidth: column.implicitWidth
    implicitHeight: column.implicitHeight

    ColumnLayout {
        id: column

        anchors.centerIn: parent
        width: Math.min(column.implicitWidth, root.width > 0 ? root.width : column.implicitWidth)
        spacing: 0

        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 32 + 2 * 24
            implicitHeight: implicitWidth
            radius: width / 2
            color: Theme.accentTint

            AppIcon {
                anchors.centerIn: parent
                name: root.iconName
                size: 32
                color: Theme.accent
            }
        }
        Text {
            Layout.fillWidth: true
            Layout.topMargin: 16
            Layout.maximumWidth: 420
            Layout.alignment: Qt.AlignHCenter
            text: root.title
            font: Theme.titleMedium
            color: Theme.titleMediumColor
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
        }
        Text {
            Layout.fillWidth: true
            Layout.topMargin: 6
            Layout.maximumWidth: 420
            Layout.alignment: Qt.AlignHCenter
            visible: root.subtitle !== ""
            text: root.subtitle
            font: Theme.bodyMedium
            color: Theme.textSecondary
            lineHeight: Theme.bodyMediumLineHeight
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
        }
        Item {
            id: actionSlot

            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 20
            visible: actionSlot.children.length > 0
            implicitWidth: actionSlot.childrenRect.width
            implicitHeight: actionSlot.childrenRect.height
        }
    }
}
