import QtQuick
import QtQuick.Layouts
import Velmora

// A playground panel's header: icon, title and an optional element (its
// children) at the far right.
Rectangle {
    id: root

    required property string iconName
    required property string title
    default property alias trailing: trailingSlot.data

    implicitHeight: 48
    color: Theme.surface

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: Theme.dividerThickness
        color: Theme.border
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 8

        AppIcon {
            name: root.iconName
            size: 18
            color: Theme.accent
        }
        Text {
            text: root.title
            font: Theme.titleMedium
            color: Theme.textPrimary
            textFormat: Text.PlainText
            Accessible.role: Accessible.Heading
            Accessible.name: root.title
        }
        Item {
            Layout.fillWidth: true
        }
        Item {
            id: trailingSlot

            implicitWidth: childrenRect.width
            implicitHeight: childrenRect.height
        }
    }
}
