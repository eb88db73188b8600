pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Velmora

// One activity row: the kind's icon on its tint, the label with the model
// under it, and the time used in a pill.
Item {
    id: root

    required property var modelData

    implicitHeight: 54
    Accessible.role: Accessible.ListItem
    Accessible.name: root.modelData.label + ", " + root.modelData.time
                     + (root.modelData.model !== "" ? ", " + root.modelData.model : "")

    RowLayout {
        anchors.fill: parent
        spacing: 12

        Rectangle {
            implicitWidth: 36
            implicitHeight: 36
            radius: 8
            color: Theme.tint(root.modelData.tone, 0.12)

            AppIcon {
                anchors.centerIn: parent
                name: root.modelData.iconName
                size: 18
                color: root.modelData.tone
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            Text {
                Layout.fillWidth: true
                text: root.modelData.label
                font: Theme.titleMedium
                color: Theme.textPrimary
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
            Text {
                Layout.fillWidth: true
                visible: root.modelData.model !== ""
                text: root.modelData.model
                font: Theme.labelSmall
                color: Theme.textMuted
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
        }
        Rectangle {
            implicitWidth: pill.implicitWidth + 20
            implicitHeight: 26
            radius: 13
            color: Theme.surfaceRaised
            border.width: Theme.borderWidth
            border.color: Theme.border

            RowLayout {
                id: pill

                anchors.centerIn: parent
                spacing: 4

                AppIcon {
                    name: "timer"
                    size: 14
                    color: Theme.accent
                }
                Text {
                    text: root.modelData.time
                    font: Theme.labelLarge
                    color: Theme.textPrimary
                    textFormat: Text.PlainText
                }
            }
        }
    }
}
