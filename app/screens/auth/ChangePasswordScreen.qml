pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Velmora

// The password change page of the workspace: the form (or, once the service
// accepted the change, the success view), centred and scrolling when the
// window is short. The shell's title says where the user is, so the page has
// no title bar of its own. All rules are in ChangePasswordScreenState.
FocusScope {
    id: root

    readonly property ChangePasswordScreenState change: ChangePasswordScreenState {
        router: Router
    }

    focus: true

    // A line of the tips card: a check mark and the tip, muted until the new
    // password meets it, then ticked in the success colour.
    component TipRow: Item {
        id: tip

        required property string text
        property bool met: false

        implicitWidth: tipText.x + tipText.implicitWidth
        implicitHeight: Math.max(16, tipText.implicitHeight)
        Accessible.role: Accessible.StaticText
        Accessible.name: tip.text + (tip.met ? ": done" : ": not yet")

        AppIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: tip.met ? "check_circle" : "check"
            size: 14
            color: tip.met ? Theme.success : Theme.textMuted
        }
        Text {
            id: tipText

            x: 22
            width: tip.width - tipText.x
            anchors.verticalCenter: parent.verticalCenter
            text: tip.text
            font: Theme.bodySmall
            color: tip.met ? Theme.textSecondary : Theme.textMuted
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
        }
    }

    // The eye button at the end of a password field; `what` names the field
    // ("current password"), so the three buttons are told apart.
    component VisibilityToggle: AppIconButton {
        id: eye

        property bool shownInClear: false
        required property string what

        iconName: eye.shownInClear ? "visibility_off" : "visibility"
        toolTip: (eye.shownInClear ? "Hide " : "Show ") + eye.what
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        FocusInView {
            flickable: scroller
        }

        Flickable {
            id: scroller

            objectName: "scroller"
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: width
            contentHeight: Math.max(height, body.implicitHeight + 64)
            interactive: contentHeight > height
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            ScrollBar.vertical: ScrollBar {}

            Item {
                id: body

                readonly property real columnWidth: Math.min(root.change.changed ? 420 : 500, scroller.width - 48)

                x: Math.round((scroller.width - body.columnWidth) / 2)
                y: Math.round(Math.max(32, (scroller.height - body.implicitHeight) / 2))
                width: body.columnWidth
                implicitHeight: root.change.changed ? success.implicitHeight : form.implicitHeight

                // ---- form ----------------------------------------------------
                FocusScope {
                    width: parent.width
                    implicitHeight: form.implicitHeight
                    visible: !root.change.changed
                    focus: !root.change.changed

                    ColumnLayout {
                        id: form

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
                                TipRow {
                                    objectName: "lengthTip"
                                    Layout.fillWidth: true
                                    text: "At least 8 characters"
                                    met: root.change.lengthTipMet
                                }
                                TipRow {
                                    objectName: "mixedCaseTip"
                                    Layout.fillWidth: true
                                    text: "Mix uppercase & lowercase letters"
                                    met: root.change.mixedCaseTipMet
                                }
                                TipRow {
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

                // ---- success -------------------------------------------------
                FocusScope {
                    width: parent.width
                    implicitHeight: success.implicitHeight
                    visible: root.change.changed
                    focus: root.change.changed

                    ColumnLayout {
                        id: success

                        width: parent.width
                        spacing: 0

                        Rectangle {
                            Layout.alignment: Qt.AlignHCenter
                            implicitWidth: 72
                            implicitHeight: 72
                            radius: 18
                            color: Theme.tint(Theme.success, 0.08)
                            border.width: Theme.borderWidth
                            border.color: Theme.tint(Theme.success, 0.4)

                            AppIcon {
                                anchors.centerIn: parent
                                name: "check_circle"
                                size: 36
                                color: Theme.success
                            }
                        }
                        Text {
                            objectName: "successTitle"
                            Layout.fillWidth: true
                            Layout.topMargin: 24
                            text: "Password updated!"
                            font: Theme.displaySmall
                            color: Theme.textPrimary
                            horizontalAlignment: Text.AlignHCenter
                            textFormat: Text.PlainText
                        }
                        Text {
                            Layout.fillWidth: true
                            Layout.topMargin: 10
                            text: "Your password has been changed successfully.\nA confirmation email has been sent to your inbox."
                            font: Theme.bodyMedium
                            color: Theme.textSecondary
                            lineHeight: 1.5
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.WordWrap
                            textFormat: Text.PlainText
                        }
                        PrimaryButton {
                            objectName: "backToDashboard"
                            Layout.fillWidth: true
                            Layout.topMargin: 28
                            focus: true
                            label: "Back to Dashboard"
                            action: Action { onTriggered: root.change.backToDashboard() }
                        }
                    }
                }
            }
        }
    }
}
