pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Velmora

// The API keys page: the list of keys with "Revoke" on each, "New Key" with
// its dialog, the one-time card that shows a new key's full text, and the
// revoke confirmation. It fills its parent; all behaviour is in
// ApiKeysScreenState.
ScrollPage {
    id: root

    readonly property ApiKeysScreenState keys: ApiKeysScreenState {}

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

    NewKeyCard {
        Layout.fillWidth: true
        keys: root.keys
    }

    // ---- information --------------------------------------------------------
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

    // ---- the list -----------------------------------------------------------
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
                keys: root.keys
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

    // ---- dialogs (over the window, not in the column) ------------------------
    CreateKeyDialog {
        objectName: "createDialog"
        keys: root.keys
    }
    RevokeKeyDialog {
        objectName: "revokeDialog"
        keys: root.keys
    }
}
