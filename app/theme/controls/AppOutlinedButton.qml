pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Velmora

// An outlined button: accent text (14, weight 600) in a 1-wide accent
// outline, corner radius 8, with an optional leading icon.
Button {
    id: root

    property string iconName
    property color foreground: Theme.accent

    readonly property color shownColor: root.enabled ? root.foreground : Theme.textMuted

    hoverEnabled: true
    font: Theme.outlinedButton
    leftPadding: Theme.buttonPaddingX
    rightPadding: Theme.buttonPaddingX
    topPadding: Theme.buttonPaddingY
    bottomPadding: Theme.buttonPaddingY
    Keys.onReturnPressed: root.clicked()
    Keys.onEnterPressed: root.clicked()

    contentItem: Item {
        id: content

        readonly property real iconSpace: root.iconName !== "" ? glyph.width + 8 : 0

        implicitWidth: content.iconSpace + caption.implicitWidth
        implicitHeight: caption.implicitHeight

        Row {
            anchors.centerIn: parent
            spacing: 8

            AppIcon {
                id: glyph

                anchors.verticalCenter: parent.verticalCenter
                visible: root.iconName !== ""
                name: root.iconName
                size: 16
                color: root.shownColor
            }
            Text {
                id: caption

                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(caption.implicitWidth, Math.max(0, content.width - content.iconSpace))
                text: root.text
                font: root.font
                color: root.shownColor
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
        }
    }

    background: Rectangle {
        radius: Theme.buttonRadius
        color: root.down ? Theme.tint(root.foreground, 0.16) : root.hovered ? Theme.tint(root.foreground, 0.08) : "transparent"
        border.width: Theme.borderWidth
        border.color: root.shownColor

        FocusRing {
            shown: root.visualFocus
            radius: Theme.buttonRadius + 2
        }
    }
}
