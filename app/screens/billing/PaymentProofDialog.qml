pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Velmora

// The payment proof dialog: a receipt image (from a file or the camera), the
// transaction hash and a note, sent for one payment. Set paymentId, then
// open(). At most 440 wide, it scrolls when the window is short; ×, Done, Esc
// and a click outside close it, also during an upload (whose answer is then
// dropped). A file dragged onto the attachment box is taken like a picked
// one. "Take a Photo" asks the platform for its cameras when the source
// sheet opens and is disabled when there is none. Hints and errors are
// labels in the accessibility tree. All behaviour is in
// PaymentProofDialogState (controller).
AppDialog {
    id: root

    property string paymentId
    readonly property PaymentProofDialogState controller: PaymentProofDialogState {}
    readonly property CameraDevices cameras: CameraDevices {}
    // The sheet's "Take a Photo" has nothing to take a photo with.
    readonly property bool noCamera: root.cameras.known ? root.cameras.none : cameraPicker.cameraMissing

    // The service accepted a proof for this payment.
    signal proofSent(string paymentId)

    objectName: "paymentProofDialog"
    title: root.controller.done ? "Proof Submitted!" : "Submit Payment Proof"
    maxWidth: 440
    sideMargin: 16
    height: root.parent ? Math.min(root.implicitHeight, root.parent.height - 48) : root.implicitHeight
    padding: 0
    onAboutToShow: root.controller.begin(root.paymentId)
    onClosed: root.controller.close()

    // The one child sizes the dialog (implicit height) and fills it.
    Flickable {
        id: scroller

        objectName: "proofScroll"
        anchors.fill: parent
        implicitHeight: content.implicitHeight
        contentWidth: scroller.width
        contentHeight: content.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        ScrollBar.vertical: ScrollBar {
            policy: scroller.contentHeight > scroller.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }

        ImageFilePicker {
            id: filePicker

            title: "Choose a screenshot or receipt"
            onPicked: fileUrl => root.controller.pickImage(fileUrl)
        }

        Item {
            id: content

            width: scroller.width
            implicitHeight: root.controller.done ? success.implicitHeight + 56 : form.implicitHeight + 48

            ColumnLayout {
                id: form

                objectName: "proofForm"
                visible: !root.controller.done
                x: 24
                y: 20
                width: content.width - 48
                spacing: 0

                // Header: upload tile, title and payment, ×.
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 12

                    Rectangle {
                        implicitWidth: 40
                        implicitHeight: 40
                        radius: 10
                        color: Theme.accentTint

                        AppIcon {
                            anchors.centerIn: parent
                            name: "upload_file"
                            color: Theme.accent
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2

                        Text {
                            Layout.fillWidth: true
                            text: "Submit Payment Proof"
                            font: Theme.headlineSmall
                            color: Theme.textPrimary
                            elide: Text.ElideRight
                            textFormat: Text.PlainText
                            Accessible.role: Accessible.Heading
                            Accessible.name: text
                        }
                        PaymentLabel {
                            objectName: "proofPaymentLine"
                            Layout.fillWidth: true
                            text: "Payment #" + root.controller.paymentId
                            font: Theme.labelMedium
                            color: Theme.textMuted
                            elide: Text.ElideMiddle
                        }
                    }
                    AppIconButton {
                        objectName: "proofCloseButton"
                        Layout.alignment: Qt.AlignTop
                        iconName: "close"
                        toolTip: "Close"
                        onClicked: root.close()
                    }
                }

                PaymentLabel {
                    objectName: "proofHint"
                    Layout.fillWidth: true
                    Layout.topMargin: 16
                    text: "Upload a screenshot or photo of your transaction receipt. Accepted: JPG, PNG, WEBP."
                    font: Theme.bodyMedium
                    color: Theme.textSecondary
                    lineHeight: Theme.bodyMediumLineHeight
                    wrapMode: Text.Wrap
                }

                ProofAttachmentBox {
                    Layout.fillWidth: true
                    Layout.topMargin: 16
                    focus: true
                    controller: root.controller
                    onSourceRequested: sourceSheet.open()
                }

                Text {
                    objectName: "errorUnderBox"
                    Layout.fillWidth: true
                    Layout.topMargin: 8
                    visible: root.controller.errorUnderBox
                    text: root.controller.errorText
                    font: Theme.bodySmall
                    color: Theme.danger
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: text
                }

                AppTextField {
                    id: hashField

                    objectName: "txHashField"
                    Layout.fillWidth: true
                    Layout.topMargin: 20
                    label: "Transaction Hash / ID  (optional)"
                    placeholderText: "e.g. 0xabc123..."
                    textFont: Theme.mono
                    inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                    text: root.controller.txHash
                    onTextChanged: root.controller.txHash = hashField.text
                    onAccepted: root.controller.submit()
                    // The hint is read out beside the field's name.
                    Component.onCompleted: hashField.field.Accessible.description = hashField.placeholderText
                }

                Text {
                    Layout.fillWidth: true
                    Layout.topMargin: 16
                    text: "Additional Notes  (optional)"
                    font: Theme.fieldLabel
                    color: notesField.activeFocus ? Theme.accent : Theme.fieldLabelColor
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                    // The field below carries this name.
                    Accessible.ignored: true
                }

                // Three lines; a longer note scrolls inside.
                ScrollView {
                    Layout.fillWidth: true
                    Layout.topMargin: 6
                    Layout.preferredHeight: notesMetrics.height * 3 + notesField.topPadding + notesField.bottomPadding

                    FontMetrics {
                        id: notesMetrics

                        font: Theme.fieldText
                    }

                    TextArea {
                        id: notesField

                        objectName: "notesField"
                        placeholderText: "Any extra info to help us verify faster…"
                        placeholderTextColor: Theme.fieldHintColor
                        font: Theme.fieldText
                        color: Theme.textPrimary
                        selectionColor: Theme.tint(Theme.accent, 0.35)
                        selectedTextColor: Theme.textPrimary
                        wrapMode: TextEdit.Wrap
                        leftPadding: 14
                        rightPadding: 14
                        topPadding: 12
                        bottomPadding: 12
                        Accessible.name: "Additional Notes (optional)"
                        Accessible.description: placeholderText
                        KeyNavigation.priority: KeyNavigation.BeforeItem
                        KeyNavigation.tab: submitButton
                        KeyNavigation.backtab: hashField.field
                        text: root.controller.notes
                        onTextChanged: root.controller.notes = notesField.text

                        background: Rectangle {
                            radius: Theme.fieldRadius
                            color: Theme.surfaceRaised
                            border.color: notesField.activeFocus ? Theme.accent : Theme.border
                            border.width: notesField.activeFocus ? Theme.fieldFocusBorderWidth : Theme.borderWidth
                        }
                    }
                }

                InlineNotice {
                    objectName: "errorInForm"
                    Layout.fillWidth: true
                    Layout.topMargin: 16
                    visible: root.controller.errorInForm
                    kind: InlineNotice.Error
                    text: root.controller.errorText
                    textFont: Theme.bodySmall
                    horizontalPadding: 12
                    border.color: Theme.tint(Theme.danger, 0.4)
                    label.objectName: "errorInFormText"
                }

                PrimaryButton {
                    id: submitButton

                    objectName: "submitProofButton"
                    Layout.fillWidth: true
                    Layout.topMargin: 20
                    label: root.controller.uploading ? "Uploading…" : "Submit Proof"
                    iconName: "upload"
                    busy: root.controller.uploading
                    busyShowsLabel: true
                    Accessible.name: submitButton.text
                    action: Action {
                        onTriggered: root.controller.submit()
                    }
                }
            }

            ProofSuccessView {
                id: success

                visible: root.controller.done
                x: 28
                y: 28
                width: content.width - 56
                onDoneClicked: root.close()
            }
        }
    }

    Connections {
        target: root.controller

        // The success view takes the place of the form: give it the keyboard.
        function onDoneChanged() { if (root.controller.done) success.doneButton.forceActiveFocus(); }
        function onProofSent(paymentId) { root.proofSent(paymentId); }
    }

    ProofSourceSheet {
        id: sourceSheet

        objectName: "proofSourceSheet"
        noCamera: root.noCamera
        // Asked each time the sheet opens, never before: nothing is loaded
        // for the camera until a picture is wanted.
        onAboutToShow: root.cameras.refresh()
        onGalleryChosen: filePicker.open()
        onCameraChosen: cameraPicker.open()
    }

    CameraCapturePicker {
        id: cameraPicker

        title: "Photograph your receipt"
        onPicked: fileUrl => root.controller.pickImage(fileUrl)
    }
}
