pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import QtQuick.Shapes
import Velmora

// The password reset page: a brand panel on the left (5 parts) and the current
// step on the right (4 parts). All behaviour is in ForgotPasswordScreenState.
FocusScope {
    id: root

    // 0 → 1 over 350 ms each time a step is shown: the step's lines fade in
    // one after another, the headline slides in from the left.
    property real reveal: 0

    focus: true

    ForgotPasswordScreenState {
        id: reset

        router: Router
        onStepChanged: revealAnimation.restart()
    }

    NumberAnimation {
        id: revealAnimation

        target: root
        property: "reveal"
        from: 0
        to: 1
        duration: 350
    }

    Component.onCompleted: revealAnimation.start()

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

    // The square badge with the step's icon (brand panel and done step).
    component Badge: Rectangle {
        id: badge

        property string iconName
        property color tone: Theme.accent

        implicitWidth: 72
        implicitHeight: 72
        radius: 18
        color: Theme.tint(badge.tone, 0.15)
        border.width: Theme.borderWidth
        border.color: Theme.tint(badge.tone, 0.30)

        AppIcon {
            anchors.centerIn: parent
            name: badge.iconName
            size: 36
            color: badge.tone
        }
    }

    // A step's title and its line under it.
    component StepTitle: ColumnLayout {
        id: heading

        property string title
        property string subtitle
        property int textAlignment: Text.AlignLeft

        spacing: 8

        Text {
            Layout.fillWidth: true
            text: heading.title
            font: Theme.displayMedium
            color: Theme.textPrimary
            wrapMode: Text.WordWrap
            horizontalAlignment: heading.textAlignment
            textFormat: Text.PlainText
        }
        Text {
            Layout.fillWidth: true
            text: heading.subtitle
            font: Theme.bodyMedium
            color: Theme.textSecondary
            lineHeight: Theme.bodyMediumLineHeight
            wrapMode: Text.WordWrap
            horizontalAlignment: heading.textAlignment
            textFormat: Text.PlainText
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        // ---- brand panel ----------------------------------------------------
        Rectangle {
            id: brand

            Layout.fillHeight: true
            Layout.preferredWidth: root.width * 5 / 9
            color: Theme.surface
            clip: true

            Glow {
                centerX: 0
                centerY: 0
                radius: Math.max(brand.width, brand.height) * 0.55
            }
            Glow {
                centerX: brand.width
                centerY: brand.height
                radius: Math.max(brand.width, brand.height) * 0.5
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
                anchors.leftMargin: Math.max(40, brand.width * 0.12)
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

                Badge {
                    Layout.topMargin: 48
                    iconName: reset.step === ForgotPasswordScreenState.DoneStep ? "check_circle" : "lock_reset"
                    tone: reset.step === ForgotPasswordScreenState.DoneStep ? Theme.success : Theme.accent
                }

                Text {
                    objectName: "headline"
                    Layout.topMargin: 28
                    Layout.fillWidth: true
                    text: reset.headline
                    font.family: Theme.fontFamily
                    font.pixelSize: 44
                    font.weight: 800
                    font.letterSpacing: -1.2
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
                    text: reset.blurb
                    font: Theme.bodyLarge
                    color: Theme.textSecondary
                    lineHeight: Theme.bodyLargeLineHeight
                    textFormat: Text.PlainText
                    opacity: Math.min(1, Math.max(0, (root.reveal - 0.2) / 0.5))
                }
            }
        }

        // ---- the current step ----------------------------------------------
        FocusInView {
            flickable: scroller
        }

        Flickable {
            id: scroller

            objectName: "scroller"
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: width
            contentHeight: Math.max(height, steps.implicitHeight + 64)
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            ScrollBar.vertical: ScrollBar {}

            Item {
                id: steps

                readonly property real columnWidth: Math.min(380, scroller.width - 64)

                x: (scroller.width - steps.columnWidth) / 2
                y: Math.max(32, (scroller.height - steps.implicitHeight) / 2)
                width: steps.columnWidth
                implicitHeight: reset.step === ForgotPasswordScreenState.EmailStep ? emailStep.implicitHeight
                              : reset.step === ForgotPasswordScreenState.CodeStep ? codeStep.implicitHeight
                              : doneStep.implicitHeight

                // ---- e-mail step -------------------------------------------
                FocusScope {
                    width: parent.width
                    implicitHeight: emailStep.implicitHeight
                    visible: reset.step === ForgotPasswordScreenState.EmailStep
                    focus: reset.step === ForgotPasswordScreenState.EmailStep

                    ColumnLayout {
                        id: emailStep

                        width: parent.width
                        spacing: 0

                        StepTitle {
                            Layout.fillWidth: true
                            title: "Reset password"
                            subtitle: "Enter the email linked to your account"
                            opacity: Math.min(1, Math.max(0, root.reveal / 0.4))
                        }

                        ErrorBanner {
                            objectName: "emailErrorBanner"
                            Layout.fillWidth: true
                            Layout.topMargin: 24
                            text: reset.error
                        }

                        AppTextField {
                            id: emailField

                            objectName: "emailField"
                            Layout.fillWidth: true
                            Layout.topMargin: 24
                            focus: true
                            label: "Email address"
                            leadingIcon: "mail_outline"
                            inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                            text: reset.email
                            errorText: reset.emailError
                            onTextChanged: reset.email = emailField.text
                            onAccepted: reset.submitEmail()
                            opacity: Math.min(1, Math.max(0, (root.reveal - 0.1) / 0.4))
                        }

                        PrimaryButton {
                            objectName: "sendCodeButton"
                            Layout.fillWidth: true
                            Layout.topMargin: 24
                            label: "Send Reset Code"
                            busy: reset.loading
                            action: Action { onTriggered: reset.submitEmail() }
                            opacity: Math.min(1, Math.max(0, (root.reveal - 0.2) / 0.4))
                        }

                        AppTextButton {
                            objectName: "backToSignInButton"
                            Layout.alignment: Qt.AlignHCenter
                            Layout.topMargin: 12
                            text: "Back to Sign In"
                            iconName: "arrow_back"
                            onClicked: reset.backToSignIn()
                            opacity: Math.min(1, Math.max(0, (root.reveal - 0.3) / 0.4))
                        }
                    }
                }

                // ---- code step ---------------------------------------------
                FocusScope {
                    width: parent.width
                    implicitHeight: codeStep.implicitHeight
                    visible: reset.step === ForgotPasswordScreenState.CodeStep
                    focus: reset.step === ForgotPasswordScreenState.CodeStep

                    ColumnLayout {
                        id: codeStep

                        width: parent.width
                        spacing: 0

                        Rectangle {
                            Layout.fillWidth: true
                            implicitHeight: sentRow.implicitHeight + 24
                            radius: 10
                            color: Theme.accentTint
                            opacity: Math.min(1, Math.max(0, root.reveal / 0.4))

                            RowLayout {
                                id: sentRow

                                anchors.left: parent.left
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                anchors.leftMargin: 14
                                anchors.rightMargin: 14
                                spacing: 10

                                AppIcon {
                                    name: "mark_email_read"
                                    size: 18
                                    color: Theme.accent
                                }
                                Text {
                                    objectName: "sentTo"
                                    Layout.fillWidth: true
                                    text: "Code sent to " + reset.sentTo
                                    font: Theme.labelLarge
                                    color: Theme.textPrimary
                                    elide: Text.ElideMiddle
                                    textFormat: Text.PlainText
                                }
                            }
                        }

                        StepTitle {
                            Layout.fillWidth: true
                            Layout.topMargin: 24
                            title: "Verify & reset"
                            subtitle: "Enter the 6-digit code and choose a new password"
                            opacity: Math.min(1, Math.max(0, (root.reveal - 0.06) / 0.4))
                        }

                        ErrorBanner {
                            objectName: "codeErrorBanner"
                            Layout.fillWidth: true
                            Layout.topMargin: 20
                            text: reset.error
                        }

                        AppTextField {
                            id: codeField

                            objectName: "codeField"
                            Layout.fillWidth: true
                            Layout.topMargin: 20
                            focus: true
                            label: "Reset Code"
                            placeholderText: "000000"
                            leadingIcon: "pin"
                            inputMethodHints: Qt.ImhDigitsOnly
                            textFont: Qt.font({ family: Theme.fontFamily, pixelSize: 22, weight: 700, letterSpacing: 8 })
                            text: reset.code
                            errorText: reset.codeError
                            onTextChanged: reset.code = codeField.text
                            opacity: Math.min(1, Math.max(0, (root.reveal - 0.12) / 0.4))
                        }

                        AppTextField {
                            id: newPasswordField

                            objectName: "newPasswordField"
                            Layout.fillWidth: true
                            Layout.topMargin: 16
                            label: "New Password"
                            placeholderText: "Enter new password"
                            leadingIcon: "lock_outline"
                            password: !reset.newPasswordShown
                            text: reset.newPassword
                            errorText: reset.newPasswordError
                            onTextChanged: reset.newPassword = newPasswordField.text
                            opacity: Math.min(1, Math.max(0, (root.reveal - 0.18) / 0.4))
                            trailing: AppIconButton {
                                objectName: "newPasswordEye"
                                iconName: reset.newPasswordShown ? "visibility_off" : "visibility"
                                toolTip: reset.newPasswordShown ? "Hide new password" : "Show new password"
                                onClicked: reset.newPasswordShown = !reset.newPasswordShown
                            }
                        }

                        AppTextField {
                            id: confirmField

                            objectName: "confirmField"
                            Layout.fillWidth: true
                            Layout.topMargin: 16
                            label: "Confirm Password"
                            placeholderText: "Re-enter new password"
                            leadingIcon: "lock_outline"
                            password: !reset.confirmShown
                            text: reset.confirmPassword
                            errorText: reset.confirmError
                            onTextChanged: reset.confirmPassword = confirmField.text
                            onAccepted: reset.submitReset()
                            opacity: Math.min(1, Math.max(0, (root.reveal - 0.24) / 0.4))
                            trailing: AppIconButton {
                                objectName: "confirmEye"
                                iconName: reset.confirmShown ? "visibility_off" : "visibility"
                                toolTip: reset.confirmShown ? "Hide password confirmation" : "Show password confirmation"
                                onClicked: reset.confirmShown = !reset.confirmShown
                            }
                        }

                        PrimaryButton {
                            objectName: "resetButton"
                            Layout.fillWidth: true
                            Layout.topMargin: 24
                            label: "Reset Password"
                            busy: reset.loading
                            action: Action { onTriggered: reset.submitReset() }
                            opacity: Math.min(1, Math.max(0, (root.reveal - 0.3) / 0.4))
                        }

                        AppTextButton {
                            objectName: "resendButton"
                            Layout.alignment: Qt.AlignHCenter
                            Layout.topMargin: 12
                            text: "Resend code"
                            enabled: !reset.loading
                            onClicked: reset.resendCode()
                            opacity: Math.min(1, Math.max(0, (root.reveal - 0.36) / 0.4))
                        }

                        AppTextButton {
                            objectName: "changeEmailButton"
                            Layout.alignment: Qt.AlignHCenter
                            text: "Change email"
                            iconName: "arrow_back"
                            onClicked: reset.changeEmail()
                            opacity: Math.min(1, Math.max(0, (root.reveal - 0.42) / 0.4))
                        }
                    }
                }

                // ---- done step ---------------------------------------------
                FocusScope {
                    width: parent.width
                    implicitHeight: doneStep.implicitHeight
                    visible: reset.step === ForgotPasswordScreenState.DoneStep
                    focus: reset.step === ForgotPasswordScreenState.DoneStep

                    ColumnLayout {
                        id: doneStep

                        width: parent.width
                        spacing: 0

                        Badge {
                            Layout.alignment: Qt.AlignHCenter
                            iconName: "check_circle"
                            tone: Theme.success
                            opacity: Math.min(1, Math.max(0, root.reveal / 0.4))
                        }

                        StepTitle {
                            Layout.fillWidth: true
                            Layout.topMargin: 24
                            textAlignment: Text.AlignHCenter
                            title: "Password reset!"
                            subtitle: "Your password has been changed successfully.\nYou can now sign in with your new password."
                            opacity: Math.min(1, Math.max(0, (root.reveal - 0.1) / 0.4))
                        }

                        PrimaryButton {
                            objectName: "signInButton"
                            Layout.fillWidth: true
                            Layout.topMargin: 32
                            focus: true
                            label: "Sign In"
                            iconName: "login"
                            action: Action { onTriggered: reset.backToSignIn() }
                            opacity: Math.min(1, Math.max(0, (root.reveal - 0.2) / 0.4))
                        }
                    }
                }
            }
        }
    }
}
