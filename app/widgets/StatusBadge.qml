pragma ComponentBehavior: Bound

import QtQuick
import Velmora

// A pill showing a status word upper-cased, coloured by StatusStyle:
// confirmed green, waiting/confirming gold, failed/expired red, else neutral.
Rectangle {
    id: root

    required property string status

    implicitWidth: label.implicitWidth + 20
    implicitHeight: label.implicitHeight + 8
    radius: 20
    color: StatusStyle.fillColor(root.status)

    Text {
        id: label

        anchors.centerIn: parent
        text: StatusStyle.label(root.status)
        font.family: Theme.fontFamily
        font.pixelSize: Theme.labelSmall.pixelSize
        font.weight: Font.Bold
        font.letterSpacing: 0.5
        color: StatusStyle.textColor(root.status)
        textFormat: Text.PlainText
    }
}
