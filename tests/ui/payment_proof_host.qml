import QtQuick
import Velmora

// The proof dialog over a plain page, as the billing page opens it.
Item {
    id: root

    property alias dialog: dialog

    implicitWidth: 1280
    implicitHeight: 800

    Rectangle {
        anchors.fill: parent
        color: Theme.background

        Text {
            x: 40
            y: 40
            text: "Billing"
            font: Theme.displayMedium
            color: Theme.textPrimary
        }
    }

    PaymentProofDialog {
        id: dialog

        paymentId: "pay_3f9a2c71d04e8b15"
    }
}
