pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Velmora

// A card: surface, 1-wide border outline, corner radius 12. Children go
// inside the padding: AppCard { ColumnLayout { ... } }.
Pane {
    id: root

    property color fill: Theme.surface
    property color outline: Theme.border
    property int radius: Theme.cardRadius

    padding: 16

    background: Rectangle {
        color: root.fill
        radius: root.radius
        border.width: Theme.borderWidth
        border.color: root.outline
    }
}
