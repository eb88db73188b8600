pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Velmora

// The scheduled window of a maintenance: when it started, when it is
// expected to end and, while it runs, the time it has left.
AppCard {
    id: root

    required property MaintenanceScreenState maintenance

    padding: 18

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
                font: Theme.overline
                color: Theme.accent
                textFormat: Text.PlainText
            }
        }

        ScheduleRow {
            objectName: "scheduleStart"
            Layout.fillWidth: true
            visible: root.maintenance.hasStart
            label: "Starts"
            value: root.maintenance.startText
        }

        ScheduleRow {
            objectName: "scheduleEnd"
            Layout.fillWidth: true
            visible: root.maintenance.hasEnd
            label: "Expected end"
            value: root.maintenance.endText
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.topMargin: 2
            implicitHeight: Theme.dividerThickness
            visible: root.maintenance.showsTimeRemaining
            color: Theme.border
        }

        Row {
            objectName: "timeRemaining"
            Layout.alignment: Qt.AlignHCenter
            visible: root.maintenance.showsTimeRemaining
            Accessible.role: Accessible.StaticText
            Accessible.name: "Est. time remaining: " + root.maintenance.timeRemainingText

            Text {
                text: "Est. time remaining  "
                font: Theme.bodyMedium
                color: Theme.textSecondary
                textFormat: Text.PlainText
            }
            Text {
                objectName: "timeRemainingValue"
                text: root.maintenance.timeRemainingText
                font: Theme.labelLarge
                color: Theme.textPrimary
                textFormat: Text.PlainText
            }
        }
    }
}
