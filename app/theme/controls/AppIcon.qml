pragma ComponentBehavior: Bound

import QtQuick
import Velmora

// A Material Icons glyph drawn by its ligature name ("content_copy", "lock").
Text {
    id: root

    property string name
    property int size: Theme.iconSize

    text: root.name
    color: Theme.iconColor
    font.family: Theme.iconFamily
    font.pixelSize: root.size
    // The glyph box is exactly size × size, whatever the name's length.
    width: root.size
    height: root.size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    textFormat: Text.PlainText
    renderType: Text.QtRendering
    Accessible.ignored: true
}
