import QtQuick
import Velmora

// The square with the user's initial. The letter grows with the square, so
// its size is a share of it rather than a step of the type scale.
Rectangle {
    id: root

    property string letter
    property int size: 32

    implicitWidth: root.size
    implicitHeight: root.size
    radius: Math.round(root.size / 4)
    color: Theme.accentTint
    border.width: Theme.borderWidth
    border.color: Theme.tint(Theme.accent, 0.3)
    Accessible.ignored: true

    Text {
        anchors.centerIn: parent
        text: root.letter
        font.family: Theme.fontFamily
        font.pixelSize: Math.round(root.size * 0.45)
        font.weight: Font.Bold
        color: Theme.accent
        textFormat: Text.PlainText
    }
}
