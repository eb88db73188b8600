import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Velmora

// (No "ComponentBehavior: Bound" here: Qt 6.4's Loader creates its item in a
// context of its own, which bound components refuse; the content is loaded.)

// The billing page: balance, pending payment banner, currency choice, value
// calculator, credit packs and payment history with its pages. Fills its
// parent. All behaviour is in BillingScreenState; while it loads, the page is
// only a spinner (the content, calculator included, is made anew after it).
FocusScope {
    id: root

    focus: true

    BillingScreenState {
        id: billing

        auth: AuthProvider
        watcher: PaymentWatcher
        onProofRequested: paymentId => proofDialog.openFor(paymentId)
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    AppSpinner {
        objectName: "loadingSpinner"
        anchors.centerIn: parent
        visible: billing.loading
        size: 32
        lineWidth: 3
    }

    FocusInView {
        flickable: scroller
    }

    Flickable {
        id: scroller

        objectName: "billingScroller"
        anchors.fill: parent
        visible: !billing.loading
        contentWidth: width
        contentHeight: content.item ? content.item.implicitHeight + 56 : 0
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ScrollBar.vertical: ScrollBar {}

        Loader {
            id: content

            x: 28
            y: 28
            width: scroller.width - 56
            active: !billing.loading
            sourceComponent: page
        }
    }

    Component {
        id: page

        ColumnLayout {
            id: column

            spacing: 24

            // ---- header: title and balance ---------------------------------
            RowLayout {
                Layout.fillWidth: true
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

            // ---- pending payment banner ------------------------------------
            Rectangle {
                objectName: "pendingBanner"
                Layout.fillWidth: true
                visible: billing.hasPendingPayment
                implicitHeight: bannerRow.implicitHeight + 28
                radius: 12
                color: Theme.tint(Theme.accent, 0.08)
                border.width: Theme.borderWidth
                border.color: Theme.tint(Theme.accent, 0.40)

                RowLayout {
                    id: bannerRow

                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.leftMargin: 16
                    anchors.rightMargin: 10
                    spacing: 14

                    AppSpinner {
                        size: 18
                        running: billing.hasPendingPayment
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2

                        Text {
                            Layout.fillWidth: true
                            text: "Payment Pending"
                            font: Theme.titleMedium
                            color: Theme.accent
                            textFormat: Text.PlainText
                        }
                        Text {
                            Layout.fillWidth: true
                            text: "Awaiting manual confirmation. You'll receive an email when your credits are added."
                            font: Theme.bodyMedium
                            color: Theme.textSecondary
                            wrapMode: Text.WordWrap
                            textFormat: Text.PlainText
                        }
                    }
                    AppTextButton {
                        objectName: "bannerUploadButton"
                        text: "Upload Proof"
                        iconName: "upload"
                        Accessible.name: "Upload Proof"
                        onClicked: billing.showPaymentProofDialog(billing.pendingPaymentId)
                    }
                }
            }

            // ---- currency choice -------------------------------------------
            ColumnLayout {
                objectName: "currencySelector"
                Layout.fillWidth: true
                spacing: 10
                visible: billing.currencies.length > 0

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
                        model: billing.currencies

                        delegate: CurrencyChip {}
                    }
                }
            }

            RowLayout {
                objectName: "currenciesLoading"
                visible: billing.currencies.length === 0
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

            // ---- value calculator ------------------------------------------
            CreditCalculator {
                Layout.fillWidth: true
                creditsPerDollar: billing.creditsPerDollar
                secondsPerCredit: billing.secondsPerCredit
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
                    model: billing.packs

                    delegate: PackCard {
                        Layout.preferredWidth: packGrid.cardWidth
                        Layout.preferredHeight: packGrid.cardWidth / 0.72
                    }
                }
            }

            // ---- payment history -------------------------------------------
            SectionHeader {
                Layout.fillWidth: true
                Layout.topMargin: 8
                title: "Payment History"
            }

            AppCard {
                objectName: "historyCard"
                Layout.fillWidth: true
                visible: billing.history.length > 0
                padding: 0

                ColumnLayout {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    spacing: 0

                    Repeater {
                        model: billing.history.slice(0, 10)

                        delegate: PaymentRow {}
                    }
                }
            }

            EmptyState {
                objectName: "historyEmpty"
                Layout.fillWidth: true
                Layout.topMargin: 12
                Layout.bottomMargin: 12
                visible: billing.history.length === 0
                iconName: "receipt_long"
                title: "No payments yet"
                subtitle: "Your payment history will appear here"
            }

            RowLayout {
                objectName: "pager"
                Layout.alignment: Qt.AlignHCenter
                visible: billing.pagerShown
                spacing: 12

                AppIconButton {
                    objectName: "previousPageButton"
                    iconName: "chevron_left"
                    toolTip: "Previous page"
                    enabled: billing.canGoPrevious
                    Accessible.name: billing.previousPageName
                    onClicked: billing.previousPage()
                }
                Text {
                    objectName: "pageLabel"
                    text: billing.pageLabel
                    font: Theme.labelLarge
                    color: Theme.textSecondary
                    textFormat: Text.PlainText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                AppIconButton {
                    objectName: "nextPageButton"
                    iconName: "chevron_right"
                    toolTip: "Next page"
                    enabled: billing.canGoNext
                    Accessible.name: billing.nextPageName
                    onClicked: billing.nextPage()
                }
            }
        }
    }

    // A currency to pay with; the chosen one is highlighted.
    component CurrencyChip: AbstractButton {
        id: chip

        required property var modelData
        readonly property bool selected: chip.modelData.id === billing.currencyId

        objectName: "currencyChip"
        hoverEnabled: true
        focusPolicy: Qt.StrongFocus
        leftPadding: 12
        rightPadding: 14
        topPadding: 8
        bottomPadding: 8
        checkable: false
        Accessible.role: Accessible.RadioButton
        Accessible.name: chip.modelData.label
        Accessible.checked: chip.selected
        onClicked: billing.selectCurrency(chip.modelData.id)
        Keys.onReturnPressed: billing.selectCurrency(chip.modelData.id)
        Keys.onEnterPressed: billing.selectCurrency(chip.modelData.id)

        contentItem: RowLayout {
            spacing: 6

            AppIcon {
                name: "toll"
                size: 16
                color: chip.selected ? Theme.accent : Theme.textMuted

                Behavior on color { ColorAnimation { duration: 140 } }
            }
            Text {
                text: chip.modelData.label
                font.family: Theme.fontFamily
                font.pixelSize: 13
                font.weight: chip.selected ? Font.DemiBold : Font.Normal
                color: chip.selected ? Theme.textPrimary : Theme.textSecondary
                textFormat: Text.PlainText

                Behavior on color { ColorAnimation { duration: 140 } }
            }
        }

        background: Rectangle {
            radius: 8
            color: chip.selected ? Theme.accentTint : chip.hovered ? Theme.surfaceRaised : Theme.surface
            border.width: Theme.borderWidth
            border.color: chip.selected ? Theme.accent : Theme.border

            Behavior on color { ColorAnimation { duration: 140 } }
            Behavior on border.color { ColorAnimation { duration: 140 } }

            FocusRing {
                shown: chip.visualFocus
                radius: 10
            }
        }
    }

    // One pack for sale: its size as streaming time and its price button.
    component PackCard: Rectangle {
        id: card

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
                    font.pixelSize: 11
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
                font.family: Theme.fontFamily
                font.pixelSize: 24
                font.weight: 800
                font.letterSpacing: -0.5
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

            Button {
                id: price

                objectName: "priceButton"
                Layout.fillWidth: true
                hoverEnabled: true
                text: card.modelData.priceLabel
                font: Theme.raisedButton
                topPadding: 12
                bottomPadding: 12
                Accessible.name: "Buy " + card.modelData.label + " for " + card.modelData.priceLabel
                onClicked: billing.buy(card.index)
                Keys.onReturnPressed: billing.buy(card.index)
                Keys.onEnterPressed: billing.buy(card.index)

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

    // A small action of a history row.
    component RowChip: AbstractButton {
        id: rowChip

        property string label
        property string iconName

        hoverEnabled: true
        focusPolicy: Qt.StrongFocus
        leftPadding: 8
        rightPadding: 10
        topPadding: 4
        bottomPadding: 4
        Keys.onReturnPressed: rowChip.clicked()
        Keys.onEnterPressed: rowChip.clicked()

        contentItem: RowLayout {
            spacing: 4

            AppIcon {
                name: rowChip.iconName
                size: 13
                color: Theme.accent
            }
            Text {
                text: rowChip.label
                font.family: Theme.fontFamily
                font.pixelSize: 11
                font.weight: Font.DemiBold
                color: Theme.accent
                textFormat: Text.PlainText
            }
        }

        background: Rectangle {
            radius: 6
            color: rowChip.hovered ? Theme.tint(Theme.accent, 0.22) : Theme.accentTint
            border.width: Theme.borderWidth
            border.color: Theme.tint(Theme.accent, 0.40)

            FocusRing {
                shown: rowChip.visualFocus
                radius: 8
            }
        }
    }

    // One payment of the history; a failed or expired one is drawn muted and
    // brings no credits.
    component PaymentRow: ColumnLayout {
        id: row

        required property var modelData
        required property int index

        objectName: "paymentRow"
        Layout.fillWidth: true
        spacing: 0

        Rectangle {
            Layout.fillWidth: true
            visible: row.index > 0
            implicitHeight: Theme.dividerThickness
            color: Theme.border
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 16
            spacing: 14
            opacity: row.modelData.isEnded ? 0.6 : 1

            Rectangle {
                implicitWidth: 40
                implicitHeight: 40
                radius: 10
                color: Theme.surfaceRaised

                AppIcon {
                    anchors.centerIn: parent
                    name: "toll"
                    color: row.modelData.isEnded ? Theme.textMuted : Theme.accent
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 3

                Text {
                    Layout.fillWidth: true
                    text: row.modelData.packLabel
                    font: Theme.titleMedium
                    color: Theme.textPrimary
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                }
                Text {
                    objectName: "paymentDetail"
                    Layout.fillWidth: true
                    text: row.modelData.detailLine
                    font: Theme.bodySmall
                    color: Theme.textMuted
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                }
            }

            ColumnLayout {
                spacing: 3

                Text {
                    Layout.alignment: Qt.AlignRight
                    text: row.modelData.amountLabel
                    font: Theme.titleMedium
                    color: Theme.textPrimary
                    textFormat: Text.PlainText
                }
                Text {
                    objectName: "paymentCredits"
                    Layout.alignment: Qt.AlignRight
                    text: row.modelData.creditsLabel
                    font: Theme.labelMedium
                    color: row.modelData.isEnded ? Theme.textMuted : Theme.success
                    textFormat: Text.PlainText
                }
            }

            ColumnLayout {
                Layout.minimumWidth: 110
                spacing: 6

                StatusBadge {
                    Layout.alignment: Qt.AlignRight
                    status: row.modelData.status
                }

                RowChip {
                    objectName: "instructionsChip"
                    Layout.alignment: Qt.AlignRight
                    visible: row.modelData.canUploadProof
                    label: "Instructions"
                    iconName: "receipt_long"
                    Accessible.name: "Payment instructions for payment " + row.modelData.paymentId
                    onClicked: billing.showInstructions(row.modelData.paymentId)
                }
                RowChip {
                    objectName: "uploadProofChip"
                    Layout.alignment: Qt.AlignRight
                    visible: row.modelData.canUploadProof
                    label: "Upload proof"
                    iconName: "upload"
                    Accessible.name: "Upload proof for payment " + row.modelData.paymentId
                    onClicked: billing.showPaymentProofDialog(row.modelData.paymentId)
                }
            }
        }
    }

    PaymentInstructionsDialog {
        controller: billing
    }

    PaymentSuccessDialog {
        controller: billing
    }

    PaymentProofDialog {
        id: proofDialog

        onProofSent: billing.proofSent()

        function openFor(paymentId: string) {
            proofDialog.paymentId = paymentId
            proofDialog.open()
        }
    }
}
