pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Velmora

// The client's tooltip: a small raised box with the text, shown after half a
// second of hovering.
ToolTip {
    id: root

    delay: 500
    font: Theme.labelMedium

    contentItem: Text {
        text: root.text
        font: root.font
        color: Theme.textPrimary
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
    }

    background: Rectangle {
        color: Theme.surfaceRaised
        radius: 6
        border.width: Theme.borderWidth
        border.color: Theme.border
    }
}
