import QtQuick
import Velmora

// The plan name (upper-cased by the state) in a small gold pill.
Rectangle {
    id: root

    property string plan

    implicitWidth: planText.implicitWidth + 12
    implicitHeight: planText.implicitHeight + 4
    radius: 4
    color: Theme.accentTint

    Text {
        id: planText

        anchors.centerIn: parent
        text: root.plan
        font: Theme.badge
        color: Theme.accent
        textFormat: Text.PlainText
    }
}
