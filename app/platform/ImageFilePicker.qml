pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Dialogs
import QtQuick.Templates as T
import Velmora

// The platform's file-open dialog for one image (JPEG, PNG or WEBP). The
// picked file is read and checked in C++ (ImageFile) by whoever handles
// picked(). It opens in the Pictures folder the first time, then in the
// folder of the file last picked (PickerFolder).
Item {
    id: root

    property string title: "Choose an image"

    signal picked(url fileUrl)
    signal cancelled

    function open() {
        dialog.currentFolder = PickerFolder.startFolder
        dialog.open()
    }

    FileDialog {
        id: dialog

        objectName: "fileDialog"
        title: root.title
        // The window the picker is in, also when it was placed there after
        // being made (the dialog looks for its window only once).
        parentWindow: root.Window.window
        fileMode: FileDialog.OpenFile
        nameFilters: ["Images (*.jpg *.jpeg *.png *.webp)"]
        onAccepted: {
            PickerFolder.remember(dialog.selectedFile)
            root.picked(dialog.selectedFile)
        }
        onRejected: root.cancelled()
        // (qmllint 6.4 takes Qt.callLater for a property, not a method.)
        onVisibleChanged: if (visible) Qt.callLater(root.fixPathBar) // qmllint disable type
    }

    // Where the platform has no file dialog of its own, Qt Quick draws one
    // whose path bar (Basic style) has a fixed white background: with a dark
    // palette its folder names are light on white and cannot be read. Give it
    // the palette's field colour. Found by what it has (an up button and a
    // path field), as the dialog does not expose it; not found, nothing changes.
    function fixPathBar() {
        const overlay = T.Overlay.overlay;
        const bar = overlay ? findPathBar(overlay, 0) : null;
        if (bar && bar.background)
            bar.background.color = bar.palette.base;
    }

    function findPathBar(item, depth) {
        if (item.upButton !== undefined && item.textField !== undefined)
            return item;
        if (depth > 8)
            return null;
        for (let i = 0; i < item.children.length; ++i) {
            const found = findPathBar(item.children[i], depth + 1);
            if (found)
                return found;
        }
        return null;
    }
}
