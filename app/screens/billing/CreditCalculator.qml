pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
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

    objectName: "creditCalculator"
    padding: 20

    CreditCalculatorState {
        id: calc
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
            font.pixelSize: Theme.labelLarge.pixelSize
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
        font.pixelSize: Theme.headlineLarge.pixelSize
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

            CalculatorField {
                objectName: "dollarsCard"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                calculator: calc
                field: CreditCalculatorState.Dollars
                label: "USD"
                iconName: "attach_money"
                tone: "#4CAF50"
                prefix: "$"
                hint: "0.00"
                value: calc.dollarsText
            }
            CalculatorField {
                objectName: "creditsCard"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                calculator: calc
                field: CreditCalculatorState.Credits
                label: "Credits"
                iconName: "token"
                tone: Theme.accent
                hint: "0"
                value: calc.creditsText
            }
            CalculatorField {
                objectName: "minutesCard"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                calculator: calc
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
