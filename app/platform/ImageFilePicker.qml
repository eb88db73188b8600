pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Dialogs

// The platform's file-open dialog for one image (JPEG, PNG or WEBP). The
// picked file is read and checked in C++ (ImageFile) by whoever handles
// picked().
Item {
    id: root

    property string title: "Choose an image"

    signal picked(url fileUrl)
    signal cancelled

    function open() { dialog.open(); }

    FileDialog {
        id: dialog

        title: root.title
        fileMode: FileDialog.OpenFile
        nameFilters: ["Images (*.jpg *.jpeg *.png *.webp)"]
        onAccepted: root.picked(dialog.selectedFile)
        onRejected: root.cancelled()
    }
}
