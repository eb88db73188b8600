import QtQuick
import Velmora

// "LIVE" in a green-edged tag, with a dot that breathes: opacity 1.0 to 0.35
// and back, 1400 ms each way.
Rectangle {
    id: root

    implicitWidth: row.implicitWidth + 14
    implicitHeight: 20
    radius: 4
    color: Theme.tint(Theme.success, 0.08)
    border.width: Theme.borderWidth
    border.color: Theme.tint(Theme.success, 0.5)
    Accessible.role: Accessible.StaticText
    Accessible.name: "Live"

    Row {
        id: row

        anchors.centerIn: parent
        spacing: 5

        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            implicitWidth: 5
            implicitHeight: 5
            radius: 2.5
            color: Theme.success

            SequentialAnimation on opacity {
                loops: Animation.Infinite

                NumberAnimation { from: 1.0; to: 0.35; duration: 1400; easing.type: Easing.InOutQuad }
                NumberAnimation { from: 0.35; to: 1.0; duration: 1400; easing.type: Easing.InOutQuad }
            }
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "LIVE"
            font: Theme.badge
            color: Theme.success
            textFormat: Text.PlainText
        }
    }
}
