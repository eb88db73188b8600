import QtQuick
import Velmora

// The chosen face, cropped to fill, with a "Face ready" mark and the
// "Change" and "Remove" actions over its lower edge. The picture is decoded
// at the size it is shown, never at the file's own.
Rectangle {
    id: root

    required property url imageUrl

    signal changeRequested
    signal removeRequested

    objectName: "facePreview"
    radius: 10
    color: "#000000"
    border.width: 1.5
    border.color: Theme.accent
    clip: true

    Image {
        id: preview

        objectName: "facePreviewImage"
        anchors.fill: parent
        anchors.margins: 1.5
        source: root.imageUrl
        sourceSize.width: Math.ceil(preview.width * Screen.devicePixelRatio)
        sourceSize.height: Math.ceil(preview.height * Screen.devicePixelRatio)
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        cache: false
        Accessible.role: Accessible.Graphic
        Accessible.name: "Face image preview"
    }

    Rectangle {
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 8
        implicitWidth: readyRow.implicitWidth + 12
        implicitHeight: 22
        radius: 11
        color: Theme.success

        Row {
            id: readyRow

            anchors.centerIn: parent
            spacing: 3

            AppIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "check"
                size: 13
                color: "#FFFFFF"
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Face ready"
                font.family: Theme.fontFamily
                font.pixelSize: Theme.labelSmall.pixelSize
                font.weight: Font.DemiBold
                color: "#FFFFFF"
                textFormat: Text.PlainText
            }
        }
    }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 1.5
        height: 44
        gradient: Gradient {
            GradientStop { position: 0.0; color: "transparent" }
            GradientStop { position: 1.0; color: Qt.rgba(0, 0, 0, 0.85) }
        }

        Row {
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 6
            spacing: 4

            FacePreviewAction {
                objectName: "changeFaceButton"
                text: "Change"
                iconName: "swap_horiz"
                tint: "#FFFFFF"
                onClicked: root.changeRequested()
            }
            FacePreviewAction {
                objectName: "removeFaceButton"
                text: "Remove"
                iconName: "delete"
                tint: Theme.danger
                onClicked: root.removeRequested()
            }
        }
    }
}
