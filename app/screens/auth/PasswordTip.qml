import QtQuick
import Velmora

// A line of the password tips: a check mark and the tip, muted until the new
// password meets it, then ticked in the success colour.
Item {
    id: root

    required property string text
    property bool met: false

    implicitWidth: tipText.x + tipText.implicitWidth
    implicitHeight: Math.max(16, tipText.implicitHeight)
    Accessible.role: Accessible.StaticText
    Accessible.name: root.text + (root.met ? ": done" : ": not yet")

    AppIcon {
        anchors.verticalCenter: parent.verticalCenter
        name: root.met ? "check_circle" : "check"
        size: 14
        color: root.met ? Theme.success : Theme.textMuted
    }
    Text {
        id: tipText

        x: 22
        width: root.width - tipText.x
        anchors.verticalCenter: parent.verticalCenter
        text: root.text
        font: Theme.bodySmall
        color: root.met ? Theme.textSecondary : Theme.textMuted
        wrapMode: Text.WordWrap
        textFormat: Text.PlainText
    }
}
