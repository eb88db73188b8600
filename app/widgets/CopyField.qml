pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Velmora

// A value in a monospaced line with a "Copy" chip. A tap copies the whole
// value and shows "Copied" for two seconds (CopyFeedback keeps the state).
// `label` names the value for a screen reader ("API key: vk_..."), and its
// chip ("Copy API key"), so that fields side by side are told apart.
Rectangle {
    id: root

    required property string value
    property string label
    readonly property bool copied: feedback.copied

    implicitWidth: 360
    implicitHeight: 44
    radius: 10
    color: Theme.surfaceRaised
    border.width: Theme.borderWidth
    border.color: Theme.border

    CopyFeedback {
        id: feedback
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 6
        spacing: 10

        Text {
            objectName: "copyValue"
            Layout.fillWidth: true
            Accessible.role: Accessible.StaticText
            Accessible.name: root.label !== "" ? root.label + ": " + root.value : root.value
            text: root.value
            font: Theme.mono
            color: Theme.textSecondary
            elide: Text.ElideRight
            maximumLineCount: 1
            textFormat: Text.PlainText
        }

        AppButtonBase {
            id: chip

            objectName: "copyChip"
            leftPadding: 10
            rightPadding: 10
            topPadding: 5
            bottomPadding: 5
            Accessible.name: (root.copied ? "Copied" : "Copy") + (root.label !== "" ? " " + root.label : "")
            onClicked: feedback.copy(root.value)

            contentItem: RowLayout {
                spacing: 5

                AppIcon {
                    name: root.copied ? "check" : "content_copy"
                    size: 14
                    color: root.copied ? Theme.success : Theme.accent
                }
                Text {
                    objectName: "chipLabel"
                    text: root.copied ? "Copied" : "Copy"
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.labelMedium.pixelSize
                    font.weight: Font.DemiBold
                    color: root.copied ? Theme.success : Theme.accent
                    textFormat: Text.PlainText
                }
            }

            background: Rectangle {
                radius: 6
                color: root.copied ? Theme.tint(Theme.success, 0.12) : chip.hovered ? Theme.tint(Theme.accent, 0.22) : Theme.accentTint

                FocusRing {
                    shown: chip.visualFocus
                    radius: 8
                }
            }
        }
    }
}
