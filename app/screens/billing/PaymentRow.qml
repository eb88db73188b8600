pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Velmora

// One payment of the history; a failed or expired one is drawn muted and
// brings no credits. A payment still waiting offers its instructions and a
// proof upload.
ColumnLayout {
    id: row

    required property BillingScreenState billing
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

            PaymentActionChip {
                objectName: "instructionsChip"
                Layout.alignment: Qt.AlignRight
                visible: row.modelData.canUploadProof
                text: "Instructions"
                iconName: "receipt_long"
                Accessible.name: "Payment instructions for payment " + row.modelData.paymentId
                onClicked: row.billing.showInstructions(row.modelData.paymentId)
            }
            PaymentActionChip {
                objectName: "uploadProofChip"
                Layout.alignment: Qt.AlignRight
                visible: row.modelData.canUploadProof
                text: "Upload proof"
                iconName: "upload"
                Accessible.name: "Upload proof for payment " + row.modelData.paymentId
                onClicked: row.billing.showPaymentProofDialog(row.modelData.paymentId)
            }
        }
    }
}
