pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Velmora

// The raised gold button. Its action is a callable; without one the button is
// disabled: PrimaryButton { label: "Top Up"; action: () => shell.openBilling() }.
// While busy it is disabled and shows a small spinner instead of its label.
// Its content is centred and only as wide as needed; stretch the button
// (Layout.fillWidth) for a full-width one.
Button {
    id: root

    required property string label
    property var action: null
    property string iconName
    property bool busy: false

    readonly property bool hasAction: typeof root.action === "function"

    enabled: root.hasAction && !root.busy
    text: root.label
    hoverEnabled: true
    font: Theme.raisedButton
    leftPadding: Theme.buttonPaddingX
    rightPadding: Theme.buttonPaddingX
    topPadding: Theme.buttonPaddingY
    bottomPadding: Theme.buttonPaddingY
    onClicked: root.action()
    Keys.onReturnPressed: root.click()
    Keys.onEnterPressed: root.click()

    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: Math.max(row.implicitHeight, spinner.implicitHeight)

        RowLayout {
            id: row

            anchors.centerIn: parent
            width: Math.min(row.implicitWidth, parent.width)
            spacing: 8
            visible: !root.busy

            AppIcon {
                visible: root.iconName !== ""
                name: root.iconName
                size: 16
                color: Theme.onAccent
            }
            Text {
                Layout.fillWidth: true
                Layout.maximumWidth: implicitWidth
                text: root.label
                font: root.font
                color: Theme.onAccent
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
        }

        AppSpinner {
            id: spinner

            anchors.centerIn: parent
            visible: root.busy
            size: 18
            color: Theme.onAccent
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
