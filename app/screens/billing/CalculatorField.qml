pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Velmora

// One input of the value calculator in its card: an icon, its name and the
// number typed or worked out. The card last typed in is tinted with its
// colour, and outlined in red while its value is refused.
Rectangle {
    id: card

    required property CreditCalculatorState calculator
    required property int field
    required property string label
    required property string iconName
    required property color tone
    required property string value
    property string hint
    property string prefix
    property string suffix
    readonly property font valueFont: Qt.font({ family: Theme.fontFamily, pixelSize: Theme.headlineLarge.pixelSize, weight: Font.Bold })
    readonly property bool active: card.calculator.lastEdited === card.field
    readonly property bool refused: card.active && card.calculator.invalid

    implicitHeight: cardColumn.implicitHeight + 28
    radius: 10
    color: card.active ? Theme.tint(card.tone, 0.07) : Theme.surfaceRaised
    border.width: card.active ? 1.5 : 1
    border.color: card.refused ? Theme.danger : card.active ? Theme.tint(card.tone, 0.60) : Theme.border

    Behavior on color { ColorAnimation { duration: 160 } }
    Behavior on border.color { ColorAnimation { duration: 160 } }

    TapHandler {
        onTapped: {
            card.calculator.activate(card.field)
            input.forceActiveFocus()
        }
    }

    ColumnLayout {
        id: cardColumn

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        spacing: 8

        RowLayout {
            spacing: 6

            AppIcon {
                name: card.iconName
                size: 16
                color: card.active ? card.tone : Theme.textMuted

                Behavior on color { ColorAnimation { duration: 160 } }
            }
            Text {
                text: card.label
                font: Theme.labelMedium
                color: card.active ? card.tone : Theme.textMuted
                textFormat: Text.PlainText

                Behavior on color { ColorAnimation { duration: 160 } }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 4

            Text {
                visible: card.prefix !== ""
                text: card.prefix
                font: card.valueFont
                color: card.active ? Theme.textPrimary : Theme.textSecondary
                textFormat: Text.PlainText
            }

            TextInput {
                id: input

                objectName: "calcInput"
                Layout.fillWidth: true
                text: card.value
                font: card.valueFont
                color: card.active ? Theme.textPrimary : Theme.textSecondary
                selectionColor: Theme.accentTint
                selectedTextColor: Theme.textPrimary
                selectByMouse: true
                clip: true
                inputMethodHints: Qt.ImhFormattedNumbersOnly
                validator: CalcInputValidator {}
                activeFocusOnTab: true
                Accessible.role: Accessible.EditableText
                Accessible.name: card.label
                Accessible.description: card.refused ? card.calculator.note : ""
                onTextEdited: card.calculator.edit(card.field, input.text)
                onActiveFocusChanged: if (input.activeFocus) card.calculator.activate(card.field)

                Text {
                    anchors.fill: parent
                    visible: input.text === ""
                    text: card.hint
                    font: input.font
                    color: Theme.textMuted
                    textFormat: Text.PlainText
                }
            }

            Text {
                visible: card.suffix !== ""
                text: card.suffix
                font: Theme.bodyMedium
                color: Theme.textMuted
                textFormat: Text.PlainText
            }
        }
    }
}
