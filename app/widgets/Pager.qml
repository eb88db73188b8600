pragma ComponentBehavior: Bound

import QtQuick
import Velmora

// The one pager view: previous/next arrows around either the page chips
// (when the pager has them) or the "Page 2 of 5" label. It shows nothing
// for a single page. Tests and screen readers reach its parts by the
// objectNames set through backButton, forwardButton and pageLabel.
//   Pager { pager: root.usage.pager; backButton.objectName: "previousPage" }
Row {
    id: root

    required property PagerState pager
    readonly property alias backButton: back
    readonly property alias forwardButton: forward
    readonly property alias pageLabel: label
    readonly property bool hasChips: root.pager.chips.length > 0

    visible: root.pager.shown
    spacing: root.hasChips ? 8 : 12

    PagerButton {
        id: back

        anchors.verticalCenter: parent.verticalCenter
        iconName: "chevron_left"
        enabled: root.pager.canGoBack
        Accessible.name: root.pager.backName
        onClicked: root.pager.goBack()
    }
    Text {
        id: label

        anchors.verticalCenter: parent.verticalCenter
        visible: !root.hasChips
        text: root.pager.label
        font: Theme.labelLarge
        color: Theme.textSecondary
        textFormat: Text.PlainText
        Accessible.role: Accessible.StaticText
        Accessible.name: label.text
    }
    Row {
        anchors.verticalCenter: parent.verticalCenter
        visible: root.hasChips
        spacing: 6

        Repeater {
            objectName: "chips"
            model: root.pager.chips

            delegate: Item {
                id: slot

                required property var modelData

                width: slot.modelData.ellipsis ? dots.implicitWidth + 4 : chip.implicitWidth
                height: 32

                Text {
                    id: dots

                    anchors.centerIn: parent
                    visible: slot.modelData.ellipsis
                    text: "\u2026"
                    font: Theme.labelMedium
                    color: Theme.textMuted
                    Accessible.ignored: true
                }
                // One page chip; the current page's chip is highlighted and inert.
                AppButtonBase {
                    id: chip

                    readonly property bool current: slot.modelData.current

                    objectName: "pageChip"
                    anchors.fill: parent
                    visible: !slot.modelData.ellipsis
                    implicitWidth: Math.max(32, chipLabel.implicitWidth + 16)
                    implicitHeight: 32
                    text: slot.modelData.label
                    Accessible.name: "Page " + slot.modelData.label
                    Accessible.description: chip.current ? "Current page" : ""
                    onClicked: root.pager.goTo(slot.modelData.page)

                    contentItem: Text {
                        id: chipLabel

                        text: chip.text
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.caption.pixelSize
                        font.weight: chip.current ? Font.Bold : Font.Normal
                        color: chip.current ? Theme.accent : Theme.textSecondary
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        textFormat: Text.PlainText
                    }

                    background: Rectangle {
                        radius: Theme.chipRadius
                        color: chip.current ? Theme.accentTint : chip.hovered ? Theme.border : Theme.surfaceRaised
                        border.width: Theme.borderWidth
                        border.color: chip.current ? Theme.tint(Theme.accent, 0.40) : Theme.border

                        FocusRing {
                            shown: chip.visualFocus
                            radius: Theme.chipRadius + 2
                        }
                    }
                }
            }
        }
    }
    PagerButton {
        id: forward

        anchors.verticalCenter: parent.verticalCenter
        iconName: "chevron_right"
        enabled: root.pager.canGoForward
        Accessible.name: root.pager.forwardName
        onClicked: root.pager.goForward()
    }
}
