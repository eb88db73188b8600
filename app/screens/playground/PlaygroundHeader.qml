import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Velmora

// The strip over the playground: its title and its tab bar, whose one tab,
// "Realtime stream", says what is missing before a stream can start.
Rectangle {
    id: root

    required property RealtimeTabState tab

    implicitHeight: 56
    color: Theme.surface

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: Theme.dividerThickness
        color: Theme.border
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        spacing: 16

        Column {
            Layout.alignment: Qt.AlignVCenter
            spacing: 1

            Text {
                objectName: "playgroundTitle"
                text: "API Playground"
                font: Theme.headlineSmall
                color: Theme.textPrimary
                textFormat: Text.PlainText
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Text {
                text: "Test endpoints and see live results"
                font: Theme.bodySmall
                color: Theme.textMuted
                textFormat: Text.PlainText
            }
        }
        Item {
            Layout.fillWidth: true
        }
        TabBar {
            Layout.alignment: Qt.AlignVCenter
            spacing: 0
            background: Item {}

            TabButton {
                id: realtime

                objectName: "realtimeTabButton"
                text: "Realtime stream"
                width: implicitWidth
                padding: 0
                leftPadding: 14
                rightPadding: 14
                topPadding: 7
                bottomPadding: 7
                Accessible.name: "Realtime stream"
                Accessible.description: root.tab.missing

                contentItem: Row {
                    spacing: 6

                    AppIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "bolt"
                        size: 16
                        color: realtime.checked ? Theme.textOnAccent : Theme.textSecondary
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: realtime.text
                        font: Theme.labelLarge
                        color: realtime.checked ? Theme.textOnAccent : Theme.textSecondary
                        textFormat: Text.PlainText
                    }
                }
                AppToolTip {
                    objectName: "missingTip"
                    visible: realtime.hovered && root.tab.missing !== ""
                    text: root.tab.missing
                }

                background: Rectangle {
                    radius: height / 2
                    color: realtime.checked ? Theme.accent : "transparent"

                    FocusRing {
                        shown: realtime.visualFocus
                        radius: height / 2 + 2
                    }
                }
            }
        }
    }
}
