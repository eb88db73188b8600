pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Velmora

// A photo from the user's camera: a modal box with the live picture, "Capture"
// and "Cancel". The picture comes from CameraCaptureView.qml, loaded only while
// the box is open; closing the box releases the camera. The photo arrives as
// picked(fileUrl), a JPEG in a private temporary file. With no camera the box
// says so, and cameraMissing stays true for this run until a camera is found.
AppDialog {
    id: root

    readonly property bool cameraMissing: capture.cameraMissing
    readonly property CameraCapture capture: CameraCapture {
        onPicked: fileUrl => {
            root.taken = true;
            root.close();
            root.picked(fileUrl);
        }
    }
    property bool taken: false

    signal picked(url fileUrl)
    signal cancelled

    objectName: "cameraCapturePicker"
    title: "Take a Photo"
    maxWidth: 720
    sideMargin: 24
    backdropOpacity: 0.7
    padding: 0
    // The web view exists only while the box is open.
    onAboutToShow: {
        root.taken = false;
        viewLoader.setSource(Qt.resolvedUrl("CameraCaptureView.qml"), { capture: root.capture });
    }
    onClosed: {
        viewLoader.source = "";
        if (!root.taken)
            root.cancelled();
    }

    // The one child sizes the box (implicit height) and fills it.
    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 12
            Layout.topMargin: 14
            Layout.bottomMargin: 14
            spacing: 12

            AppIcon {
                name: "photo_camera"
                color: Theme.accent
            }
            Text {
                Layout.fillWidth: true
                text: root.title
                font: Theme.headlineSmall
                color: Theme.textPrimary
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
            AppIconButton {
                objectName: "cameraCloseButton"
                iconName: "close"
                toolTip: "Close"
                onClicked: root.close()
            }
        }

        // The picture, 4:3, black while the camera starts.
        Rectangle {
            id: stage

            Layout.fillWidth: true
            Layout.preferredHeight: stage.width * 3 / 4
            Layout.maximumHeight: root.parent ? root.parent.height - 220 : 480
            color: "black"

            Loader {
                id: viewLoader

                objectName: "cameraViewLoader"
                anchors.fill: parent
            }

            Column {
                anchors.centerIn: parent
                width: parent.width - 48
                spacing: 12
                visible: !root.capture.live

                AppSpinner {
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: root.capture.status === CameraCapture.Starting || root.capture.status === CameraCapture.Saving
                    size: 28
                }
                AppIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: root.capture.status === CameraCapture.NoCamera || root.capture.status === CameraCapture.Denied
                        || root.capture.status === CameraCapture.Failed
                    name: root.capture.status === CameraCapture.NoCamera ? "videocam_off" : "error_outline"
                    size: 36
                    color: Theme.textMuted
                }
                Text {
                    objectName: "cameraMessage"
                    width: parent.width
                    text: root.capture.message
                    font: Theme.bodyMedium
                    color: Theme.textSecondary
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 16
            spacing: 12

            Item { Layout.fillWidth: true }
            AppOutlinedButton {
                objectName: "cameraCancelButton"
                focus: true
                text: "Cancel"
                onClicked: root.close()
            }
            PrimaryButton {
                objectName: "cameraCaptureButton"
                label: "Capture"
                iconName: "photo_camera"
                Accessible.name: "Capture"
                action: Action {
                    enabled: root.capture.live && viewLoader.status === Loader.Ready
                    onTriggered: root.capture.takePhoto()
                }
            }
        }
    }
}
