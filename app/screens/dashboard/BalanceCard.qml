pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import QtQuick.Shapes
import Velmora

// The balance as streaming time on a panel with a diagonal gradient; red with
// a "LOW" tag when the balance is low.
Item {
    id: root

    required property string value
    required property bool low

    readonly property color tone: root.low ? Theme.danger : Theme.accent

    // A panel with a diagonal gradient and a rounded outline.
    component GradientPanel: Shape {
        id: panel

        property color startColor
        property color endColor
        property color outline
        property real radius: Theme.cardRadius

        ShapePath {
            strokeColor: panel.outline
            strokeWidth: Theme.borderWidth
            fillGradient: LinearGradient {
                x1: 0
                y1: 0
                x2: panel.width
                y2: panel.height

                GradientStop { position: 0; color: panel.startColor }
                GradientStop { position: 1; color: panel.endColor }
            }

            startX: panel.radius
            startY: 0.5
            PathLine { x: panel.width - panel.radius; y: 0.5 }
            PathArc { x: panel.width - 0.5; y: panel.radius; radiusX: panel.radius - 0.5; radiusY: panel.radius - 0.5 }
            PathLine { x: panel.width - 0.5; y: panel.height - panel.radius }
            PathArc { x: panel.width - panel.radius; y: panel.height - 0.5; radiusX: panel.radius - 0.5; radiusY: panel.radius - 0.5 }
            PathLine { x: panel.radius; y: panel.height - 0.5 }
            PathArc { x: 0.5; y: panel.height - panel.radius; radiusX: panel.radius - 0.5; radiusY: panel.radius - 0.5 }
            PathLine { x: 0.5; y: panel.radius }
            PathArc { x: panel.radius; y: 0.5; radiusX: panel.radius - 0.5; radiusY: panel.radius - 0.5 }
        }
    }

    objectName: "timeBalanceCard"
    Accessible.role: Accessible.StaticText
    Accessible.name: "Time balance: " + root.value + (root.low ? ", low" : "")

    GradientPanel {
        anchors.fill: parent
        startColor: root.low ? Theme.tint(Theme.danger, 0.08) : Theme.surfaceRaised
        endColor: root.low ? Theme.tint(Theme.danger, 0.15) : Theme.background
        outline: root.low ? Theme.danger : Theme.tint(Theme.accent, 0.25)
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 0

        AppIcon {
            name: root.low ? "timer_off" : "timer"
            size: 20
            color: root.tone
        }
        Text {
            objectName: "balanceValue"
            Layout.fillWidth: true
            Layout.topMargin: 10
            text: root.value
            font: Theme.displayMedium
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 16
            color: root.low ? Theme.danger : Theme.textPrimary
            elide: Text.ElideRight
            maximumLineCount: 1
            textFormat: Text.PlainText
        }
        Text {
            Layout.fillWidth: true
            text: "streaming time"
            font: Theme.labelSmall
            color: Theme.textMuted
            elide: Text.ElideRight
            textFormat: Text.PlainText
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.topMargin: 8
            implicitHeight: 1
            color: root.low ? Theme.tint(Theme.danger, 0.4) : Theme.border
        }
        Rectangle {
            objectName: "lowTag"
            Layout.topMargin: 6
            visible: root.low
            implicitWidth: lowText.implicitWidth + 12
            implicitHeight: lowText.implicitHeight + 4
            radius: 4
            color: Theme.tint(Theme.danger, 0.15)

            Text {
                id: lowText

                anchors.centerIn: parent
                text: "LOW"
                font: Theme.badge
                color: Theme.danger
                textFormat: Text.PlainText
            }
        }
        Item {
            Layout.fillHeight: true
        }
    }
}
