import QtQuick
import QtQuick.Layouts
import Velmora

// One action of the user menu: icon and label in one colour.
AppButtonBase {
    id: root

    required property string iconName
    required property color tone

    leftPadding: 10
    rightPadding: 8
    topPadding: 10
    bottomPadding: 10

    contentItem: RowLayout {
        spacing: 10

        AppIcon {
            name: root.iconName
            size: 18
            color: root.tone
        }
        Text {
            Layout.fillWidth: true
            text: root.text
            font: Theme.labelLarge
            color: root.tone
            textFormat: Text.PlainText
        }
    }

    background: Rectangle {
        radius: 8
        color: root.down ? Theme.tint(root.tone, 0.16)
             : root.hovered || root.visualFocus ? Theme.tint(root.tone, 0.08) : "transparent"
    }
}
