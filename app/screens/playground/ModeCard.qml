import QtQuick
import QtQuick.Layouts
import Velmora

// One stream mode to choose: icon, name and description, with a check mark
// while it is the selected one. Read out as a radio button.
AppButtonBase {
    id: root

    required property RealtimeTabState tab
    // One entry of RealtimeTabState.modes: id, name, desc, icon.
    required property var mode
    readonly property bool selected: root.mode.id === root.tab.selectedModel

    objectName: "modeCard"
    padding: 10
    Accessible.role: Accessible.RadioButton
    Accessible.name: root.mode.name
    Accessible.description: root.mode.desc
    Accessible.checked: root.selected
    onClicked: root.tab.selectMode(root.mode.id)

    background: Rectangle {
        radius: 8
        color: root.selected ? Theme.tint(Theme.accent, 0.08) : Theme.surfaceRaised
        border.width: Theme.borderWidth
        border.color: root.selected ? Theme.accent : Theme.border

        Behavior on color { ColorAnimation { duration: Theme.fastAnimation } }
        Behavior on border.color { ColorAnimation { duration: Theme.fastAnimation } }

        FocusRing {
            shown: root.visualFocus
            radius: 10
        }
    }

    contentItem: RowLayout {
        spacing: 10

        Rectangle {
            implicitWidth: 32
            implicitHeight: 32
            radius: 6
            color: root.selected ? Theme.tint(Theme.accent, 0.15) : Theme.background

            Behavior on color { ColorAnimation { duration: Theme.fastAnimation } }

            AppIcon {
                anchors.centerIn: parent
                name: root.mode.icon
                size: 18
                color: root.selected ? Theme.accent : Theme.textMuted

                Behavior on color { ColorAnimation { duration: Theme.fastAnimation } }
            }
        }
        Column {
            Layout.fillWidth: true
            spacing: 2

            Text {
                width: parent.width
                text: root.mode.name
                font: Theme.labelLarge
                color: root.selected ? Theme.accent : Theme.textPrimary
                elide: Text.ElideRight
                textFormat: Text.PlainText

                Behavior on color { ColorAnimation { duration: Theme.fastAnimation } }
            }
            Text {
                width: parent.width
                text: root.mode.desc
                font: Theme.bodySmall
                color: Theme.textMuted
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
            }
        }
        Rectangle {
            implicitWidth: 18
            implicitHeight: 18
            radius: 9
            color: Theme.accent
            opacity: root.selected ? 1 : 0

            Behavior on opacity { NumberAnimation { duration: Theme.fastAnimation } }

            AppIcon {
                anchors.centerIn: parent
                name: "check"
                size: 13
                color: Theme.textOnAccent
            }
        }
    }
}
