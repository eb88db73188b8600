pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Velmora

// A check box: accent fill with a dark check mark when ticked, a 1.5-wide
// border outline otherwise, corner radius 4. The text is optional; a row of
// rich text with links next to it is the caller's.
CheckBox {
    id: root

    hoverEnabled: true
    spacing: 10
    padding: 2
    font: Theme.bodyMedium
    // Space ticks the box; Enter is left to the form around it (it submits).

    indicator: Rectangle {
        implicitWidth: 18
        implicitHeight: 18
        x: root.leftPadding
        y: root.topPadding + (root.availableHeight - height) / 2
        radius: Theme.checkBoxRadius
        color: root.checked ? Theme.accent : (root.hovered ? Theme.tint(Theme.accent, 0.08) : "transparent")
        border.width: root.checked ? 0 : Theme.checkBoxBorderWidth
        border.color: root.hovered ? Theme.textMuted : Theme.border

        AppIcon {
            anchors.centerIn: parent
            visible: root.checked
            name: "check"
            size: 14
            color: Theme.background
            font.weight: Font.Bold
        }

        FocusRing {
            shown: root.visualFocus
            radius: Theme.checkBoxRadius + 2
        }
    }

    contentItem: Text {
        leftPadding: root.indicator.width + root.spacing
        visible: root.text !== ""
        text: root.text
        font: root.font
        color: root.enabled ? Theme.textSecondary : Theme.textMuted
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.WordWrap
        textFormat: Text.PlainText
    }
}
