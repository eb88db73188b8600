pragma ComponentBehavior: Bound

import QtQuick
import Velmora

// A small dark round control over the attached image (remove, change).
AppButtonBase {
    id: control

    padding: 6

    background: Rectangle {
        radius: height / 2
        color: control.hovered ? Qt.rgba(0, 0, 0, 0.8) : Qt.rgba(0, 0, 0, 0.6)

        FocusRing {
            shown: control.visualFocus
            radius: height / 2
        }
    }
}
