pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Velmora

// What the proof dialog shows once the service took the proof: a check, the
// promise of a review and "Done" (doneClicked()).
ColumnLayout {
    id: view

    readonly property alias doneButton: done

    signal doneClicked

    objectName: "proofSuccess"
    spacing: 0

    AppIcon {
        Layout.alignment: Qt.AlignHCenter
        name: "check_circle"
        size: 64
        color: Theme.success
    }
    Text {
        Layout.fillWidth: true
        Layout.topMargin: 16
        text: "Proof Submitted!"
        font: Theme.headlineLarge
        color: Theme.textPrimary
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    PaymentLabel {
        objectName: "proofSuccessText"
        Layout.fillWidth: true
        Layout.topMargin: 10
        text: "Our team will review your payment and add your credits shortly. You will receive a confirmation email once approved."
        font: Theme.bodyMedium
        color: Theme.textSecondary
        lineHeight: Theme.bodyMediumLineHeight
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }
    PrimaryButton {
        id: done

        objectName: "proofDoneButton"
        Layout.fillWidth: true
        Layout.topMargin: 24
        label: "Done"
        Accessible.name: "Done"
        action: Action {
            onTriggered: view.doneClicked()
        }
    }
}
