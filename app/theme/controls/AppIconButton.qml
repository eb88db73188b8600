pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Velmora

// A round icon-only button with an optional tooltip, e.g. the password eye
// toggle or the sign-out button.
Button {
    id: root

    property string iconName
    property int iconSize: Theme.iconSize
    property color foreground: Theme.iconColor
    property string toolTip

    hoverEnabled: true
    padding: 6
    focusPolicy: Qt.TabFocus
    Accessible.name: root.toolTip
    Keys.onReturnPressed: root.clicked()
    Keys.onEnterPressed: root.clicked()

    contentItem: AppIcon {
        name: root.iconName
        size: root.iconSize
        color: root.enabled ? (root.hovered ? Theme.textPrimary : root.foreground) : Theme.textMuted
    }

    background: Rectangle {
        implicitWidth: root.iconSize + 12
        implicitHeight: root.iconSize + 12
        radius: width / 2
        color: root.down ? Theme.border : root.hovered ? Theme.surfaceRaised : "transparent"

        FocusRing {
            shown: root.visualFocus
            radius: width / 2
        }
    }

    AppToolTip {
        visible: root.hovered && root.toolTip !== ""
        text: root.toolTip
    }
}
