pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Velmora

// A currency to pay with; the chosen one is highlighted. Read as a radio
// button of the currency choice.
AppButtonBase {
    id: chip

    required property BillingScreenState billing
    required property var modelData
    readonly property bool selected: chip.modelData.id === chip.billing.currencyId

    objectName: "currencyChip"
    leftPadding: 12
    rightPadding: 14
    topPadding: 8
    bottomPadding: 8
    text: chip.modelData.label
    Accessible.role: Accessible.RadioButton
    Accessible.checked: chip.selected
    onClicked: chip.billing.selectCurrency(chip.modelData.id)

    contentItem: RowLayout {
        spacing: 6

        AppIcon {
            name: "toll"
            size: 16
            color: chip.selected ? Theme.accent : Theme.textMuted

            Behavior on color { ColorAnimation { duration: 140 } }
        }
        Text {
            text: chip.text
            font: chip.selected ? Theme.labelLarge : Theme.bodyMedium
            color: chip.selected ? Theme.textPrimary : Theme.textSecondary
            textFormat: Text.PlainText

            Behavior on color { ColorAnimation { duration: 140 } }
        }
    }

    background: Rectangle {
        radius: 8
        color: chip.selected ? Theme.accentTint : chip.hovered ? Theme.surfaceRaised : Theme.surface
        border.width: Theme.borderWidth
        border.color: chip.selected ? Theme.accent : Theme.border

        Behavior on color { ColorAnimation { duration: 140 } }
        Behavior on border.color { ColorAnimation { duration: 140 } }

        FocusRing {
            shown: chip.visualFocus
            radius: 10
        }
    }
}
