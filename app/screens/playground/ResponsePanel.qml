import QtQuick
import QtQuick.Layouts
import Velmora

// The playground's right-hand panel: its header shows the chosen face, its
// body the way to a first stream.
Rectangle {
    id: root

    required property RealtimeTabState tab

    objectName: "responsePanel"
    color: Theme.background

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        PanelHeader {
            Layout.fillWidth: true
            iconName: "terminal"
            title: "Response"

            Row {
                objectName: "faceThumbnailRow"
                visible: root.tab.hasFaceImage
                spacing: 6

                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Face: "
                    font: Theme.bodySmall
                    color: Theme.textMuted
                    textFormat: Text.PlainText
                }
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 24
                    height: 24
                    radius: 4
                    color: Theme.surfaceRaised
                    clip: true

                    Image {
                        objectName: "faceThumbnail"
                        anchors.fill: parent
                        source: root.tab.hasFaceImage ? root.tab.faceImageUrl : ""
                        sourceSize.width: Math.ceil(24 * Screen.devicePixelRatio)
                        sourceSize.height: Math.ceil(24 * Screen.devicePixelRatio)
                        fillMode: Image.PreserveAspectCrop
                        asynchronous: true
                        cache: false
                    }
                }
                AppIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "check_circle"
                    size: 16
                    color: Theme.success
                }
            }
        }

        // Until a stream runs: what to do, step by step.
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ColumnLayout {
                objectName: "emptyState"
                anchors.centerIn: parent
                width: Math.min(420, parent.width - 48)
                spacing: 0

                Rectangle {
                    Layout.alignment: Qt.AlignHCenter
                    implicitWidth: 72
                    implicitHeight: 72
                    radius: 36
                    color: Theme.accentTint

                    AppIcon {
                        anchors.centerIn: parent
                        name: "podcasts"
                        size: 34
                        color: Theme.accent
                    }
                }
                Text {
                    Layout.fillWidth: true
                    Layout.topMargin: 18
                    text: "Ready to stream"
                    font: Theme.headlineMedium
                    color: Theme.textPrimary
                    horizontalAlignment: Text.AlignHCenter
                    textFormat: Text.PlainText
                }
                Text {
                    Layout.fillWidth: true
                    Layout.topMargin: 6
                    text: "Upload a face image and launch the stream to see your response"
                    font: Theme.bodyMedium
                    color: Theme.textSecondary
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    textFormat: Text.PlainText
                }
                Steps {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 24
                }
            }
        }
    }
}
