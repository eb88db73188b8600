pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Velmora

// The payment history: a card of up to ten rows (or a placeholder while
// there are none) and the pager of its pages.
ColumnLayout {
    id: root

    required property BillingScreenState billing

    spacing: 24

    SectionHeader {
        Layout.fillWidth: true
        Layout.topMargin: 8
        title: "Payment History"
    }

    AppCard {
        objectName: "historyCard"
        Layout.fillWidth: true
        visible: root.billing.history.length > 0
        padding: 0

        ColumnLayout {
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 0

            Repeater {
                model: root.billing.history

                delegate: PaymentRow {
                    billing: root.billing
                }
            }
        }
    }

    EmptyState {
        objectName: "historyEmpty"
        Layout.fillWidth: true
        Layout.topMargin: 12
        Layout.bottomMargin: 12
        visible: root.billing.history.length === 0
        iconName: "receipt_long"
        title: "No payments yet"
        subtitle: "Your payment history will appear here"
    }

    Pager {
        objectName: "pager"
        Layout.alignment: Qt.AlignHCenter
        pager: root.billing.pager
        backButton.objectName: "previousPageButton"
        forwardButton.objectName: "nextPageButton"
        pageLabel.objectName: "pageLabel"
    }
}
