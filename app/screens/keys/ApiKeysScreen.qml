pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Velmora

// The API keys page: the list of keys with "Revoke" on each, "New Key" with
// its dialog, the one-time card that shows a new key's full text, and the
// revoke confirmation. It fills its parent; all behaviour is in
// ApiKeysScreenState.
FocusScope {
    id: root

    readonly property ApiKeysScreenState keys: ApiKeysScreenState {}

    // A modal box over the window: Esc and a click outside close it (the
    // answer no), as "Cancel" does. (A Dialog, so that its title is what a
    // screen reader announces; the title is drawn in the body.)
    component KeyDialog: Dialog {
        id: dialog

        default property alias content: body.data

        parent: T.Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(440, (dialog.parent ? dialog.parent.width : 440) - 64)
        modal: true
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        padding: 24

        T.Overlay.modal: Rectangle {
            color: Qt.rgba(0, 0, 0, 0.6)
        }

        enter: Transition {
            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: Theme.fastAnimation }
        }

        header: null
        footer: null

        background: Rectangle {
            color: Theme.surface
            radius: 16
            border.width: Theme.borderWidth
            border.color: Theme.border
        }

        ColumnLayout {
            id: body

            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 12

            Text {
                Layout.fillWidth: true
                text: dialog.title
                font: Theme.headlineMedium
                color: Theme.textPrimary
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
        }
    }

    // One key: its name, the prefix with the mask, when it was made and last
    // used, and "Revoke".
    component KeyCard: AppCard {
        id: card

        required property int index
        required property var modelData

        objectName: "keyCard"
        opacity: 0
        padding: 16
        Accessible.role: Accessible.ListItem
        Accessible.name: card.modelData.name + ", " + card.modelData.created
                         + (card.modelData.lastUsed !== "" ? ", " + card.modelData.lastUsed : "")

        Component.onCompleted: fadeIn.start()

        SequentialAnimation {
            id: fadeIn

            PauseAnimation { duration: card.index * 60 }
            NumberAnimation { target: card; property: "opacity"; to: 1; duration: Theme.entranceAnimation; easing.type: Easing.OutCubic }
        }

        RowLayout {
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 14

            Rectangle {
                Layout.alignment: Qt.AlignTop
                implicitWidth: 40
                implicitHeight: 40
                radius: 10
                color: Theme.accentTint

                AppIcon {
                    anchors.centerIn: parent
                    name: "vpn_key"
                    color: Theme.accent
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4

                TruncatedText {
                    objectName: "keyName"
                    Layout.fillWidth: true
                    text: card.modelData.name
                    font: Theme.titleMedium
                    color: Theme.textPrimary
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 14

                    Text {
                        objectName: "maskedKey"
                        text: card.modelData.masked
                        font.family: Theme.monoFamily
                        font.pixelSize: 12
                        color: Theme.textSecondary
                        textFormat: Text.PlainText
                    }
                    Text {
                        objectName: "createdText"
                        Layout.fillWidth: true
                        text: card.modelData.created
                        font: Theme.bodySmall
                        color: Theme.textMuted
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                    }
                }
                Text {
                    objectName: "lastUsedText"
                    Layout.fillWidth: true
                    visible: card.modelData.lastUsed !== ""
                    text: card.modelData.lastUsed
                    font: Theme.bodySmall
                    color: Theme.textMuted
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                }
            }

            AppTextButton {
                objectName: "revokeButton"
                text: "Revoke"
                iconName: "delete_outline"
                foreground: Theme.danger
                enabled: !card.modelData.revoking
                Accessible.name: "Revoke " + card.modelData.name
                onClicked: root.keys.revokeKey(card.index)
            }
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    FocusInView {
        flickable: scroller
    }

    Flickable {
        id: scroller

        objectName: "scroller"
        anchors.fill: parent
        contentWidth: width
        contentHeight: page.implicitHeight + 48
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: page

            x: 24
            y: 24
            width: scroller.width - 48
            spacing: 20

            SectionHeader {
                Layout.fillWidth: true
                title: "API Keys"
                subtitle: "Manage keys for accessing the streaming API"

                PrimaryButton {
                    objectName: "newKeyButton"
                    label: "New Key"
                    iconName: "add"
                    action: Action {
                        enabled: !root.keys.creating
                        onTriggered: root.keys.createKey()
                    }
                }
            }

            ErrorBanner {
                objectName: "errorBanner"
                Layout.fillWidth: true
                text: root.keys.error
            }
            ErrorBanner {
                objectName: "noticeBanner"
                Layout.fillWidth: true
                notice: true
                text: root.keys.notice
            }

            // ---- the one-time card ------------------------------------------
            Rectangle {
                id: newKeyCard

                objectName: "newKeyCard"
                Layout.fillWidth: true
                visible: root.keys.hasNewKey
                implicitHeight: newKeyColumn.implicitHeight + 40
                radius: Theme.cardRadius
                color: Theme.tint(Theme.success, 0.08)
                border.width: Theme.borderWidth
                border.color: Theme.tint(Theme.success, 0.30)
                Accessible.role: Accessible.AlertMessage
                Accessible.name: "Key created — copy it now!"

                transform: Translate {
                    id: shakeOffset
                }

                Connections {
                    target: root.keys

                    function onNewKeyChanged() {
                        if (root.keys.hasNewKey)
                            shake.restart()
                    }
                }

                SequentialAnimation {
                    id: shake

                    objectName: "newKeyShake"

                    NumberAnimation { target: shakeOffset; property: "x"; to: -10; duration: 60; easing.type: Easing.OutQuad }
                    NumberAnimation { target: shakeOffset; property: "x"; to: 10; duration: 90; easing.type: Easing.InOutQuad }
                    NumberAnimation { target: shakeOffset; property: "x"; to: -7; duration: 80; easing.type: Easing.InOutQuad }
                    NumberAnimation { target: shakeOffset; property: "x"; to: 7; duration: 70; easing.type: Easing.InOutQuad }
                    NumberAnimation { target: shakeOffset; property: "x"; to: -3; duration: 50; easing.type: Easing.InOutQuad }
                    NumberAnimation { target: shakeOffset; property: "x"; to: 0; duration: 50; easing.type: Easing.OutQuad }
                }

                ColumnLayout {
                    id: newKeyColumn

                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.margins: 20
                    spacing: 10

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 8

                        AppIcon {
                            name: "check_circle"
                            color: Theme.success
                        }
                        Text {
                            Layout.fillWidth: true
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            text: "Key created — copy it now!"
                            font: Theme.titleMedium
                            color: Theme.success
                            wrapMode: Text.Wrap
                            textFormat: Text.PlainText
                        }
                    }
                    Text {
                        Layout.fillWidth: true
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        text: "This key will never be shown again. Store it safely."
                        font: Theme.bodyMedium
                        color: Theme.textSecondary
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                    }
                    CopyField {
                        objectName: "newKeyField"
                        label: "New API key"
                        Layout.fillWidth: true
                        Layout.topMargin: 4
                        value: root.keys.newKey
                    }
                    AppTextButton {
                        objectName: "savedButton"
                        Layout.alignment: Qt.AlignRight
                        text: "I've saved it"
                        onClicked: root.keys.dismissNewKey()
                    }
                }
            }

            // ---- information ------------------------------------------------
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: infoRow.implicitHeight + 28
                radius: 10
                color: Theme.accentTint

                RowLayout {
                    id: infoRow

                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.leftMargin: 16
                    anchors.rightMargin: 16
                    spacing: 12

                    AppIcon {
                        Layout.alignment: Qt.AlignTop
                        name: "info_outline"
                        color: Theme.accent
                    }
                    Text {
                        Layout.fillWidth: true
                        text: "Use these keys in your apps to call the Velmora API. Never share them publicly. Keys authenticate to our platform."
                        font: Theme.bodyMedium
                        color: Theme.textPrimary
                        lineHeight: Theme.bodyMediumLineHeight
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                    }
                }
            }

            // ---- the list ---------------------------------------------------
            Item {
                Layout.fillWidth: true
                implicitHeight: 200
                visible: root.keys.loading

                AppSpinner {
                    objectName: "spinner"
                    anchors.centerIn: parent
                    size: 32
                }
            }

            // (A positioner, not a layout: Qt 6.4's layouts can crash when a
            // Repeater inside them replaces its items.)
            Column {
                id: keyList

                objectName: "keyList"
                Layout.fillWidth: true
                visible: !root.keys.loading && root.keys.keyCount > 0
                spacing: 12

                Repeater {
                    model: root.keys.keys

                    delegate: KeyCard {
                        width: keyList.width
                    }
                }
            }

            EmptyState {
                objectName: "emptyState"
                Layout.fillWidth: true
                Layout.topMargin: 24
                visible: !root.keys.loading && root.keys.keyCount === 0
                iconName: "vpn_key"
                title: "No API keys yet"
                subtitle: "Create your first key to start using the API"

                PrimaryButton {
                    objectName: "createFirstKeyButton"
                    label: "Create First Key"
                    action: Action {
                        enabled: !root.keys.creating
                        onTriggered: root.keys.createKey()
                    }
                }
            }
        }
    }

    // ---- dialogs ------------------------------------------------------------
    KeyDialog {
        id: createDialog

        objectName: "createDialog"
        title: "Create API Key"
        visible: root.keys.createDialogOpen
        onOpened: {
            nameField.text = root.keys.keyName
            nameField.field.selectAll()
            nameField.field.forceActiveFocus()
        }
        onClosed: root.keys.cancelCreate()

        Text {
            Layout.fillWidth: true
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            text: "Give your key a name to identify it later."
            font: Theme.bodyMedium
            color: Theme.textSecondary
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
        AppTextField {
            id: nameField

            objectName: "keyNameField"
            Layout.fillWidth: true
            Layout.topMargin: 4
            label: "Key name"
            onTextChanged: root.keys.keyName = nameField.text
            onAccepted: root.keys.confirmCreate()
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            Layout.topMargin: 8
            spacing: 8

            AppTextButton {
                objectName: "cancelCreateButton"
                text: "Cancel"
                onClicked: root.keys.cancelCreate()
            }
            PrimaryButton {
                objectName: "confirmCreateButton"
                label: "Create"
                action: Action {
                    onTriggered: root.keys.confirmCreate()
                }
            }
        }
    }

    KeyDialog {
        id: revokeDialog

        objectName: "revokeDialog"
        title: "Revoke Key"
        visible: root.keys.revokeDialogOpen
        onOpened: cancelRevokeButton.forceActiveFocus()
        onClosed: root.keys.cancelRevoke()

        Text {
            objectName: "revokeQuestion"
            Layout.fillWidth: true
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            text: root.keys.revokeQuestion
            font: Theme.bodyMedium
            color: Theme.textSecondary
            lineHeight: Theme.bodyMediumLineHeight
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            Layout.topMargin: 8
            spacing: 8

            AppTextButton {
                id: cancelRevokeButton

                objectName: "cancelRevokeButton"
                text: "Cancel"
                onClicked: root.keys.cancelRevoke()
            }
            Button {
                id: confirmRevoke

                objectName: "confirmRevokeButton"
                text: "Revoke"
                hoverEnabled: true
                font: Theme.raisedButton
                leftPadding: Theme.buttonPaddingX
                rightPadding: Theme.buttonPaddingX
                topPadding: 10
                bottomPadding: 10
                Keys.onReturnPressed: confirmRevoke.clicked()
                Keys.onEnterPressed: confirmRevoke.clicked()
                onClicked: root.keys.confirmRevoke()

                contentItem: Text {
                    text: confirmRevoke.text
                    font: confirmRevoke.font
                    color: Theme.textOnDanger
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    textFormat: Text.PlainText
                }

                background: Rectangle {
                    radius: Theme.buttonRadius
                    color: confirmRevoke.down ? Qt.darker(Theme.danger, 1.2) : confirmRevoke.hovered ? Qt.lighter(Theme.danger, 1.1) : Theme.danger

                    FocusRing {
                        shown: confirmRevoke.visualFocus
                        radius: Theme.buttonRadius + 2
                    }
                }
            }
        }
    }
}
