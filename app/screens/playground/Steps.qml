pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Velmora

// The numbered steps from a face image to a live stream, on a card.
Rectangle {
    id: root

    objectName: "stepsCard"
    implicitWidth: 360
    implicitHeight: column.implicitHeight + 32
    radius: Theme.cardRadius
    color: Theme.surface
    border.width: Theme.borderWidth
    border.color: Theme.border

    ColumnLayout {
        id: column

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 12

        Repeater {
            model: [
                "Upload a face image in the panel on the left",
                "Press Launch live stream to open the stream screen",
                "Press START — the Decart SDK will apply your face live",
                "Your face is swapped on every frame in real time"
            ]

            delegate: RowLayout {
                id: step

                required property int index
                required property string modelData

                Layout.fillWidth: true
                spacing: 10

                Rectangle {
                    Layout.alignment: Qt.AlignTop
                    implicitWidth: 20
                    implicitHeight: 20
                    radius: 10
                    color: Theme.accent

                    Text {
                        anchors.centerIn: parent
                        text: step.index + 1
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.labelSmall.pixelSize
                        font.weight: Font.Bold
                        color: Theme.textOnAccent
                        textFormat: Text.PlainText
                    }
                }
                Text {
                    Layout.fillWidth: true
                    text: step.modelData
                    font: Theme.bodyMedium
                    color: Theme.textSecondary
                    wrapMode: Text.WordWrap
                    textFormat: Text.PlainText
                }
            }
        }
    }
}
