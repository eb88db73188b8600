import QtQuick
import QtQuick.Controls.Basic
import Velmora

// Stand-in for the payment proof dialog: the interface the billing page uses
// (paymentId, open()); the dialog itself replaces this file.
Popup {
    id: root

    property string paymentId

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    padding: 24

    background: Rectangle {
        color: Theme.surface
        border.color: Theme.border
        radius: 12
    }

    Text {
        text: "Submit Payment Proof — Payment #" + root.paymentId
        textFormat: Text.PlainText
        color: Theme.textPrimary
    }
}
