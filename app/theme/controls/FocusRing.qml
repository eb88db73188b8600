pragma ComponentBehavior: Bound

import QtQuick
import Velmora

// The accent ring drawn around a control that has keyboard focus.
// Place it inside the control: FocusRing { shown: root.visualFocus; radius: 10 }.
Rectangle {
    id: root

    property bool shown: false
    property real gap: 2

    anchors.fill: parent
    anchors.margins: -root.gap - root.border.width
    visible: root.shown
    color: "transparent"
    border.width: Theme.focusRingWidth
    border.color: Theme.accent
}
