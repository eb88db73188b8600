pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import QtQuick.Templates as T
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
Popup {
    id: root

    property string paymentId
    readonly property PaymentProofDialogState controller: PaymentProofDialogState {}
    readonly property CameraDevices cameras: CameraDevices {}
    // The sheet's "Take a Photo" has nothing to take a photo with.
    readonly property bool noCamera: root.cameras.known ? root.cameras.none : cameraPicker.cameraMissing

    // The service accepted a proof for this payment.
    signal proofSent(string paymentId)

    objectName: "paymentProofDialog"
    parent: T.Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: root.parent ? Math.min(440, root.parent.width - 32) : 440
    height: root.parent ? Math.min(root.implicitHeight, root.parent.height - 48) : root.implicitHeight
    padding: 0
    onAboutToShow: root.controller.begin(root.paymentId)
    onClosed: root.controller.close()

    T.Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, 0.6)
    }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: Theme.fastAnimation }
    }

    background: Rectangle {
        color: Theme.surface
        radius: 16
        border.width: Theme.borderWidth
        border.color: Theme.border
    }

    // The full-width button of the form: a spinner and "Uploading…" while busy.
    component SubmitButton: Button {
        id: submitButton

        property bool busy: false

        hoverEnabled: true
        font: Theme.raisedButton
        topPadding: Theme.buttonPaddingY
        bottomPadding: Theme.buttonPaddingY
        Accessible.name: submitButton.text
        Keys.onReturnPressed: submitButton.clicked()
        Keys.onEnterPressed: submitButton.clicked()

        contentItem: Item {
            implicitWidth: row.implicitWidth
            implicitHeight: Math.max(caption.implicitHeight, 18)

            Row {
                id: row

                anchors.centerIn: parent
                spacing: 8

                AppSpinner {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: submitButton.busy
                    size: 16
                    color: Theme.textOnAccent
                }
                AppIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: !submitButton.busy
                    name: "upload"
                    size: 18
                    color: Theme.textOnAccent
                }
                Text {
                    id: caption

                    anchors.verticalCenter: parent.verticalCenter
                    text: submitButton.text
                    font: submitButton.font
                    color: Theme.textOnAccent
                    textFormat: Text.PlainText
                }
            }
        }

        background: Rectangle {
            radius: Theme.buttonRadius
            color: submitButton.down ? Theme.accentDark : submitButton.hovered && submitButton.enabled ? Theme.accentLight : Theme.accent
            opacity: submitButton.enabled || submitButton.busy ? 1.0 : 0.45

            FocusRing {
                shown: submitButton.visualFocus
                radius: Theme.buttonRadius + 2
            }
        }
    }

    // A small dark round control over the preview (remove, change).
    component OverlayButton: T.AbstractButton {
        id: overlayButton

        property string iconName

        focusPolicy: Qt.StrongFocus
        hoverEnabled: true
        padding: 6
        Accessible.role: Accessible.Button
        Keys.onReturnPressed: overlayButton.clicked()
        Keys.onEnterPressed: overlayButton.clicked()
        implicitWidth: overlayButton.implicitContentWidth + overlayButton.leftPadding + overlayButton.rightPadding
        implicitHeight: overlayButton.implicitContentHeight + overlayButton.topPadding + overlayButton.bottomPadding

        background: Rectangle {
            radius: height / 2
            color: overlayButton.hovered ? Qt.rgba(0, 0, 0, 0.8) : Qt.rgba(0, 0, 0, 0.6)

            FocusRing {
                shown: overlayButton.visualFocus
                radius: height / 2
            }
        }
    }

    // A static text, in the accessibility tree under its own words.
    component StaticLabel: Text {
        textFormat: Text.PlainText
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    // One entry of the source sheet: an icon tile, a title and a subtitle.
    component SourceEntry: T.AbstractButton {
        id: entry

        property string iconName
        property string subtitle

        Layout.fillWidth: true
        focusPolicy: Qt.StrongFocus
        hoverEnabled: true
        leftPadding: 20
        rightPadding: 20
        topPadding: 12
        bottomPadding: 12
        Accessible.role: Accessible.Button
        Accessible.name: entry.text
        Accessible.description: entry.subtitle
        Keys.onReturnPressed: entry.clicked()
        Keys.onEnterPressed: entry.clicked()
        implicitWidth: entry.implicitContentWidth + entry.leftPadding + entry.rightPadding
        implicitHeight: entry.implicitContentHeight + entry.topPadding + entry.bottomPadding

        background: Rectangle {
            color: entry.down ? Theme.border : entry.hovered || entry.visualFocus ? Theme.surfaceRaised : "transparent"
        }

        contentItem: RowLayout {
            spacing: 16
            opacity: entry.enabled ? 1 : 0.45

            Rectangle {
                implicitWidth: 44
                implicitHeight: 44
                radius: 12
                color: Theme.accentTint

                AppIcon {
                    anchors.centerIn: parent
                    name: entry.iconName
                    size: 22
                    color: Theme.accent
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2

                Text {
                    Layout.fillWidth: true
                    text: entry.text
                    font: Theme.titleMedium
                    color: Theme.textPrimary
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                }
                Text {
                    Layout.fillWidth: true
                    text: entry.subtitle
                    font: Theme.bodySmall
                    color: Theme.textMuted
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                }
            }
        }
    }

    // The one child sizes the popup (implicit height) and fills it.
    Flickable {
        id: scroller

        objectName: "proofScroll"
        anchors.fill: parent
        Accessible.role: Accessible.Dialog
        Accessible.name: root.controller.done ? "Proof Submitted!" : "Submit Payment Proof"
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

            // ---- the form ----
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
                        StaticLabel {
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

                StaticLabel {
                    objectName: "proofHint"
                    Layout.fillWidth: true
                    Layout.topMargin: 16
                    text: "Upload a screenshot or photo of your transaction receipt. Accepted: JPG, PNG, WEBP."
                    font: Theme.bodyMedium
                    color: Theme.textSecondary
                    lineHeight: Theme.bodyMediumLineHeight
                    wrapMode: Text.Wrap
                }

                // The attachment box: a prompt, or the picked image with its controls.
                T.AbstractButton {
                    id: attachBox

                    objectName: "attachBox"
                    Layout.fillWidth: true
                    Layout.topMargin: 16
                    Layout.preferredHeight: root.controller.hasImage ? 190 : 130
                    focus: true
                    focusPolicy: Qt.StrongFocus
                    hoverEnabled: true
                    padding: 0
                    Accessible.role: Accessible.Button
                    Accessible.name: root.controller.hasImage ? "Change the attached image" : "Attach screenshot or receipt"
                    Accessible.description: root.controller.hasImage ? "" : "Tap to attach screenshot / receipt, or drop an image file here"
                    Keys.onReturnPressed: sourceSheet.open()
                    Keys.onEnterPressed: sourceSheet.open()
                    onClicked: sourceSheet.open()

                    // A file dragged from the desktop or a file manager.
                    DropArea {
                        id: drop

                        objectName: "attachDropArea"
                        anchors.fill: parent
                        keys: ["text/uri-list"]
                        onDropped: event => root.controller.dropFiles(event.urls)
                    }

                    Behavior on Layout.preferredHeight {
                        NumberAnimation { duration: 200; easing.type: Easing.InOutQuad }
                    }

                    background: Rectangle {
                        objectName: "attachOutline"
                        radius: 12
                        color: drop.containsDrag ? Theme.tint(Theme.accent, 0.14)
                             : attachBox.hovered ? Theme.tint(Theme.accent, 0.06) : Theme.tint(Theme.accent, 0.03)
                        border.width: 1.5
                        border.color: drop.containsDrag ? Theme.accent
                                    : root.controller.errorUnderBox ? Theme.danger : Theme.tint(Theme.accent, 0.35)

                        FocusRing {
                            shown: attachBox.visualFocus
                            radius: 14
                        }
                    }

                    contentItem: Item {
                        clip: true

                        Column {
                            objectName: "attachPrompt"
                            anchors.centerIn: parent
                            spacing: 6
                            visible: !root.controller.hasImage

                            AppIcon {
                                anchors.horizontalCenter: parent.horizontalCenter
                                name: "add_photo_alternate"
                                size: 32
                                color: Theme.accent
                            }
                            Text {
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: "Tap to attach screenshot / receipt"
                                font: Theme.titleMedium
                                color: Theme.textPrimary
                                textFormat: Text.PlainText
                            }
                            Text {
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: "Gallery  ·  Camera"
                                font: Theme.labelMedium
                                color: Theme.textMuted
                                textFormat: Text.PlainText
                            }
                        }

                        // Decoded at the size it is shown at in the full-height box
                        // (never the whole photo), only ever scaled down, centred.
                        Image {
                            id: preview

                            readonly property size area: Qt.size(attachBox.width - 12, 190 - 12)
                            readonly property size shownSize: Qt.size(root.controller.imageWidth, root.controller.imageHeight)
                            readonly property bool sizeKnown: preview.shownSize.width > 0 && preview.shownSize.height > 0
                            // Which side meets the box first: that one alone sets the decoded size.
                            readonly property bool heightBound: preview.sizeKnown
                                && preview.area.height / preview.shownSize.height < preview.area.width / preview.shownSize.width
                            readonly property real fit: preview.sizeKnown
                                ? Math.min(1, preview.area.width / preview.shownSize.width, preview.area.height / preview.shownSize.height) : 1

                            objectName: "proofPreview"
                            anchors.centerIn: parent
                            visible: root.controller.hasImage
                            width: Math.min(parent.width - 12, preview.implicitWidth / Screen.devicePixelRatio)
                            height: Math.min(parent.height - 12, preview.implicitHeight / Screen.devicePixelRatio)
                            source: root.controller.imageUrl
                            sourceSize.width: !preview.sizeKnown ? Math.round(preview.area.width * Screen.devicePixelRatio)
                                : preview.heightBound ? 0 : Math.max(1, Math.round(preview.shownSize.width * preview.fit * Screen.devicePixelRatio))
                            sourceSize.height: !preview.sizeKnown ? Math.round(preview.area.height * Screen.devicePixelRatio)
                                : !preview.heightBound ? 0 : Math.max(1, Math.round(preview.shownSize.height * preview.fit * Screen.devicePixelRatio))
                            fillMode: Image.PreserveAspectFit
                            asynchronous: true
                            autoTransform: true
                            smooth: true
                        }

                        OverlayButton {
                            objectName: "removeImageButton"
                            anchors.top: parent.top
                            anchors.right: parent.right
                            anchors.margins: 8
                            visible: root.controller.hasImage
                            Accessible.name: "Remove image"
                            onClicked: root.controller.removeImage()

                            contentItem: AppIcon {
                                name: "close"
                                size: 16
                                color: "white"
                            }
                        }

                        OverlayButton {
                            objectName: "changeImageChip"
                            anchors.bottom: parent.bottom
                            anchors.right: parent.right
                            anchors.margins: 8
                            visible: root.controller.hasImage
                            leftPadding: 10
                            rightPadding: 12
                            Accessible.name: "Change image"
                            onClicked: sourceSheet.open()

                            contentItem: Row {
                                spacing: 6

                                AppIcon {
                                    anchors.verticalCenter: parent.verticalCenter
                                    name: "edit"
                                    size: 14
                                    color: "white"
                                }
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: "Change"
                                    font: Theme.labelMedium
                                    color: "white"
                                    textFormat: Text.PlainText
                                }
                            }
                        }
                    }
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
                    id: notesBox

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

                Rectangle {
                    objectName: "errorInForm"
                    Layout.fillWidth: true
                    Layout.topMargin: 16
                    visible: root.controller.errorInForm
                    implicitHeight: errorRow.implicitHeight + 24
                    radius: 8
                    color: Theme.tint(Theme.danger, 0.08)
                    border.width: Theme.borderWidth
                    border.color: Theme.tint(Theme.danger, 0.4)

                    RowLayout {
                        id: errorRow

                        anchors.fill: parent
                        anchors.margins: 12
                        spacing: 10

                        AppIcon {
                            Layout.alignment: Qt.AlignTop
                            name: "error_outline"
                            size: 18
                            color: Theme.danger
                        }
                        Text {
                            objectName: "errorInFormText"
                            Layout.fillWidth: true
                            text: root.controller.errorText
                            font: Theme.bodySmall
                            color: Theme.danger
                            wrapMode: Text.Wrap
                            textFormat: Text.PlainText
                            Accessible.role: Accessible.AlertMessage
                            Accessible.name: text
                        }
                    }
                }

                SubmitButton {
                    id: submitButton

                    objectName: "submitProofButton"
                    Layout.fillWidth: true
                    Layout.topMargin: 20
                    text: root.controller.uploading ? "Uploading…" : "Submit Proof"
                    busy: root.controller.uploading
                    enabled: !root.controller.uploading
                    onClicked: root.controller.submit()
                }
            }

            // ---- the success view ----
            ColumnLayout {
                id: success

                objectName: "proofSuccess"
                visible: root.controller.done
                x: 28
                y: 28
                width: content.width - 56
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
                StaticLabel {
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
                    id: doneButton

                    objectName: "proofDoneButton"
                    Layout.fillWidth: true
                    Layout.topMargin: 24
                    label: "Done"
                    Accessible.name: "Done"
                    action: Action {
                        onTriggered: root.close()
                    }
                }
            }
        }
    }

    Connections {
        target: root.controller

        // The success view takes the place of the form: give it the keyboard.
        function onDoneChanged() { if (root.controller.done) doneButton.forceActiveFocus(); }
        function onProofSent(paymentId) { root.proofSent(paymentId); }
    }

    // ---- picking the image ----
    Popup {
        id: sourceSheet

        objectName: "proofSourceSheet"
        parent: T.Overlay.overlay
        x: sourceSheet.parent ? (sourceSheet.parent.width - sourceSheet.width) / 2 : 0
        y: sourceSheet.parent ? sourceSheet.parent.height - sourceSheet.height : 0
        width: sourceSheet.parent ? Math.min(520, sourceSheet.parent.width) : 520
        modal: true
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        padding: 0
        bottomPadding: 12
        // Asked each time the sheet opens, never before: nothing is loaded
        // for the camera until a picture is wanted.
        onAboutToShow: root.cameras.refresh()

        T.Overlay.modal: Rectangle {
            color: Qt.rgba(0, 0, 0, 0.35)
        }

        enter: Transition {
            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: Theme.fastAnimation }
        }

        background: Item {
            // Rounded at the top only: the sheet stands on the window's edge.
            Rectangle {
                anchors.fill: parent
                anchors.bottomMargin: -16
                radius: 16
                color: Theme.surface
                border.width: Theme.borderWidth
                border.color: Theme.border
            }
        }

        contentItem: ColumnLayout {
            spacing: 0
            Accessible.role: Accessible.Dialog
            Accessible.name: "Attach a receipt"

            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 10
                Layout.bottomMargin: 10
                implicitWidth: 36
                implicitHeight: 4
                radius: 2
                color: Theme.textMuted
                opacity: 0.6
            }

            SourceEntry {
                objectName: "galleryEntry"
                focus: true
                text: "Choose from Gallery"
                subtitle: "Pick a saved screenshot"
                iconName: "photo_library"
                onClicked: {
                    sourceSheet.close();
                    filePicker.open();
                }
            }
            SourceEntry {
                objectName: "cameraEntry"
                enabled: !root.noCamera
                text: "Take a Photo"
                subtitle: root.noCamera ? "No camera found" : "Photograph your receipt"
                iconName: root.noCamera ? "no_photography" : "photo_camera"
                onClicked: {
                    sourceSheet.close();
                    cameraPicker.open();
                }
            }
        }
    }

    CameraCapturePicker {
        id: cameraPicker

        title: "Photograph your receipt"
        onPicked: fileUrl => root.controller.pickImage(fileUrl)
    }
}
