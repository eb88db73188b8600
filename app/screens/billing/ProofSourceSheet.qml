pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Velmora

// Where the proof's image comes from: a sheet standing on the window's
// bottom edge with "Choose from Gallery" and "Take a Photo". It closes
// itself before it hands the choice on.
AppDialog {
    id: sheet

    // "Take a Photo" has nothing to take a photo with.
    property bool noCamera: false

    signal galleryChosen
    signal cameraChosen

    title: "Attach a receipt"
    anchors.centerIn: undefined
    x: sheet.parent ? (sheet.parent.width - sheet.width) / 2 : 0
    y: sheet.parent ? sheet.parent.height - sheet.height : 0
    maxWidth: 520
    sideMargin: 0
    backdropOpacity: 0.35
    padding: 0
    bottomPadding: 12

    background: Item {
        // Rounded at the top only: the sheet stands on the window's edge.
        Rectangle {
            anchors.fill: parent
            anchors.bottomMargin: -16
            radius: 16
            color: Theme.surface
            border.width: sheet.borderWidth
            border.color: sheet.borderColor
        }
    }

    ColumnLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 0

        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 10
            Layout.bottomMargin: 10
            implicitWidth: 36
            implicitHeight: 4
            radius: 2
            color: Theme.textMuted
            opacity: 0.6
        }

        ProofSourceEntry {
            objectName: "galleryEntry"
            focus: true
            text: "Choose from Gallery"
            subtitle: "Pick a saved screenshot"
            iconName: "photo_library"
            onClicked: {
                sheet.close();
                sheet.galleryChosen();
            }
        }
        ProofSourceEntry {
            objectName: "cameraEntry"
            enabled: !sheet.noCamera
            text: "Take a Photo"
            subtitle: sheet.noCamera ? "No camera found" : "Photograph your receipt"
            iconName: sheet.noCamera ? "no_photography" : "photo_camera"
            onClicked: {
                sheet.close();
                sheet.cameraChosen();
            }
        }
    }
}
