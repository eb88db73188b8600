pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Velmora

// How to pay a pending payment: amount, network, credits, payment id and the
// wallet address with its copy button. Shown while the page's state says so;
// a click outside does not close it, Esc counts as "I'll submit proof later".
// It follows its payment: a confirmation replaces it with the success dialog,
// and when the payment fails or expires it says so and offers only Close.
// Every text is in the accessibility tree; each figure as "caption: value".
AppDialog {
    id: root

    required property BillingScreenState controller
    readonly property paymentInstructions shown: root.controller.instructions
    readonly property bool ended: root.controller.instructionsEnded
    // How long the copy button shows its check mark (ms).
    property alias copyResetDelay: copied.resetDelay

    objectName: "instructionsDialog"
    title: root.controller.instructionsTitle
    visible: root.controller.instructionsOpen
    onClosed: root.controller.closeInstructions(false)
    closeOnOutsideClick: false
    maxWidth: 500
    sideMargin: 24
    backdropOpacity: 0.7
    height: parent ? Math.min(root.implicitHeight, parent.height - 48) : root.implicitHeight
    padding: 0

    CopyFeedback {
        id: copied
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Flickable {
            id: body

            Layout.fillWidth: true
            Layout.fillHeight: true
            implicitHeight: column.implicitHeight + 48
            contentWidth: width
            contentHeight: column.implicitHeight + 48
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            ScrollBar.vertical: ScrollBar {}

            ColumnLayout {
                id: column

                x: 24
                y: 24
                width: body.width - 48
                spacing: 16

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 10

                    AppIcon {
                        name: root.ended ? "error_outline" : "schedule"
                        size: 24
                        color: root.ended ? Theme.danger : Theme.accent
                    }
                    Text {
                        objectName: "instructionsTitle"
                        Layout.fillWidth: true
                        text: root.controller.instructionsTitle
                        font: Theme.headlineLarge
                        color: Theme.textPrimary
                        wrapMode: Text.WordWrap
                        textFormat: Text.PlainText
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                }

                PaymentLabel {
                    objectName: "instructionsMessage"
                    Layout.fillWidth: true
                    text: root.controller.instructionsMessage
                    font: Theme.bodyMedium
                    color: root.ended ? Theme.danger : Theme.textSecondary
                    lineHeight: Theme.bodyMediumLineHeight
                    wrapMode: Text.WordWrap
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 10

                    // An ended payment is not to be paid: no amount, no network.
                    PaymentInfoRow {
                        objectName: "amountRow"
                        visible: !root.ended
                        label: "Amount to send"
                        value: root.shown.amountLine
                    }
                    PaymentInfoRow {
                        objectName: "networkRow"
                        visible: !root.ended
                        label: "Network"
                        value: root.shown.networkLine
                    }
                    PaymentInfoRow {
                        objectName: "creditsRow"
                        label: "Credits"
                        value: root.shown.creditsLine
                    }
                    PaymentInfoRow {
                        objectName: "paymentIdRow"
                        label: "Payment ID"
                        value: root.shown.paymentIdLine
                    }
                }

                PaymentLabel {
                    objectName: "walletLabel"
                    Layout.fillWidth: true
                    visible: !root.ended
                    text: root.shown.walletLabel
                    font: Theme.labelSmall
                    color: Theme.textSecondary
                    wrapMode: Text.WordWrap
                }

                // The address and its copy button.
                Rectangle {
                    objectName: "addressBox"
                    Layout.fillWidth: true
                    visible: !root.ended
                    Layout.topMargin: -8
                    implicitHeight: Math.max(addressText.implicitHeight, 32) + 24
                    radius: 10
                    color: Theme.background
                    border.width: Theme.borderWidth
                    border.color: Theme.tint(Theme.accent, 0.40)

                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: 14
                        anchors.rightMargin: 8
                        spacing: 8

                        TextEdit {
                            id: addressText

                            objectName: "addressText"
                            Layout.fillWidth: true
                            visible: root.shown.address !== ""
                            text: root.shown.address
                            font: Theme.mono
                            color: Theme.textPrimary
                            selectionColor: Theme.accentTint
                            selectedTextColor: Theme.textPrimary
                            readOnly: true
                            selectByMouse: true
                            wrapMode: TextEdit.WrapAnywhere
                            textFormat: TextEdit.PlainText
                            Accessible.role: Accessible.StaticText
                            Accessible.name: "Wallet address: " + root.shown.address
                        }
                        PaymentLabel {
                            objectName: "addressMissing"
                            Layout.fillWidth: true
                            visible: root.shown.address === ""
                            text: "Address not configured"
                            font: Theme.labelLarge
                            color: Theme.accent
                            wrapMode: Text.WordWrap
                        }

                        AppButtonBase {
                            id: copyButton

                            objectName: "copyAddressButton"
                            visible: root.shown.address !== ""
                            padding: 6
                            text: copied.copied ? "Address copied" : "Copy address"
                            onClicked: copied.copy(root.shown.address)

                            contentItem: Item {
                                implicitWidth: 18
                                implicitHeight: 18

                                AppIcon {
                                    objectName: "copyIcon"
                                    anchors.centerIn: parent
                                    name: "content_copy"
                                    size: 18
                                    color: copyButton.hovered ? Theme.textPrimary : Theme.textSecondary
                                    opacity: copied.copied ? 0 : 1

                                    Behavior on opacity { NumberAnimation { duration: 200 } }
                                }
                                AppIcon {
                                    objectName: "copiedIcon"
                                    anchors.centerIn: parent
                                    name: "check"
                                    size: 18
                                    color: Theme.success
                                    opacity: copied.copied ? 1 : 0

                                    Behavior on opacity { NumberAnimation { duration: 200 } }
                                }
                            }

                            background: Rectangle {
                                implicitWidth: 32
                                implicitHeight: 32
                                radius: 8
                                color: copyButton.down ? Theme.border : copyButton.hovered ? Theme.surfaceRaised : "transparent"

                                FocusRing {
                                    shown: copyButton.visualFocus
                                    radius: 10
                                }
                            }
                        }
                    }
                }

                InlineNotice {
                    Layout.fillWidth: true
                    visible: !root.ended
                    kind: InlineNotice.Warning
                    text: "Send ONLY the exact amount on the correct network. Wrong network = lost funds."
                    textFont: Theme.labelMedium
                    horizontalPadding: 12
                    verticalPadding: 10
                    border.width: 0
                }

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 10

                    AppIcon {
                        name: "info_outline"
                        size: 16
                        color: Theme.textMuted
                    }
                    PaymentLabel {
                        Layout.fillWidth: true
                        text: "Quote your Payment ID in any support message."
                        font: Theme.bodySmall
                        color: Theme.textMuted
                        wrapMode: Text.WordWrap
                    }
                }

                PrimaryButton {
                    objectName: "submitProofButton"
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                    visible: !root.ended
                    label: "Submit Payment Proof"
                    iconName: "upload"
                    Accessible.name: "Submit Payment Proof"
                    action: Action { onTriggered: root.controller.closeInstructions(true) }
                }

                AppOutlinedButton {
                    objectName: "laterButton"
                    Layout.fillWidth: true
                    Layout.topMargin: -6
                    visible: !root.ended
                    text: "I'll submit proof later"
                    Accessible.name: text
                    onClicked: root.controller.closeInstructions(false)
                }

                PrimaryButton {
                    objectName: "closeInstructionsButton"
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                    visible: root.ended
                    label: "Close"
                    Accessible.name: "Close"
                    action: Action { onTriggered: root.controller.closeInstructions(false) }
                    // The buttons it replaces had the keyboard.
                    onVisibleChanged: if (visible) forceActiveFocus()
                }
            }
        }
    }
}
