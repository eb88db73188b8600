pragma ComponentBehavior: Bound

import QtQuick
import Velmora

// Takes image files dragged onto the item it fills. It accepts a drag that
// carries a file of this computer (`hovering` while one is over it) and hands
// the dropped addresses on; ImageDrop.fileFrom() and ImageFile::read() in
// C++ decide, as for a picked file, whether the drop can be used.
DropArea {
    id: root

    readonly property bool hovering: root.containsDrag

    signal filesDropped(var urls)

    keys: ["text/uri-list"]
    onEntered: (drag) => drag.accepted = ImageDrop.acceptable(drag.urls)
    onDropped: (drop) => {
        drop.accept(Qt.CopyAction)
        root.filesDropped(drop.urls)
    }
}
