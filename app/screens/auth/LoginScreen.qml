pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import QtQuick.Shapes
import Velmora

// The sign-in / create-account screen: the brand panel on the left (5 parts
// of the width) and the form on the right (4 parts). Every rule is in
// LoginScreenState; this file lays out, styles and animates.
Rectangle {
    id: root

    readonly property LoginScreenState login: LoginScreenState {
        auth: AuthProvider
        router: Router
    }

    color: Theme.background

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

    // The terms box: a check box, the sentence with its two links, and the
    // error line under the sentence.
    component TermsCheckbox: ColumnLayout {
        id: terms

        required property bool ticked
        required property bool showError

        signal toggledTo(bool ticked)
        signal openTerms
        signal openPrivacy

        spacing: 4

        RowLayout {
            id: termsRow

            Layout.fillWidth: true
            spacing: 8

            AppCheckBox {
                id: box

                objectName: "termsCheckBox"
                Layout.alignment: Qt.AlignTop
                checked: terms.ticked
                Accessible.name: "I have read and agree to the Terms of Use and Privacy Policy"
                onToggled: terms.toggledTo(box.checked)
            }
            Text {
                id: sentence

                objectName: "termsText"
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                topPadding: 2
                text: "I have read and agree to the <a href=\"terms\">Terms&nbsp;of&nbsp;Use</a> and <a href=\"privacy\">Privacy&nbsp;Policy</a>."
                textFormat: Text.StyledText
                linkColor: Theme.accent
                font: Theme.bodyMedium
                color: Theme.textSecondary
                wrapMode: Text.WordWrap
                onLinkActivated: (link) => link === "terms" ? terms.openTerms() : terms.openPrivacy()

                HoverHandler {
                    cursorShape: sentence.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.ArrowCursor
                }
            }
        }

        Text {
            objectName: "termsError"
            Layout.fillWidth: true
            Layout.leftMargin: box.width + termsRow.spacing
            visible: terms.showError
            text: "You must agree to continue"
            font: Theme.bodySmall
            color: Theme.danger
            textFormat: Text.PlainText
        }
    }

    // ---- brand panel (decorative) -----------------------------------------
    Item {
        id: brand

        objectName: "brandPanel"
        width: Math.round(root.width * 5 / 9)
        height: root.height
        clip: true

        Shape {
            anchors.fill: parent

            ShapePath {
                strokeWidth: -1
                fillGradient: LinearGradient {
                    x1: 0
                    y1: 0
                    x2: brand.width
                    y2: brand.height
                    GradientStop { position: 0.0; color: "#1A1F25" }
                    GradientStop { position: 0.55; color: "#11151A" }
                    GradientStop { position: 1.0; color: Theme.background }
                }
                startX: 0
                startY: 0
                PathLine { x: brand.width; y: 0 }
                PathLine { x: brand.width; y: brand.height }
                PathLine { x: 0; y: brand.height }
                PathLine { x: 0; y: 0 }
            }
        }

        // Two soft accent glows.
        Shape {
            anchors.fill: parent

            ShapePath {
                strokeWidth: -1
                fillGradient: RadialGradient {
                    centerX: brand.width * 0.12
                    centerY: brand.height * 0.1
                    centerRadius: brand.width * 0.55
                    focalX: brand.width * 0.12
                    focalY: brand.height * 0.1
                    GradientStop { position: 0.0; color: Theme.tint(Theme.accent, 0.14) }
                    GradientStop { position: 1.0; color: Theme.tint(Theme.accent, 0.0) }
                }
                startX: 0
                startY: 0
                PathLine { x: brand.width; y: 0 }
                PathLine { x: brand.width; y: brand.height }
                PathLine { x: 0; y: brand.height }
                PathLine { x: 0; y: 0 }
            }
            ShapePath {
                strokeWidth: -1
                fillGradient: RadialGradient {
                    centerX: brand.width * 0.95
                    centerY: brand.height * 0.92
                    centerRadius: brand.width * 0.45
                    focalX: brand.width * 0.95
                    focalY: brand.height * 0.92
                    GradientStop { position: 0.0; color: Theme.tint(Theme.accent, 0.09) }
                    GradientStop { position: 1.0; color: Theme.tint(Theme.accent, 0.0) }
                }
                startX: 0
                startY: 0
                PathLine { x: brand.width; y: 0 }
                PathLine { x: brand.width; y: brand.height }
                PathLine { x: 0; y: brand.height }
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
            anchors.leftMargin: Math.max(40, brand.width * 0.11)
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
                font.family: Theme.fontFamily
                font.pixelSize: 46
                font.weight: 800
                font.letterSpacing: -1.5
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
                font.family: Theme.fontFamily
                font.pixelSize: 17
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

    // ---- form --------------------------------------------------------------
    FocusInView {
        flickable: formScroll
    }

    Flickable {
        id: formScroll

        objectName: "formScroll"
        x: brand.width
        width: root.width - brand.width
        height: root.height
        contentWidth: formScroll.width
        contentHeight: Math.max(formScroll.height, form.implicitHeight + 96)
        interactive: formScroll.contentHeight > formScroll.height
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: form

            width: Math.min(380, formScroll.width - 64)
            x: Math.round((formScroll.width - form.width) / 2)
            // Enter anywhere in the form that nothing else takes (the terms box) submits.
            Keys.onReturnPressed: root.login.submit()
            Keys.onEnterPressed: root.login.submit()
            y: Math.round(Math.max(48, (formScroll.height - form.implicitHeight) / 2))
            spacing: 0

            Text {
                objectName: "heading"
                Layout.fillWidth: true
                text: root.login.isRegister ? "Create account" : "Welcome back"
                font: Theme.displayMedium
                color: Theme.textPrimary
                textFormat: Text.PlainText
            }

            Text {
                objectName: "subheading"
                Layout.fillWidth: true
                Layout.topMargin: 6
                text: root.login.isRegister ? "Join the platform and start streaming" : "Sign in to your account"
                font: Theme.bodyMedium
                color: Theme.textSecondary
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
            }

            ErrorBanner {
                objectName: "errorBanner"
                Layout.fillWidth: true
                Layout.topMargin: 24
                text: root.login.errorText
            }

            AppTextField {
                id: emailField

                objectName: "emailField"
                // The screen opens ready to type the address.
                focus: true
                Layout.fillWidth: true
                Layout.topMargin: 24
                label: "Email address"
                leadingIcon: "mail_outline"
                inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                errorText: root.login.emailError
                onTextChanged: root.login.email = emailField.text
                onAccepted: root.login.isRegister ? usernameField.forceActiveFocus() : passwordField.forceActiveFocus()
            }

            AppTextField {
                id: usernameField

                objectName: "usernameField"
                Layout.fillWidth: true
                Layout.topMargin: 16
                visible: root.login.isRegister
                label: "Username"
                leadingIcon: "person_outline"
                inputMethodHints: Qt.ImhNoAutoUppercase
                maximumLength: root.login.usernameMaxLength
                errorText: root.login.usernameError
                onTextChanged: root.login.username = usernameField.text
                onAccepted: passwordField.forceActiveFocus()
            }

            AppTextField {
                id: passwordField

                objectName: "passwordField"
                Layout.fillWidth: true
                Layout.topMargin: 16
                label: "Password"
                leadingIcon: "lock_outline"
                password: !root.login.showPassword
                inputMethodHints: Qt.ImhHiddenText | Qt.ImhNoPredictiveText
                text: root.login.password
                errorText: root.login.passwordError
                onTextChanged: root.login.password = passwordField.text
                onAccepted: root.login.submit()

                trailing: AppIconButton {
                    objectName: "passwordEye"
                    iconName: root.login.showPassword ? "visibility_off" : "visibility"
                    toolTip: root.login.showPassword ? "Hide password" : "Show password"
                    onClicked: root.login.toggleShowPassword()
                }
            }

            AppTextButton {
                objectName: "forgotPassword"
                Layout.alignment: Qt.AlignRight
                Layout.topMargin: 6
                Layout.rightMargin: -8
                visible: !root.login.isRegister
                leftPadding: 8
                rightPadding: 8
                text: "Forgot password?"
                font: Theme.labelLarge
                onClicked: root.login.forgotPassword()
            }

            TermsCheckbox {
                objectName: "termsBox"
                Layout.fillWidth: true
                Layout.topMargin: 18
                visible: root.login.isRegister
                ticked: root.login.agreedToTerms
                showError: root.login.showTermsError
                onToggledTo: (ticked) => root.login.agreedToTerms = ticked
                onOpenTerms: legalDialog.controller.showTerms()
                onOpenPrivacy: legalDialog.controller.showPrivacy()
            }

            PrimaryButton {
                objectName: "submitButton"
                Layout.fillWidth: true
                Layout.topMargin: 24
                label: root.login.isRegister ? "Create Account" : "Sign In"
                busy: root.login.isLoading
                action: Action {
                    onTriggered: root.login.submit()
                }
            }

            RowLayout {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 16
                spacing: 0

                Text {
                    text: root.login.isRegister ? "Already have an account?" : "Don't have an account?"
                    font: Theme.bodyMedium
                    color: Theme.textSecondary
                    textFormat: Text.PlainText
                }
                AppTextButton {
                    objectName: "modeSwitch"
                    leftPadding: 6
                    rightPadding: 6
                    text: root.login.isRegister ? "Sign in" : "Create one"
                    font: Theme.labelLarge
                    onClicked: root.login.toggleMode()
                }
            }
        }
    }

    LegalDialog {
        id: legalDialog
    }
}
