import QtQuick
import QtQuick.Window
import Velmora

// The camera picker in a real window, as the proof dialog opens it.
Window {
    id: root

    property alias picker: picker
    property url lastPicked
    property int pickedCount: 0
    property int cancelledCount: 0

    width: 1000
    height: 760
    visible: true
    color: "#0B0E11"

    CameraCapturePicker {
        id: picker

        onPicked: fileUrl => {
            root.lastPicked = fileUrl;
            root.pickedCount += 1;
        }
        onCancelled: root.cancelledCount += 1
    }
}
