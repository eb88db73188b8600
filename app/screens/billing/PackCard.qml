pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Velmora

// One pack for sale: its size as streaming time and its price button. The
// popular pack is outlined and its button filled in the accent.
Rectangle {
    id: card

    required property BillingScreenState billing
    required property var modelData
    required property int index
    readonly property bool popular: card.modelData.popular

    objectName: "packCard"
    radius: 14
    color: Theme.surface
    border.width: card.popular ? 1.5 : 1
    border.color: card.popular ? Theme.accent : Theme.border

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 0

        Rectangle {
            objectName: "popularBadge"
            visible: card.popular
            Layout.bottomMargin: 10
            implicitWidth: popularText.implicitWidth + 16
            implicitHeight: popularText.implicitHeight + 6
            radius: 10
            color: Theme.accent

            Text {
                id: popularText

                anchors.centerIn: parent
                text: "🔥 Popular"
                font.family: Theme.fontFamily
                font.pixelSize: Theme.labelSmall.pixelSize
                font.weight: Font.Bold
                color: Theme.background
                textFormat: Text.PlainText
            }
        }

        Rectangle {
            implicitWidth: 40
            implicitHeight: 40
            radius: 10
            color: card.popular ? Theme.accentTint : Theme.surfaceRaised

            AppIcon {
                anchors.centerIn: parent
                name: "timer"
                color: card.popular ? Theme.accent : Theme.textSecondary
            }
        }

        Text {
            Layout.fillWidth: true
            Layout.topMargin: 14
            text: card.modelData.label
            font: Theme.headlineLarge
            color: Theme.textPrimary
            elide: Text.ElideRight
            textFormat: Text.PlainText
        }
        Text {
            objectName: "packTime"
            Layout.fillWidth: true
            Layout.topMargin: 6
            text: card.modelData.streamingTime
            font: Theme.figureLarge
            color: card.popular ? Theme.accent : Theme.textSecondary
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 14
            textFormat: Text.PlainText
        }
        Text {
            Layout.fillWidth: true
            text: "streaming time"
            font: Theme.labelSmall
            color: Theme.labelSmallColor
            textFormat: Text.PlainText
        }
        Text {
            Layout.fillWidth: true
            Layout.topMargin: 10
            text: card.modelData.description
            font: Theme.bodySmall
            color: Theme.textSecondary
            wrapMode: Text.WordWrap
            maximumLineCount: 2
            elide: Text.ElideRight
            textFormat: Text.PlainText
        }

        Item {
            Layout.fillHeight: true
        }

        RowLayout {
            Layout.bottomMargin: 10
            spacing: 6

            AppIcon {
                name: "toll"
                size: 14
                color: Theme.textMuted
            }
            Text {
                text: "Cryptocurrency"
                font: Theme.labelSmall
                color: Theme.labelSmallColor
                textFormat: Text.PlainText
            }
        }

        AppButtonBase {
            id: price

            objectName: "priceButton"
            Layout.fillWidth: true
            text: card.modelData.priceLabel
            font: Theme.raisedButton
            leftPadding: 8
            rightPadding: 8
            topPadding: 12
            bottomPadding: 12
            Accessible.name: "Buy " + card.modelData.label + " for " + card.modelData.priceLabel
            onClicked: card.billing.buy(card.index)

            contentItem: Text {
                text: price.text
                font: price.font
                color: card.popular ? Theme.background : Theme.textPrimary
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }

            background: Rectangle {
                radius: Theme.buttonRadius
                color: card.popular ? (price.down ? Theme.accentDark : price.hovered ? Theme.accentLight : Theme.accent)
                                    : (price.down ? Theme.border : price.hovered ? Qt.lighter(Theme.surfaceRaised, 1.25) : Theme.surfaceRaised)
                border.width: card.popular ? 0 : 1
                border.color: Theme.border

                FocusRing {
                    shown: price.visualFocus
                    radius: Theme.buttonRadius + 2
                }
            }
        }
    }
}
