import QtQuick
import QtQuick.Layouts
import Velmora

// (No "ComponentBehavior: Bound" here: Qt 6.4's Loader creates its item in a
// context of its own, which bound components refuse; the content is loaded.
// Its reads of root resolve through the loader's context, which qmllint cannot
// follow: the component is marked for it.)

// The billing page: balance, pending payment banner, currency choice, value
// calculator, credit packs and payment history with its pages. Fills its
// parent. All behaviour is in BillingScreenState; while it loads, the page is
// only a spinner (the content, calculator included, is made anew after it).
FocusScope {
    id: root

    readonly property BillingScreenState billing: BillingScreenState {
        auth: AuthProvider
        watcher: PaymentWatcher
        onProofRequested: paymentId => proofDialog.openFor(paymentId)
    }

    focus: true

    ScrollPage {
        anchors.fill: parent
        focus: true
        scrollerName: "billingScroller"
        margin: 28
        contentVisible: !root.billing.loading

        Loader {
            Layout.fillWidth: true
            active: !root.billing.loading
            sourceComponent: page
        }
    }

    AppSpinner {
        objectName: "loadingSpinner"
        anchors.centerIn: parent
        visible: root.billing.loading
        size: 32
        lineWidth: 3
    }

    // qmllint disable unqualified
    Component {
        id: page

        ColumnLayout {
            id: column

            spacing: 24

            BillingHeader {
                Layout.fillWidth: true
            }

            InlineNotice {
                objectName: "pendingBanner"
                Layout.fillWidth: true
                visible: root.billing.hasPendingPayment
                kind: InlineNotice.Pending
                title: "Payment Pending"
                text: "Awaiting manual confirmation. You'll receive an email when your credits are added."
                actionText: "Upload Proof"
                actionIcon: "upload"
                action.objectName: "bannerUploadButton"
                horizontalPadding: 16
                verticalPadding: 14
                radius: 12
                border.color: Theme.tint(Theme.accent, 0.40)
                onActionTriggered: root.billing.showPaymentProofDialog(root.billing.pendingPaymentId)
            }

            // ---- currency choice -------------------------------------------
            ColumnLayout {
                objectName: "currencySelector"
                Layout.fillWidth: true
                spacing: 10
                visible: root.billing.currencies.length > 0

                Text {
                    text: "Currency"
                    font: Theme.titleSmall
                    color: Theme.titleSmallColor
                    textFormat: Text.PlainText
                }

                Flow {
                    Layout.fillWidth: true
                    spacing: 8

                    Repeater {
                        model: root.billing.currencies

                        delegate: CurrencyChip {
                            billing: root.billing
                        }
                    }
                }
            }

            RowLayout {
                objectName: "currenciesLoading"
                visible: root.billing.currencies.length === 0
                spacing: 10

                AppSpinner {
                    size: 14
                    running: parent.visible
                }
                Text {
                    text: "Loading currencies…"
                    font: Theme.bodyMedium
                    color: Theme.textSecondary
                    textFormat: Text.PlainText
                }
            }

            CreditCalculator {
                Layout.fillWidth: true
                creditsPerDollar: root.billing.creditsPerDollar
                secondsPerCredit: root.billing.secondsPerCredit
            }

            // ---- packs -----------------------------------------------------
            Text {
                text: "Choose a Pack"
                font: Theme.headlineSmall
                color: Theme.headlineSmallColor
                textFormat: Text.PlainText
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }

            GridLayout {
                id: packGrid

                // From the width the page gives the grid (the grid's own width
                // follows its cards).
                readonly property int columnCount: column.width > 800 ? 4 : 2
                readonly property real cardWidth: (column.width - (packGrid.columnCount - 1) * packGrid.columnSpacing) / packGrid.columnCount

                objectName: "packGrid"
                Layout.fillWidth: true
                columns: packGrid.columnCount
                columnSpacing: 16
                rowSpacing: 16

                Repeater {
                    model: root.billing.packs

                    delegate: PackCard {
                        billing: root.billing
                        Layout.preferredWidth: packGrid.cardWidth
                        Layout.preferredHeight: packGrid.cardWidth / 0.72
                    }
                }
            }

            PaymentHistory {
                Layout.fillWidth: true
                billing: root.billing
            }
        }
    }
    // qmllint enable unqualified

    // The title and the balance beside it.
    component BillingHeader: RowLayout {
        spacing: 16

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4

            Text {
                Layout.fillWidth: true
                text: "Billing"
                font: Theme.displaySmall
                color: Theme.displaySmallColor
                textFormat: Text.PlainText
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Text {
                Layout.fillWidth: true
                text: "Top up your streaming time"
                font: Theme.bodyMedium
                color: Theme.textSecondary
                textFormat: Text.PlainText
            }
        }

        Rectangle {
            implicitWidth: balanceRow.implicitWidth + 28
            implicitHeight: balanceRow.implicitHeight + 20
            radius: 10
            color: Theme.surface
            border.width: Theme.borderWidth
            border.color: Theme.border
            Accessible.role: Accessible.StaticText
            Accessible.name: "Balance " + balanceText.text

            RowLayout {
                id: balanceRow

                anchors.centerIn: parent
                spacing: 8

                AppIcon {
                    name: "timer"
                    size: 18
                    color: Theme.accent
                }
                Text {
                    id: balanceText

                    objectName: "balanceText"
                    text: CreditDisplay.toTime(AuthProvider.user.credits)
                    font: Theme.titleLarge
                    color: Theme.textPrimary
                    textFormat: Text.PlainText
                }
            }
        }
    }

    PaymentInstructionsDialog {
        controller: root.billing
    }

    PaymentSuccessDialog {
        controller: root.billing
    }

    PaymentProofDialog {
        id: proofDialog

        onProofSent: root.billing.proofSent()

        function openFor(paymentId: string) {
            proofDialog.paymentId = paymentId
            proofDialog.open()
        }
    }
}
