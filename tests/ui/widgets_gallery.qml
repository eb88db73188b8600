pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import QtQuick.Controls
import Velmora

// Every shared element and themed control on one page, for the screenshot
// "shared_widgets" that the widgets test renders.
Rectangle {
    id: page

    implicitWidth: 1280
    implicitHeight: 1000
    color: Theme.background

    RowLayout {
        anchors.fill: parent
        anchors.margins: 32
        spacing: 32

        // Left column: typography, stat cards, headers, badges, empty state.
        ColumnLayout {
            Layout.preferredWidth: 600
            Layout.alignment: Qt.AlignTop
            spacing: 18

            RowLayout {
                spacing: 16

                Image {
                    source: "qrc:/assets/images/logo_transparent_800x340.png"
                    sourceSize.width: 200
                    Layout.preferredWidth: 200
                    Layout.preferredHeight: 85
                    fillMode: Image.PreserveAspectFit
                    smooth: true
                }
                Image {
                    source: "qrc:/assets/images/logo.png"
                    Layout.preferredWidth: 56
                    Layout.preferredHeight: 56
                    sourceSize.width: 56
                    smooth: true
                }
                ColumnLayout {
                    spacing: 2
                    Text { text: "Display large"; font: Theme.displayLarge; color: Theme.displayLargeColor }
                    Text { text: "Headline medium · title small"; font: Theme.headlineMedium; color: Theme.headlineMediumColor }
                    Text { text: "Body medium in textSecondary, line height 1.5"; font: Theme.bodyMedium; color: Theme.bodyMediumColor }
                    Text { text: "LABEL SMALL · MUTED"; font: Theme.labelSmall; color: Theme.labelSmallColor }
                }
            }

            SectionHeader {
                Layout.fillWidth: true
                title: "Overview"
                subtitle: "Your balance and recent activity"

                PrimaryButton {
                    label: "Top Up"
                    iconName: "add"
                    action: Action {}
                }
            }

            RowLayout {
                spacing: 12

                StatCard {
                    Layout.alignment: Qt.AlignTop
                    Layout.preferredWidth: 180
                    label: "Balance"
                    value: CreditDisplay.toTime(7445)
                    iconName: "timer"
                    color: Theme.accent
                    caption: "at 2 credits per second"
                }
                StatCard {
                    Layout.alignment: Qt.AlignTop
                    Layout.preferredWidth: 180
                    label: "Sessions"
                    value: "42"
                    iconName: "videocam"
                    color: Theme.success
                }
                StatCard {
                    Layout.alignment: Qt.AlignTop
                    Layout.preferredWidth: 120
                    label: "Streaming time used"
                    value: CreditDisplay.toTime(98765432)
                    iconName: "history"
                    color: Theme.danger
                    caption: "narrow card, long value"
                }
            }

            SectionHeader {
                Layout.fillWidth: true
                title: "Payment history"
            }

            Flow {
                Layout.fillWidth: true
                spacing: 8

                Repeater {
                    model: ["confirmed", "Waiting", "CONFIRMING", "failed", "expired", "pending"]

                    StatusBadge {
                        required property string modelData
                        status: modelData
                    }
                }
            }

            AppCard {
                Layout.fillWidth: true
                Layout.preferredHeight: 300

                EmptyState {
                    anchors.fill: parent
                    iconName: "vpn_key"
                    title: "No API keys yet"
                    subtitle: "Create a key to call the service from your own code."

                    PrimaryButton {
                        label: "Create key"
                        iconName: "add"
                        action: Action {}
                    }
                }
            }
        }

        // Right column: buttons, fields, check boxes, banner, copy fields.
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: 18

            ErrorBanner {
                Layout.fillWidth: true
                text: "Invalid email or password."
            }

            Flow {
                Layout.fillWidth: true
                spacing: 12

                PrimaryButton { label: "Sign In"; action: Action {} }
                PrimaryButton { label: "Disabled" }
                PrimaryButton { label: "Busy"; busy: true; action: Action {} }
                AppOutlinedButton { text: "Outlined"; iconName: "upload" }
                AppTextButton { text: "Back to Sign In"; iconName: "arrow_back" }
                AppIconButton { iconName: "logout"; toolTip: "Sign out" }
                AppSpinner {}
            }

            PrimaryButton {
                Layout.fillWidth: true
                label: "Send Reset Code"
                iconName: "send"
                action: Action {}
            }

            AppTextField {
                Layout.fillWidth: true
                label: "Email address"
                placeholderText: "you@example.com"
                leadingIcon: "mail_outline"
                text: "ada@example.com"
            }
            AppTextField {
                objectName: "focusedField"
                Layout.fillWidth: true
                label: "Password"
                leadingIcon: "lock_outline"
                password: true
                text: "hunter22"
                trailing: AppIconButton { iconName: "visibility"; toolTip: "Show password" }
            }
            AppTextField {
                Layout.fillWidth: true
                label: "Reset Code"
                placeholderText: "000000"
                leadingIcon: "pin"
                errorText: "Enter all 6 digits"
                text: "12345"
            }

            RowLayout {
                spacing: 24
                AppCheckBox { text: "Unticked" }
                AppCheckBox { text: "Ticked"; checked: true }
            }

            CopyField {
                Layout.fillWidth: true
                value: "TQn9Y2khEsLJW1ChVWFMSMeRDow5KcbLSE-a-very-long-wallet-address-that-is-cut"
            }
            CopyField {
                objectName: "copiedField"
                Layout.fillWidth: true
                value: "0x52908400098527886E0F7030069857D2E4169EE7"
            }
        }
    }
}
