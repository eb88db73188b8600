pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Velmora

// The value calculator: dollars, credits and streaming minutes, each worked
// out from the one typed in, at the rates the page hands it; the reference
// rates under them, and a note when a value is refused or capped. The inputs
// take numbers only. All rules are in CreditCalculatorState.
AppCard {
    id: root

    property alias creditsPerDollar: calc.creditsPerDollar
    property alias secondsPerCredit: calc.secondsPerCredit
    readonly property CreditCalculatorState calculator: calc
    readonly property font valueFont: Qt.font({ family: Theme.fontFamily, pixelSize: 20, weight: 700 })

    objectName: "creditCalculator"
    padding: 20

    CreditCalculatorState {
        id: calc
    }

    // One input in its card. The active card is tinted with its colour.
    component FieldCard: Rectangle {
        id: card

        required property int field
        required property string label
        required property string iconName
        required property color tone
        required property string value
        property string hint
        property string prefix
        property string suffix
        readonly property bool active: calc.lastEdited === card.field
        readonly property bool refused: card.active && calc.invalid

        implicitHeight: cardColumn.implicitHeight + 28
        radius: 10
        color: card.active ? Theme.tint(card.tone, 0.07) : Theme.surfaceRaised
        border.width: card.active ? 1.5 : 1
        border.color: card.refused ? Theme.danger : card.active ? Theme.tint(card.tone, 0.60) : Theme.border

        Behavior on color { ColorAnimation { duration: 160 } }
        Behavior on border.color { ColorAnimation { duration: 160 } }

        TapHandler {
            onTapped: {
                calc.activate(card.field)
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
                    font: root.valueFont
                    color: card.active ? Theme.textPrimary : Theme.textSecondary
                    textFormat: Text.PlainText
                }

                TextInput {
                    id: input

                    objectName: "calcInput"
                    Layout.fillWidth: true
                    text: card.value
                    font: root.valueFont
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
                    Accessible.description: card.refused ? calc.note : ""
                    onTextEdited: calc.edit(card.field, input.text)
                    onActiveFocusChanged: if (input.activeFocus) calc.activate(card.field)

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

    // One reference rate: a bold accent upper text over a small lower text.
    component RateChip: ColumnLayout {
        id: rate

        required property string upper
        required property string lower

        spacing: 2

        Text {
            Layout.alignment: Qt.AlignHCenter
            text: rate.upper
            font.family: Theme.fontFamily
            font.pixelSize: 13
            font.weight: Font.Bold
            color: Theme.accent
            textFormat: Text.PlainText
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            text: rate.lower
            font: Theme.labelSmall
            color: Theme.textMuted
            textFormat: Text.PlainText
        }
    }

    component RateDot: Text {
        text: "·"
        font.family: Theme.fontFamily
        font.pixelSize: 20
        font.weight: Font.Bold
        color: Theme.border
        textFormat: Text.PlainText
    }

    ColumnLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 16

        RowLayout {
            spacing: 12

            Rectangle {
                implicitWidth: 40
                implicitHeight: 40
                radius: 10
                color: Theme.accentTint

                AppIcon {
                    anchors.centerIn: parent
                    name: "calculate"
                    color: Theme.accent
                }
            }
            ColumnLayout {
                spacing: 2

                Text {
                    text: "Value Calculator"
                    font: Theme.titleLarge
                    color: Theme.titleLargeColor
                    textFormat: Text.PlainText
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Text {
                    text: "Type any value — the others update instantly"
                    font: Theme.bodySmall
                    color: Theme.textMuted
                    textFormat: Text.PlainText
                }
            }
        }

        GridLayout {
            objectName: "calcFields"
            Layout.fillWidth: true
            columns: width > 560 ? 3 : 1
            columnSpacing: 12
            rowSpacing: 12

            FieldCard {
                objectName: "dollarsCard"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                field: CreditCalculatorState.Dollars
                label: "USD"
                iconName: "attach_money"
                tone: "#4CAF50"
                prefix: "$"
                hint: "0.00"
                value: calc.dollarsText
            }
            FieldCard {
                objectName: "creditsCard"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                field: CreditCalculatorState.Credits
                label: "Credits"
                iconName: "token"
                tone: Theme.accent
                hint: "0"
                value: calc.creditsText
            }
            FieldCard {
                objectName: "minutesCard"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                field: CreditCalculatorState.Minutes
                label: "Streaming minutes"
                iconName: "timer"
                tone: "#2196F3"
                suffix: "min"
                hint: "0.0"
                value: calc.minutesText
            }
        }

        Text {
            objectName: "calcNote"
            Layout.fillWidth: true
            visible: calc.note !== ""
            text: calc.note
            font: Theme.bodySmall
            color: calc.invalid ? Theme.danger : Theme.textSecondary
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        RowLayout {
            objectName: "rateStrip"
            Layout.alignment: Qt.AlignHCenter
            spacing: 18

            RateChip {
                upper: "$1"
                lower: calc.dollarRate
            }
            RateDot {}
            RateChip {
                upper: "100 credits"
                lower: calc.hundredCreditsRate
            }
            RateDot {}
            RateChip {
                upper: "1 minute"
                lower: calc.minuteRate
            }
        }
    }
}
