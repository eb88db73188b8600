pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Velmora

// A figure on a card: the icon on a small tile of its colour, the value
// (large), the label and an optional caption. The content shrinks to the
// card's width rather than overflow (texts are cut with an ellipsis past
// that). It fades and slides in when first shown.
Item {
    id: root

    required property string label
    required property string value
    required property string iconName
    required property color color
    property string caption

    readonly property real padding: 16
    readonly property real availableWidth: Math.max(0, root.width - 2 * root.padding)
    // Shrink to fit, down to 70 %; narrower than that the texts are cut.
    readonly property real contentScale: Math.max(0.7, Math.min(1, root.availableWidth / Math.max(1, content.implicitWidth)))

    implicitWidth: content.implicitWidth + 2 * root.padding
    implicitHeight: content.implicitHeight * root.contentScale + 2 * root.padding
    opacity: 0

    Component.onCompleted: entrance.start()

    transform: Translate {
        id: slide

        y: 12
    }

    ParallelAnimation {
        id: entrance

        NumberAnimation { target: root; property: "opacity"; to: 1; duration: Theme.entranceAnimation; easing.type: Easing.OutCubic }
        NumberAnimation { target: slide; property: "y"; to: 0; duration: Theme.entranceAnimation; easing.type: Easing.OutCubic }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.surface
        radius: Theme.cardRadius
        border.width: Theme.borderWidth
        border.color: Theme.border
    }

    ColumnLayout {
        id: content

        objectName: "content"

        x: root.padding
        y: root.padding
        width: root.availableWidth / root.contentScale
        scale: root.contentScale
        transformOrigin: Item.TopLeft
        spacing: 0

        Rectangle {
            implicitWidth: 30
            implicitHeight: 30
            radius: 8
            color: Theme.tint(root.color, 0.12)

            AppIcon {
                anchors.centerIn: parent
                name: root.iconName
                size: 16
                color: root.color
            }
        }
        Text {
            id: valueText

            objectName: "value"

            Layout.fillWidth: true
            Layout.topMargin: 12
            text: root.value
            font.family: Theme.fontFamily
            font.pixelSize: Theme.displaySmall.pixelSize
            font.weight: Font.Bold
            font.letterSpacing: -0.5
            color: Theme.textPrimary
            elide: Text.ElideRight
            maximumLineCount: 1
            textFormat: Text.PlainText
        }
        Text {
            id: labelText

            Layout.fillWidth: true
            Layout.topMargin: 2
            text: root.label
            font: Theme.bodySmall
            color: Theme.textSecondary
            elide: Text.ElideRight
            maximumLineCount: 1
            textFormat: Text.PlainText
        }
        Text {
            id: captionText

            objectName: "caption"
            Layout.fillWidth: true
            Layout.topMargin: 4
            visible: root.caption !== ""
            text: root.caption
            font.family: Theme.fontFamily
            font.pixelSize: Theme.badge.pixelSize
            color: Theme.textMuted
            elide: Text.ElideRight
            maximumLineCount: 1
            textFormat: Text.PlainText
        }
    }
}
