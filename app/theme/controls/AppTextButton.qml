pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Velmora

// A text button: accent text (14, weight 600) with an optional leading icon,
// e.g. AppTextButton { text: "Back to Sign In"; iconName: "arrow_back" }.
Button {
    id: root

    property string iconName
    property color foreground: Theme.accent

    readonly property color shownColor: root.enabled ? root.foreground : Theme.textMuted

    flat: true
    hoverEnabled: true
    font: Theme.textButton
    leftPadding: 12
    rightPadding: 12
    topPadding: 8
    bottomPadding: 8
    Keys.onReturnPressed: root.clicked()
    Keys.onEnterPressed: root.clicked()

    contentItem: Item {
        id: content

        readonly property real iconSpace: root.iconName !== "" ? glyph.width + 6 : 0

        implicitWidth: content.iconSpace + caption.implicitWidth
        implicitHeight: caption.implicitHeight

        Row {
            anchors.centerIn: parent
            spacing: 6

            AppIcon {
                id: glyph

                anchors.verticalCenter: parent.verticalCenter
                visible: root.iconName !== ""
                name: root.iconName
                size: 18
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
        implicitHeight: 36
        radius: Theme.buttonRadius
        color: root.down ? Theme.tint(root.foreground, 0.16) : root.hovered ? Theme.tint(root.foreground, 0.08) : "transparent"

        FocusRing {
            shown: root.visualFocus
            radius: Theme.buttonRadius + 2
        }
    }
}
