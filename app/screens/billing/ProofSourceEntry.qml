pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Velmora

// One entry of the proof's source sheet: an icon tile, a title and a
// subtitle (read out as its description).
AppButtonBase {
    id: entry

    property string iconName
    property string subtitle

    Layout.fillWidth: true
    leftPadding: 20
    rightPadding: 20
    topPadding: 12
    bottomPadding: 12
    Accessible.description: entry.subtitle

    background: Rectangle {
        color: entry.down ? Theme.border : entry.hovered || entry.visualFocus ? Theme.surfaceRaised : "transparent"
    }

    contentItem: RowLayout {
        spacing: 16
        opacity: entry.enabled ? 1 : 0.45

        Rectangle {
            implicitWidth: 44
            implicitHeight: 44
            radius: 12
            color: Theme.accentTint

            AppIcon {
                anchors.centerIn: parent
                name: entry.iconName
                size: 22
                color: Theme.accent
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            Text {
                Layout.fillWidth: true
                text: entry.text
                font: Theme.titleMedium
                color: Theme.textPrimary
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
            Text {
                Layout.fillWidth: true
                text: entry.subtitle
                font: Theme.bodySmall
                color: Theme.textMuted
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
        }
    }
}
