pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Velmora

// The password change form: the current password, the new one with its
// strength meter, its confirmation, the tips it should meet, "Update
// Password" and "Cancel". Every rule is in ChangePasswordScreenState.
FocusScope {
    id: root

    required property ChangePasswordScreenState change

    implicitHeight: column.implicitHeight

    ColumnLayout {
        id: column

        width: parent.width
        spacing: 0

        AppCard {
            Layout.fillWidth: true

            RowLayout {
                anchors.fill: parent
                spacing: 14

                Rectangle {
                    implicitWidth: 44
                    implicitHeight: 44
                    radius: 10
                    color: Theme.accentTint

                    AppIcon {
                        anchors.centerIn: parent
                        name: "lock"
                        size: 22
                        color: Theme.accent
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2

                    Text {
                        Layout.fillWidth: true
                        text: "Update your password"
                        font: Theme.titleLarge
                        color: Theme.textPrimary
                        textFormat: Text.PlainText
                    }
                    Text {
                        Layout.fillWidth: true
                        text: "Choose a strong, unique password"
                        font: Theme.bodyMedium
                        color: Theme.textSecondary
                        textFormat: Text.PlainText
                    }
                }
            }
        }

        ErrorBanner {
            objectName: "errorBanner"
            Layout.fillWidth: true
            Layout.topMargin: 20
            text: root.change.errorText
        }

        AppTextField {
            id: currentField

            objectName: "currentField"
            Layout.fillWidth: true
            Layout.topMargin: 20
            focus: true
            label: "Current Password"
            placeholderText: "Enter your current password"
            leadingIcon: "lock_outline"
            password: !root.change.showCurrent
            inputMethodHints: Qt.ImhHiddenText | Qt.ImhNoPredictiveText
            text: root.change.currentPassword
            errorText: root.change.currentError
            onTextChanged: root.change.currentPassword = currentField.text
            onAccepted: newField.forceActiveFocus()
            trailing: VisibilityToggle {
                objectName: "currentEye"
                what: "current password"
                shownInClear: root.change.showCurrent
                onClicked: root.change.showCurrent = !root.change.showCurrent
            }
        }

        AppTextField {
            id: newField

            objectName: "newField"
            Layout.fillWidth: true
            Layout.topMargin: 16
            label: "New Password"
            placeholderText: "Enter new password"
            leadingIcon: "lock_reset"
            password: !root.change.showNew
            inputMethodHints: Qt.ImhHiddenText | Qt.ImhNoPredictiveText
            text: root.change.newPassword
            errorText: root.change.newError
            onTextChanged: root.change.newPassword = newField.text
            onAccepted: confirmField.forceActiveFocus()
            trailing: VisibilityToggle {
                objectName: "newEye"
                what: "new password"
                shownInClear: root.change.showNew
                onClicked: root.change.showNew = !root.change.showNew
            }
        }

        // Strength meter: four bars, the first 1-4 in the level's colour.
        ColumnLayout {
            objectName: "strengthMeter"
            Layout.fillWidth: true
            Layout.topMargin: 10
            visible: root.change.newPassword !== ""
            spacing: 6

            RowLayout {
                Layout.fillWidth: true
                spacing: 4

                Repeater {
                    model: 4

                    delegate: Rectangle {
                        required property int index

                        Layout.fillWidth: true
                        implicitHeight: 3
                        radius: 1.5
                        color: index <= root.change.strength ? root.change.strengthColor : Theme.border
                    }
                }
            }
            Text {
                objectName: "strengthLabel"
                text: "Strength: " + root.change.strengthLabel
                font: Theme.labelMedium
                color: root.change.strengthColor
                textFormat: Text.PlainText
            }
        }

        AppTextField {
            id: confirmField

            objectName: "confirmField"
            Layout.fillWidth: true
            Layout.topMargin: 16
            label: "Confirm New Password"
            placeholderText: "Re-enter new password"
            leadingIcon: "lock_outline"
            password: !root.change.showConfirm
            inputMethodHints: Qt.ImhHiddenText | Qt.ImhNoPredictiveText
            text: root.change.confirmPassword
            errorText: root.change.confirmError
            onTextChanged: root.change.confirmPassword = confirmField.text
            onAccepted: root.change.submit()
            trailing: VisibilityToggle {
                objectName: "confirmEye"
                what: "password confirmation"
                shownInClear: root.change.showConfirm
                onClicked: root.change.showConfirm = !root.change.showConfirm
            }
        }

        AppCard {
            Layout.fillWidth: true
            Layout.topMargin: 20
            fill: Theme.surface

            ColumnLayout {
                anchors.fill: parent
                spacing: 8

                Text {
                    text: "Password tips"
                    font: Theme.labelLarge
                    color: Theme.textSecondary
                    textFormat: Text.PlainText
                }
                PasswordTip {
                    objectName: "lengthTip"
                    Layout.fillWidth: true
                    text: "At least 8 characters"
                    met: root.change.lengthTipMet
                }
                PasswordTip {
                    objectName: "mixedCaseTip"
                    Layout.fillWidth: true
                    text: "Mix uppercase & lowercase letters"
                    met: root.change.mixedCaseTipMet
                }
                PasswordTip {
                    objectName: "numberOrSymbolTip"
                    Layout.fillWidth: true
                    text: "Include numbers or special characters"
                    met: root.change.numberOrSymbolTipMet
                }
            }
        }

        PrimaryButton {
            objectName: "updateButton"
            Layout.fillWidth: true
            Layout.topMargin: 24
            label: "Update Password"
            busy: root.change.busy
            action: Action { onTriggered: root.change.submit() }
        }

        AppTextButton {
            objectName: "cancelButton"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 8
            text: "Cancel"
            onClicked: root.change.backToDashboard()
        }
    }
}
