import QtQuick
import Velmora

// A large rounded square with a big icon in a tone (the reset page's lock,
// the tick of a finished reset or change).
Rectangle {
    id: root

    property string iconName
    property color tone: Theme.accent
    property real fillOpacity: 0.15
    property real borderOpacity: 0.30

    implicitWidth: 72
    implicitHeight: 72
    radius: 18
    color: Theme.tint(root.tone, root.fillOpacity)
    border.width: Theme.borderWidth
    border.color: Theme.tint(root.tone, root.borderOpacity)

    AppIcon {
        anchors.centerIn: parent
        name: root.iconName
        size: 36
        color: root.tone
    }
}
