pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Velmora

// Shown while the service reports maintenance: the notice, its scheduled
// window, a countdown to the next automatic check and "Check Now". The notice
// is the session's at creation; all behaviour is in MaintenanceScreenState.
FocusScope {
    id: root

    focus: true

    MaintenanceScreenState {
        id: maintenance

        auth: AuthProvider
    }

    // One row of the schedule card: the label left, the value right. A
    // screen reader reads the two as one line, "Starts: Dec 14, 3:05 PM".
    component ScheduleRow: RowLayout {
        id: row

        property string label
        property string value

        spacing: 12
        Accessible.role: Accessible.StaticText
        Accessible.name: row.label + ": " + row.value

        Text {
            text: row.label
            font: Theme.bodyMedium
            color: Theme.textMuted
            textFormat: Text.PlainText
        }
        Item { Layout.fillWidth: true }
        Text {
            text: row.value
            font: Theme.labelLarge
            color: Theme.textPrimary
            textFormat: Text.PlainText
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    Flickable {
        id: scroller

        objectName: "scroller"
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, column.implicitHeight + 96)
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column

            x: (scroller.width - column.width) / 2
            y: Math.max(48, (scroller.height - column.implicitHeight) / 2)
            width: Math.min(440, scroller.width - 64)
            spacing: 0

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
                Accessible.name: maintenance.title
                Layout.fillWidth: true
                Layout.topMargin: 28
                text: maintenance.title
                font: Theme.displayMedium
                color: Theme.textPrimary
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
            }

            Text {
                objectName: "maintenanceMessage"
                Accessible.role: Accessible.StaticText
                Accessible.name: maintenance.message
                Layout.fillWidth: true
                Layout.topMargin: 12
                text: maintenance.message
                font: Theme.bodyLarge
                color: Theme.textSecondary
                lineHeight: Theme.bodyLargeLineHeight
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
            }

            AppCard {
                objectName: "scheduleCard"
                Layout.fillWidth: true
                Layout.topMargin: 28
                visible: maintenance.hasSchedule
                padding: 18

                ColumnLayout {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    spacing: 12

                    RowLayout {
                        spacing: 8

                        AppIcon {
                            name: "schedule"
                            size: 16
                            color: Theme.accent
                        }
                        Text {
                            Accessible.role: Accessible.Heading
                            Accessible.name: "Scheduled window"
                            text: "SCHEDULED WINDOW"
                            font.family: Theme.fontFamily
                            font.pixelSize: 11
                            font.weight: 700
                            font.letterSpacing: 1.0
                            color: Theme.accent
                            textFormat: Text.PlainText
                        }
                    }

                    ScheduleRow {
                        objectName: "scheduleStart"
                        Layout.fillWidth: true
                        visible: maintenance.hasStart
                        label: "Starts"
                        value: maintenance.startText
                    }

                    ScheduleRow {
                        objectName: "scheduleEnd"
                        Layout.fillWidth: true
                        visible: maintenance.hasEnd
                        label: "Expected end"
                        value: maintenance.endText
                    }

                    Rectangle {
                        Layout.fillWidth: true
                        Layout.topMargin: 2
                        implicitHeight: Theme.dividerThickness
                        visible: maintenance.showsTimeRemaining
                        color: Theme.border
                    }

                    Row {
                        objectName: "timeRemaining"
                        Layout.alignment: Qt.AlignHCenter
                        visible: maintenance.showsTimeRemaining
                        Accessible.role: Accessible.StaticText
                        Accessible.name: "Est. time remaining: " + maintenance.timeRemainingText

                        Text {
                            text: "Est. time remaining  "
                            font: Theme.bodyMedium
                            color: Theme.textSecondary
                            textFormat: Text.PlainText
                        }
                        Text {
                            objectName: "timeRemainingValue"
                            text: maintenance.timeRemainingText
                            font.family: Theme.fontFamily
                            font.pixelSize: 13
                            font.weight: 700
                            color: Theme.textPrimary
                            textFormat: Text.PlainText
                        }
                    }
                }
            }

            Rectangle {
                objectName: "countdownBox"
                Layout.fillWidth: true
                Layout.topMargin: 24
                implicitHeight: 116
                radius: Theme.cardRadius
                color: Theme.surface
                border.width: Theme.borderWidth
                border.color: Theme.border

                ColumnLayout {
                    objectName: "countdownGroup"
                    anchors.centerIn: parent
                    spacing: 10
                    visible: !maintenance.checking
                    Accessible.role: Accessible.StaticText
                    Accessible.name: "Auto-checking in: " + maintenance.countdownText

                    Text {
                        Layout.alignment: Qt.AlignHCenter
                        text: "AUTO-CHECKING IN"
                        font.family: Theme.fontFamily
                        font.pixelSize: 11
                        font.weight: 600
                        font.letterSpacing: 1.2
                        color: Theme.textMuted
                        textFormat: Text.PlainText
                    }
                    Text {
                        objectName: "countdown"
                        Layout.alignment: Qt.AlignHCenter
                        text: maintenance.countdownText
                        // Monospaced digits keep the countdown from jittering.
                        font.family: Theme.monoFamily
                        font.pixelSize: 40
                        font.weight: 700
                        color: Theme.textPrimary
                        textFormat: Text.PlainText
                    }
                }

                ColumnLayout {
                    anchors.centerIn: parent
                    spacing: 14
                    visible: maintenance.checking

                    Text {
                        objectName: "checkingCaption"
                        Layout.alignment: Qt.AlignHCenter
                        Accessible.role: Accessible.StaticText
                        Accessible.name: "Checking server…"
                        text: "CHECKING SERVER…"
                        font.family: Theme.fontFamily
                        font.pixelSize: 11
                        font.weight: 600
                        font.letterSpacing: 1.2
                        color: Theme.textMuted
                        textFormat: Text.PlainText
                    }
                    AppSpinner {
                        Layout.alignment: Qt.AlignHCenter
                        size: 32
                    }
                }
            }

            Rectangle {
                objectName: "errorHint"
                Layout.fillWidth: true
                Layout.topMargin: 16
                implicitHeight: hintRow.implicitHeight + 24
                visible: maintenance.hasErrorHint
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
                        Accessible.name: maintenance.errorHint
                        Layout.fillWidth: true
                        text: maintenance.errorHint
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
                busy: maintenance.checking
                action: Action { onTriggered: maintenance.checkNow() }
            }
        }
    }
}
