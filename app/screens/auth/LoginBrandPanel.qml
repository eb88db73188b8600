pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import QtQuick.Shapes
import Velmora

// The decorative left panel of the sign-in screen: gradients with two soft
// accent glows, the logo, the headline, the blurb and the feature chips,
// fading in one after another when the screen opens.
Item {
    id: root

    objectName: "brandPanel"
    clip: true

    // One feature of the brand panel: accent icon, muted label, thin outline.
    component FeatureChip: Rectangle {
        id: chip

        required property string iconName
        required property string label

        implicitWidth: chipRow.implicitWidth + 24
        implicitHeight: chipRow.implicitHeight + 14
        radius: 8
        color: Theme.tint(Theme.surfaceRaised, 0.6)
        border.width: Theme.borderWidth
        border.color: Theme.border

        Row {
            id: chipRow

            anchors.centerIn: parent
            spacing: 8

            AppIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: chip.iconName
                size: 16
                color: Theme.accent
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: chip.label
                font: Theme.labelMedium
                color: Theme.textSecondary
                textFormat: Text.PlainText
            }
        }
    }

    // Hides its target at once, then fades it in after `delay` ms:
    // FadeIn on opacity { delay: 200 }.
    component FadeIn: SequentialAnimation {
        id: fade

        property int delay

        PropertyAction { value: 0 }
        PauseAnimation { duration: fade.delay }
        NumberAnimation { to: 1; duration: 600; easing.type: Easing.OutCubic }
    }

    Shape {
        anchors.fill: parent

        ShapePath {
            strokeWidth: -1
            fillGradient: LinearGradient {
                x1: 0
                y1: 0
                x2: root.width
                y2: root.height
                GradientStop { position: 0.0; color: "#1A1F25" }
                GradientStop { position: 0.55; color: "#11151A" }
                GradientStop { position: 1.0; color: Theme.background }
            }
            startX: 0
            startY: 0
            PathLine { x: root.width; y: 0 }
            PathLine { x: root.width; y: root.height }
            PathLine { x: 0; y: root.height }
            PathLine { x: 0; y: 0 }
        }
    }

    // Two soft accent glows.
    Shape {
        anchors.fill: parent

        ShapePath {
            strokeWidth: -1
            fillGradient: RadialGradient {
                centerX: root.width * 0.12
                centerY: root.height * 0.1
                centerRadius: root.width * 0.55
                focalX: root.width * 0.12
                focalY: root.height * 0.1
                GradientStop { position: 0.0; color: Theme.tint(Theme.accent, 0.14) }
                GradientStop { position: 1.0; color: Theme.tint(Theme.accent, 0.0) }
            }
            startX: 0
            startY: 0
            PathLine { x: root.width; y: 0 }
            PathLine { x: root.width; y: root.height }
            PathLine { x: 0; y: root.height }
            PathLine { x: 0; y: 0 }
        }
        ShapePath {
            strokeWidth: -1
            fillGradient: RadialGradient {
                centerX: root.width * 0.95
                centerY: root.height * 0.92
                centerRadius: root.width * 0.45
                focalX: root.width * 0.95
                focalY: root.height * 0.92
                GradientStop { position: 0.0; color: Theme.tint(Theme.accent, 0.09) }
                GradientStop { position: 1.0; color: Theme.tint(Theme.accent, 0.0) }
            }
            startX: 0
            startY: 0
            PathLine { x: root.width; y: 0 }
            PathLine { x: root.width; y: root.height }
            PathLine { x: 0; y: root.height }
            PathLine { x: 0; y: 0 }
        }
    }

    Rectangle {
        anchors.right: parent.right
        width: Theme.dividerThickness
        height: parent.height
        color: Theme.border
    }

    ColumnLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: Math.max(40, root.width * 0.11)
        anchors.rightMargin: 40
        spacing: 0

        Image {
            // The picture has a transparent margin; line the mark up with the text.
            Layout.leftMargin: -7
            Layout.preferredWidth: 200
            Layout.preferredHeight: 85
            source: "qrc:/assets/images/logo_transparent_800x340.png"
            sourceSize.width: 400
            fillMode: Image.PreserveAspectFit
            horizontalAlignment: Image.AlignLeft
            smooth: true
            FadeIn on opacity { delay: 100 }
        }

        Text {
            objectName: "headline"
            Layout.fillWidth: true
            Layout.topMargin: 32
            text: "Real-time AI\nStreaming\nPlatform"
            font: Theme.heroTitle
            lineHeight: 1.08
            color: Theme.textPrimary
            textFormat: Text.PlainText
            FadeIn on opacity { delay: 200 }

            transform: Translate {
                SequentialAnimation on x {
                    PropertyAction { value: -32 }
                    PauseAnimation { duration: 200 }
                    NumberAnimation { to: 0; duration: 700; easing.type: Easing.OutCubic }
                }
            }
        }

        Rectangle {
            Layout.topMargin: 28
            implicitWidth: 56
            implicitHeight: 4
            radius: 2
            color: Theme.accent
            FadeIn on opacity { delay: 250 }
        }

        Text {
            Layout.fillWidth: true
            Layout.topMargin: 24
            text: "Transform live streams with AI.\nEdit, restyle, and animate in real time."
            font: Theme.heroBody
            color: Theme.textSecondary
            lineHeight: 1.5
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
            FadeIn on opacity { delay: 300 }
        }

        Flow {
            Layout.fillWidth: true
            Layout.topMargin: 36
            spacing: 10
            FadeIn on opacity { delay: 400 }

            FeatureChip { iconName: "videocam"; label: "Live Video Editing" }
            FeatureChip { iconName: "style"; label: "Style Transfer" }
            FeatureChip { iconName: "face"; label: "Avatar Live" }
            FeatureChip { iconName: "currency_bitcoin"; label: "Crypto Payments" }
        }
    }
}
