pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Velmora

// The raised gold button. It runs its action (a Controls Action); without one,
// or while the action is disabled, the button is disabled:
//   PrimaryButton { label: "Top Up"; action: Action { onTriggered: shell.openBilling() } }
// While busy it is disabled and shows a small spinner instead of its label
// (with busyShowsLabel, in place of its icon, beside the label).
// Its content is centred and only as wide as needed; stretch the button
// (Layout.fillWidth) for a full-width one.
Button {
    id: root

    required property string label
    property string iconName
    property bool busy: false
    property bool busyShowsLabel: false
    readonly property bool spinnerInRow: root.busy && root.busyShowsLabel

    enabled: root.action !== null && root.action.enabled && !root.busy
    text: root.label
    hoverEnabled: true
    font: Theme.raisedButton
    leftPadding: Theme.buttonPaddingX
    rightPadding: Theme.buttonPaddingX
    topPadding: Theme.buttonPaddingY
    bottomPadding: Theme.buttonPaddingY
    Keys.onReturnPressed: root.action.trigger(root)
    Keys.onEnterPressed: root.action.trigger(root)

    contentItem: Item {
        id: content

        readonly property real iconSpace: root.spinnerInRow ? rowSpinner.width + 8 : root.iconName !== "" ? glyph.width + 8 : 0

        implicitWidth: content.iconSpace + caption.implicitWidth
        implicitHeight: Math.max(caption.implicitHeight, spinner.implicitHeight)

        Row {
            anchors.centerIn: parent
            spacing: 8
            visible: !root.busy || root.busyShowsLabel

            AppSpinner {
                id: rowSpinner

                anchors.verticalCenter: parent.verticalCenter
                visible: root.spinnerInRow
                size: 16
                color: Theme.textOnAccent
            }
            AppIcon {
                id: glyph

                anchors.verticalCenter: parent.verticalCenter
                visible: root.iconName !== "" && !root.spinnerInRow
                name: root.iconName
                size: 16
                color: Theme.textOnAccent
            }
            Text {
                id: caption

                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(caption.implicitWidth, Math.max(0, content.width - content.iconSpace))
                text: root.text
                font: root.font
                color: Theme.textOnAccent
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
        }

        AppSpinner {
            id: spinner

            anchors.centerIn: parent
            visible: root.busy && !root.busyShowsLabel
            size: 18
            color: Theme.textOnAccent
        }
    }

    background: Rectangle {
        radius: Theme.buttonRadius
        color: root.down ? Theme.accentDark : root.hovered && root.enabled ? Theme.accentLight : Theme.accent
        opacity: root.enabled || root.busy ? 1.0 : 0.45

        FocusRing {
            shown: root.visualFocus
            radius: Theme.buttonRadius + 2
        }
    }
}
