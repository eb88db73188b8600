import QtQuick
import QtQuick.Layouts
import Velmora

// One entry of the sidebar menu: icon, label and, when active, a dot; the
// highlight fades over 150 ms.
AppButtonBase {
    id: root

    required property string iconName
    required property string label
    required property string route
    property bool active: false
    readonly property color tone: root.active ? Theme.accent : root.hovered ? Theme.textPrimary : Theme.textSecondary

    text: root.label
    leftPadding: 12
    rightPadding: 12
    topPadding: 10
    bottomPadding: 10
    Accessible.description: root.active ? "Current page" : ""

    contentItem: RowLayout {
        spacing: 12

        AppIcon {
            name: root.iconName
            color: root.tone

            Behavior on color { ColorAnimation { duration: Theme.fastAnimation } }
        }
        Text {
            Layout.fillWidth: true
            text: root.label
            font.family: Theme.fontFamily
            font.pixelSize: Theme.titleMedium.pixelSize
            font.weight: root.active ? Font.DemiBold : Font.Normal
            color: root.tone
            elide: Text.ElideRight
            textFormat: Text.PlainText

            Behavior on color { ColorAnimation { duration: Theme.fastAnimation } }
        }
        Rectangle {
            implicitWidth: 6
            implicitHeight: 6
            radius: 3
            color: Theme.accent
            opacity: root.active ? 1 : 0

            Behavior on opacity { NumberAnimation { duration: Theme.fastAnimation } }
        }
    }

    background: Rectangle {
        radius: 8
        color: root.active ? Theme.accentTint : (root.hovered ? Theme.tint(Theme.textPrimary, 0.04) : "transparent")
        border.width: Theme.borderWidth
        border.color: root.active ? Theme.tint(Theme.accent, 0.2) : "transparent"

        Behavior on color { ColorAnimation { duration: Theme.fastAnimation } }
        Behavior on border.color { ColorAnimation { duration: Theme.fastAnimation } }

        FocusRing {
            shown: root.visualFocus
            radius: 10
        }
    }
}
