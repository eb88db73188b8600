pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Velmora

// A small accent action of a history row ("Instructions", "Upload proof").
AppButtonBase {
    id: chip

    property string iconName

    leftPadding: 8
    rightPadding: 10
    topPadding: 4
    bottomPadding: 4

    contentItem: RowLayout {
        spacing: 4

        AppIcon {
            name: chip.iconName
            size: 13
            color: Theme.accent
        }
        Text {
            text: chip.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.labelSmall.pixelSize
            font.weight: Font.DemiBold
            color: Theme.accent
            textFormat: Text.PlainText
        }
    }

    background: Rectangle {
        radius: 6
        color: chip.hovered ? Theme.tint(Theme.accent, 0.22) : Theme.accentTint
        border.width: Theme.borderWidth
        border.color: Theme.tint(Theme.accent, 0.40)

        FocusRing {
            shown: chip.visualFocus
            radius: 8
        }
    }
}
