pragma ComponentBehavior: Bound

import QtQuick
import Velmora

// A previous/next page arrow: a chevron in a small outlined square, faded
// while disabled.
AppButtonBase {
    id: root

    property string iconName

    implicitWidth: 32
    implicitHeight: 32

    contentItem: AppIcon {
        name: root.iconName
        size: 18
        color: root.enabled ? Theme.textPrimary : Theme.textMuted
    }

    background: Rectangle {
        radius: Theme.chipRadius
        color: root.down ? Theme.border : root.hovered && root.enabled ? Theme.surfaceRaised : "transparent"
        border.width: Theme.borderWidth
        border.color: Theme.border
        opacity: root.enabled ? 1 : 0.4

        FocusRing {
            shown: root.visualFocus
            radius: Theme.chipRadius + 2
        }
    }
}
