import QtQuick
import Velmora

// A text button over the face preview: icon and label in one colour.
AppButtonBase {
    id: root

    required property string iconName
    required property color tint

    padding: 6

    contentItem: Row {
        spacing: 4

        AppIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: root.iconName
            size: 14
            color: root.tint
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: root.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.labelMedium.pixelSize
            font.weight: Font.DemiBold
            color: root.tint
            textFormat: Text.PlainText
        }
    }
    background: Rectangle {
        radius: 4
        color: root.hovered ? Qt.rgba(1, 1, 1, 0.10) : "transparent"

        FocusRing {
            shown: root.visualFocus
            radius: 6
        }
    }
}
