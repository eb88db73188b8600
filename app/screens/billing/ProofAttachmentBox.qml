pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Velmora

// The proof dialog's attachment box: a prompt, or the picked image with its
// remove and change controls. Clicking it (or "Change") asks for a source
// through sourceRequested(); a file dragged from the desktop or a file
// manager is taken like a picked one. The outline turns red while the
// missing image is the form's error.
AppButtonBase {
    id: box

    required property PaymentProofDialogState controller

    // The box wants a new image: the dialog offers the sources.
    signal sourceRequested

    objectName: "attachBox"
    Layout.preferredHeight: box.controller.hasImage ? 190 : 130
    padding: 0
    Accessible.name: box.controller.hasImage ? "Change the attached image" : "Attach screenshot or receipt"
    Accessible.description: box.controller.hasImage ? "" : "Tap to attach screenshot / receipt, or drop an image file here"
    onClicked: box.sourceRequested()

    DropArea {
        id: drop

        objectName: "attachDropArea"
        anchors.fill: parent
        keys: ["text/uri-list"]
        onDropped: event => box.controller.dropFiles(event.urls)
    }

    Behavior on Layout.preferredHeight {
        NumberAnimation { duration: 200; easing.type: Easing.InOutQuad }
    }

    background: Rectangle {
        objectName: "attachOutline"
        radius: 12
        color: drop.containsDrag ? Theme.tint(Theme.accent, 0.14)
             : box.hovered ? Theme.tint(Theme.accent, 0.06) : Theme.tint(Theme.accent, 0.03)
        border.width: 1.5
        border.color: drop.containsDrag ? Theme.accent
                    : box.controller.errorUnderBox ? Theme.danger : Theme.tint(Theme.accent, 0.35)

        FocusRing {
            shown: box.visualFocus
            radius: 14
        }
    }

    contentItem: Item {
        clip: true

        Column {
            objectName: "attachPrompt"
            anchors.centerIn: parent
            spacing: 6
            visible: !box.controller.hasImage

            AppIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "add_photo_alternate"
                size: 32
                color: Theme.accent
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Tap to attach screenshot / receipt"
                font: Theme.titleMedium
                color: Theme.textPrimary
                textFormat: Text.PlainText
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Gallery  ·  Camera"
                font: Theme.labelMedium
                color: Theme.textMuted
                textFormat: Text.PlainText
            }
        }

        // Decoded at the size it is shown at in the full-height box (never
        // the whole photo), only ever scaled down, centred.
        Image {
            id: preview

            readonly property size area: Qt.size(box.width - 12, 190 - 12)
            readonly property size shownSize: Qt.size(box.controller.imageWidth, box.controller.imageHeight)
            readonly property bool sizeKnown: preview.shownSize.width > 0 && preview.shownSize.height > 0
            // Which side meets the box first: that one alone sets the decoded size.
            readonly property bool heightBound: preview.sizeKnown
                && preview.area.height / preview.shownSize.height < preview.area.width / preview.shownSize.width
            readonly property real fit: preview.sizeKnown
                ? Math.min(1, preview.area.width / preview.shownSize.width, preview.area.height / preview.shownSize.height) : 1

            objectName: "proofPreview"
            anchors.centerIn: parent
            visible: box.controller.hasImage
            width: Math.min(parent.width - 12, preview.implicitWidth / Screen.devicePixelRatio)
            height: Math.min(parent.height - 12, preview.implicitHeight / Screen.devicePixelRatio)
            source: box.controller.imageUrl
            sourceSize.width: !preview.sizeKnown ? Math.round(preview.area.width * Screen.devicePixelRatio)
                : preview.heightBound ? 0 : Math.max(1, Math.round(preview.shownSize.width * preview.fit * Screen.devicePixelRatio))
            sourceSize.height: !preview.sizeKnown ? Math.round(preview.area.height * Screen.devicePixelRatio)
                : !preview.heightBound ? 0 : Math.max(1, Math.round(preview.shownSize.height * preview.fit * Screen.devicePixelRatio))
            fillMode: Image.PreserveAspectFit
            asynchronous: true
            autoTransform: true
            smooth: true
        }

        PreviewOverlayButton {
            objectName: "removeImageButton"
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 8
            visible: box.controller.hasImage
            text: "Remove image"
            onClicked: box.controller.removeImage()

            contentItem: AppIcon {
                name: "close"
                size: 16
                color: "white"
            }
        }

        PreviewOverlayButton {
            objectName: "changeImageChip"
            anchors.bottom: parent.bottom
            anchors.right: parent.right
            anchors.margins: 8
            visible: box.controller.hasImage
            leftPadding: 10
            rightPadding: 12
            text: "Change image"
            onClicked: box.sourceRequested()

            contentItem: Row {
                spacing: 6

                AppIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "edit"
                    size: 14
                    color: "white"
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Change"
                    font: Theme.labelMedium
                    color: "white"
                    textFormat: Text.PlainText
                }
            }
        }
    }
}
