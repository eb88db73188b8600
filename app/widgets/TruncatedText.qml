pragma ComponentBehavior: Bound

import QtQuick
import Velmora

// One line of plain text cut with an ellipsis when it does not fit; hovering
// a cut text shows it whole in a tooltip, and a screen reader always reads it
// whole. For names and addresses from the service or the user.
Text {
    id: root

    elide: Text.ElideRight
    maximumLineCount: 1
    textFormat: Text.PlainText
    Accessible.role: Accessible.StaticText
    Accessible.name: root.text

    HoverHandler {
        id: hover
    }

    AppToolTip {
        objectName: "fullText"
        visible: hover.hovered && root.truncated
        text: root.text
    }
}
