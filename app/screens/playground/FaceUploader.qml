import QtQuick
import QtQuick.Shapes
import Velmora

// The face image of the stream: a drop zone that opens the file picker while
// there is none, the FacePreview with "Change" and "Remove" once there is
// one. A file dragged onto the zone (or onto the picture, to change it) is
// taken as a picked one.
Item {
    id: root

    required property RealtimeTabState tab

    implicitHeight: 160

    ImageFilePicker {
        id: picker

        title: "Choose a face image"
        onPicked: (fileUrl) => root.tab.pickFaceImage(fileUrl)
    }

    ImageDropArea {
        id: drop

        objectName: "faceDropArea"
        anchors.fill: parent
        onFilesDropped: (urls) => root.tab.dropFaceImage(urls)
    }

    AppButtonBase {
        id: dropZone

        objectName: "faceDropZone"
        anchors.fill: parent
        visible: !root.tab.hasFaceImage
        text: "Upload face image"
        Accessible.description: "JPG, PNG, WEBP; or drop a file here"
        onClicked: picker.open()

        background: Item {
            Rectangle {
                anchors.fill: parent
                radius: 10
                color: drop.hovering ? Theme.tint(Theme.accent, 0.10)
                     : dropZone.hovered ? Theme.tint(Theme.accent, 0.04) : Theme.surfaceRaised
            }
            // A dashed outline with rounded corners.
            Shape {
                anchors.fill: parent
                antialiasing: true

                ShapePath {
                    strokeColor: dropZone.hovered || drop.hovering ? Theme.accent : Theme.border
                    strokeWidth: 1.5
                    strokeStyle: ShapePath.DashLine
                    dashPattern: [4, 3]
                    fillColor: "transparent"
                    startX: 10
                    startY: 0.75

                    PathLine { x: dropZone.width - 10; y: 0.75 }
                    PathArc { x: dropZone.width - 0.75; y: 10; radiusX: 9.25; radiusY: 9.25 }
                    PathLine { x: dropZone.width - 0.75; y: dropZone.height - 10 }
                    PathArc { x: dropZone.width - 10; y: dropZone.height - 0.75; radiusX: 9.25; radiusY: 9.25 }
                    PathLine { x: 10; y: dropZone.height - 0.75 }
                    PathArc { x: 0.75; y: dropZone.height - 10; radiusX: 9.25; radiusY: 9.25 }
                    PathLine { x: 0.75; y: 10 }
                    PathArc { x: 10; y: 0.75; radiusX: 9.25; radiusY: 9.25 }
                }
            }
            FocusRing {
                shown: dropZone.visualFocus
                radius: 12
            }
        }

        contentItem: Item {
            Column {
                anchors.centerIn: parent
                spacing: 6

                Rectangle {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 44
                    height: 44
                    radius: 22
                    color: Theme.accentTint

                    AppIcon {
                        anchors.centerIn: parent
                        name: "face"
                        size: 24
                        color: Theme.accent
                    }
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: drop.hovering ? "Drop to use this image" : "Upload face image"
                    font: Theme.labelLarge
                    color: Theme.textPrimary
                    textFormat: Text.PlainText
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "JPG, PNG, WEBP"
                    font: Theme.labelSmall
                    color: Theme.textMuted
                    textFormat: Text.PlainText
                }
                Rectangle {
                    anchors.horizontalCenter: parent.horizontalCenter
                    implicitWidth: browseText.implicitWidth + 16
                    implicitHeight: browseText.implicitHeight + 6
                    radius: 4
                    color: Theme.accentTint
                    border.width: Theme.borderWidth
                    border.color: Theme.tint(Theme.accent, 0.4)

                    Text {
                        id: browseText

                        anchors.centerIn: parent
                        text: "Browse files"
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.labelSmall.pixelSize
                        font.weight: Font.DemiBold
                        color: Theme.accent
                        textFormat: Text.PlainText
                    }
                }
            }
        }
    }

    FacePreview {
        anchors.fill: parent
        visible: root.tab.hasFaceImage
        imageUrl: root.tab.hasFaceImage ? root.tab.faceImageUrl : ""
        onChangeRequested: picker.open()
        onRemoveRequested: root.tab.removeFaceImage()
    }
}
