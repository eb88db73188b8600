pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Velmora

// Shown while the service reports maintenance: the notice, its scheduled
// window, a countdown to the next automatic check and "Check Now". The notice
// is the session's at creation; all behaviour is in MaintenanceScreenState.
ScrollPage {
    id: root

    readonly property MaintenanceScreenState maintenance: MaintenanceScreenState {
        auth: AuthProvider
    }

    focus: true
    margin: 32
    verticalMargin: 48
    spacing: 0
    maxColumnWidth: 440
    centerVertically: true

    Rectangle {
        Layout.alignment: Qt.AlignHCenter
        implicitWidth: 80
        implicitHeight: 80
        radius: 20
        color: Theme.accentTint
        border.width: Theme.borderWidth
        border.color: Theme.tint(Theme.accent, 0.30)

        AppIcon {
            anchors.centerIn: parent
            name: "construction"
            size: 40
            color: Theme.accent
        }
    }

    Text {
        objectName: "maintenanceTitle"
        Accessible.role: Accessible.Heading
        Accessible.name: root.maintenance.title
        Layout.fillWidth: true
        Layout.topMargin: 28
        text: root.maintenance.title
        font: Theme.displayMedium
        color: Theme.textPrimary
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        textFormat: Text.PlainText
    }

    Text {
        objectName: "maintenanceMessage"
        Accessible.role: Accessible.StaticText
        Accessible.name: root.maintenance.message
        Layout.fillWidth: true
        Layout.topMargin: 12
        text: root.maintenance.message
        font: Theme.bodyLarge
        color: Theme.textSecondary
        lineHeight: Theme.bodyLargeLineHeight
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        textFormat: Text.PlainText
    }

    MaintenanceSchedule {
        objectName: "scheduleCard"
        Layout.fillWidth: true
        Layout.topMargin: 28
        visible: root.maintenance.hasSchedule
        maintenance: root.maintenance
    }

    MaintenanceCountdown {
        objectName: "countdownBox"
        Layout.fillWidth: true
        Layout.topMargin: 24
        maintenance: root.maintenance
    }

    Rectangle {
        objectName: "errorHint"
        Layout.fillWidth: true
        Layout.topMargin: 16
        implicitHeight: hintRow.implicitHeight + 24
        visible: root.maintenance.hasErrorHint
        radius: Theme.fieldRadius
        color: Theme.tint(Theme.danger, 0.10)
        border.width: Theme.borderWidth
        border.color: Theme.tint(Theme.danger, 0.30)

        RowLayout {
            id: hintRow

            anchors.left: parent.left
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            anchors.leftMargin: 14
            anchors.rightMargin: 14
            spacing: 10

            AppIcon {
                Layout.alignment: Qt.AlignTop
                name: "info_outline"
                size: 18
                color: Theme.danger
            }
            Text {
                objectName: "errorHintText"
                Accessible.role: Accessible.AlertMessage
                Accessible.name: root.maintenance.errorHint
                Layout.fillWidth: true
                text: root.maintenance.errorHint
                font: Theme.bodyMedium
                color: Theme.danger
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
            }
        }
    }

    PrimaryButton {
        objectName: "checkNowButton"
        Layout.fillWidth: true
        Layout.topMargin: 24
        focus: true
        label: "Check Now"
        busy: root.maintenance.checking
        action: Action { onTriggered: root.maintenance.checkNow() }
    }
}
