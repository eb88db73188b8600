pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import QtQuick.Shapes
import Velmora

// The left panel of the password reset page: the logo, the step's badge, its
// headline and a line about it, over two faint accent glows. The headline
// slides in and the line fades in as the step is revealed.
Rectangle {
    id: root

    required property ForgotPasswordScreenState reset
    // 0 → 1 while a step is revealed.
    required property real reveal

    color: Theme.surface
    clip: true

    // A faint accent glow, centred on (centerX, centerY) of its parent.
    component Glow: Shape {
        id: glow

        property real centerX
        property real centerY
        property real radius: 320

        x: glow.centerX - glow.radius
        y: glow.centerY - glow.radius
        width: glow.radius * 2
        height: glow.radius * 2

        ShapePath {
            strokeColor: "transparent"
            fillGradient: RadialGradient {
                centerX: glow.radius
                centerY: glow.radius
                centerRadius: glow.radius
                focalX: glow.radius
                focalY: glow.radius

                GradientStop { position: 0.0; color: Theme.tint(Theme.accent, 0.13) }
                GradientStop { position: 0.5; color: Theme.tint(Theme.accent, 0.04) }
                GradientStop { position: 1.0; color: Theme.tint(Theme.accent, 0.0) }
            }

            startX: 0
            startY: 0
            PathLine { x: glow.width; y: 0 }
            PathLine { x: glow.width; y: glow.height }
            PathLine { x: 0; y: glow.height }
            PathLine { x: 0; y: 0 }
        }
    }

    Glow {
        centerX: 0
        centerY: 0
        radius: Math.max(root.width, root.height) * 0.55
    }
    Glow {
        centerX: root.width
        centerY: root.height
        radius: Math.max(root.width, root.height) * 0.5
    }

    Rectangle {
        anchors.right: parent.right
        width: Theme.borderWidth
        height: parent.height
        color: Theme.border
    }

    ColumnLayout {
        anchors.verticalCenter: parent.verticalCenter
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: Math.max(40, root.width * 0.12)
        anchors.rightMargin: 40
        spacing: 0

        Image {
            Layout.preferredWidth: 200
            Layout.preferredHeight: 85
            source: "qrc:/assets/images/logo_transparent_800x340.png"
            sourceSize.width: 400
            fillMode: Image.PreserveAspectFit
            smooth: true
        }

        IconBadge {
            Layout.topMargin: 48
            iconName: root.reset.step === ForgotPasswordScreenState.DoneStep ? "check_circle" : "lock_reset"
            tone: root.reset.step === ForgotPasswordScreenState.DoneStep ? Theme.success : Theme.accent
        }

        Text {
            objectName: "headline"
            Layout.topMargin: 28
            Layout.fillWidth: true
            text: root.reset.headline
            font: Theme.heroTitle
            lineHeight: 1.08
            color: Theme.textPrimary
            textFormat: Text.PlainText
            opacity: Math.min(1, root.reveal / 0.6)
            transform: Translate { x: -24 * (1 - Math.min(1, root.reveal / 0.6)) }
        }

        Text {
            objectName: "blurb"
            Layout.topMargin: 18
            Layout.fillWidth: true
            text: root.reset.blurb
            font: Theme.bodyLarge
            color: Theme.textSecondary
            lineHeight: Theme.bodyLargeLineHeight
            textFormat: Text.PlainText
            opacity: Math.min(1, Math.max(0, (root.reveal - 0.2) / 0.5))
        }
    }
}
