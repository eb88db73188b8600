pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Velmora

// The usage history: the whole log as a table, twenty records to a page, with
// a footer that counts the records and a compact pager. It fills its parent;
// all behaviour is in UsageScreenState.
ScrollPage {
    id: root

    readonly property UsageScreenState usage: UsageScreenState {}
    // The column widths stand in the ratio 3 : 3 : 2 : 3.
    readonly property var columnShares: [3, 3, 2, 3]

    // A column title or cell, sized by its share of the row.
    component Cell: Item {
        id: cell

        required property int column
        property real unit

        width: cell.unit * root.columnShares[cell.column]
        implicitHeight: 20
    }

    SectionHeader {
        Layout.fillWidth: true
        title: "Usage History"
        subtitle: "Full log of all API calls"

        AppIconButton {
            objectName: "refreshButton"
            iconName: "refresh"
            toolTip: "Refresh"
            onClicked: root.usage.refresh()
        }
    }

    Item {
        Layout.fillWidth: true
        implicitHeight: 240
        visible: root.usage.loading

        AppSpinner {
            objectName: "spinner"
            anchors.centerIn: parent
            size: 32
        }
    }

    EmptyState {
        objectName: "emptyState"
        Layout.fillWidth: true
        Layout.topMargin: 40
        visible: !root.usage.loading && root.usage.isEmpty
        iconName: "history"
        title: "No usage yet"
        subtitle: "API calls will appear here once you start using the playground"
    }

    AppCard {
        id: table

        readonly property real unit: (table.availableWidth - 3 * 12) / 11

        objectName: "tableCard"
        Layout.fillWidth: true
        visible: !root.usage.loading && !root.usage.isEmpty
        padding: 0
        leftPadding: 20
        rightPadding: 20

        ColumnLayout {
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 0

            // Column titles.
            Row {
                Layout.fillWidth: true
                Layout.topMargin: 14
                Layout.bottomMargin: 12
                spacing: 12

                Repeater {
                    model: ["Type", "Model", "Time Used", "Date"]

                    delegate: Cell {
                        id: title

                        required property int index
                        required property string modelData

                        column: title.index
                        unit: table.unit

                        Text {
                            anchors.fill: parent
                            text: title.modelData
                            font: Theme.labelMedium
                            color: Theme.textMuted
                            verticalAlignment: Text.AlignVCenter
                            elide: Text.ElideRight
                            textFormat: Text.PlainText
                        }
                    }
                }
            }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 1
                color: Theme.border
            }

            // The page's records. (Rows that come and go live in a
            // positioner: Qt 6.4's layouts can crash when a Repeater
            // inside them replaces its items.)
            Column {
                id: recordRows

                Layout.fillWidth: true

                Repeater {
                    model: root.usage.pageRows

                    delegate: Item {
                        id: record

                        required property int index
                        required property var modelData

                        objectName: "usageRow"
                        width: recordRows.width
                        height: 52
                        opacity: 0
                        Accessible.role: Accessible.Row
                        Accessible.name: record.modelData.label + ", " + record.modelData.model + ", "
                            + record.modelData.time + ", " + record.modelData.date

                        Component.onCompleted: fadeIn.start()

                        SequentialAnimation {
                            id: fadeIn

                            PauseAnimation { duration: record.index * 20 }
                            NumberAnimation { target: record; property: "opacity"; to: 1; duration: 200; easing.type: Easing.OutCubic }
                        }

                        Row {
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 12

                            Cell {
                                column: 0
                                unit: table.unit
                                height: 32

                                Row {
                                    anchors.verticalCenter: parent.verticalCenter
                                    spacing: 10

                                    Rectangle {
                                        width: 30
                                        height: 30
                                        radius: 7
                                        color: Theme.tint(record.modelData.tone, 0.12)

                                        AppIcon {
                                            anchors.centerIn: parent
                                            name: record.modelData.iconName
                                            size: 16
                                            color: record.modelData.tone
                                        }
                                    }
                                    Text {
                                        anchors.verticalCenter: parent.verticalCenter
                                        width: table.unit * 3 - 40
                                        text: record.modelData.label
                                        font: Theme.labelLarge
                                        color: Theme.textPrimary
                                        elide: Text.ElideRight
                                        textFormat: Text.PlainText
                                    }
                                }
                            }
                            Cell {
                                column: 1
                                unit: table.unit
                                height: 32

                                Text {
                                    anchors.fill: parent
                                    text: record.modelData.model
                                    font.family: Theme.monoFamily
                                    font.pixelSize: Theme.bodySmall.pixelSize
                                    color: Theme.textSecondary
                                    verticalAlignment: Text.AlignVCenter
                                    elide: Text.ElideRight
                                    textFormat: Text.PlainText
                                }
                            }
                            Cell {
                                column: 2
                                unit: table.unit
                                height: 32

                                Row {
                                    anchors.verticalCenter: parent.verticalCenter
                                    spacing: 5

                                    AppIcon {
                                        anchors.verticalCenter: parent.verticalCenter
                                        name: "timer"
                                        size: 14
                                        color: Theme.accent
                                    }
                                    Text {
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: record.modelData.time
                                        font: Theme.labelLarge
                                        color: Theme.textPrimary
                                        textFormat: Text.PlainText
                                    }
                                }
                            }
                            Cell {
                                column: 3
                                unit: table.unit
                                height: 32

                                Text {
                                    anchors.fill: parent
                                    text: record.modelData.date
                                    font: Theme.bodyMedium
                                    color: Theme.textSecondary
                                    verticalAlignment: Text.AlignVCenter
                                    elide: Text.ElideRight
                                    textFormat: Text.PlainText
                                }
                            }
                        }

                        // A rule under every row but the last.
                        Rectangle {
                            anchors.bottom: parent.bottom
                            width: parent.width
                            height: 1
                            visible: record.index < root.usage.pageRows.length - 1
                            color: Theme.border
                        }
                    }
                }
            }

            // Footer: the count and the pager.
            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 12
                Layout.bottomMargin: 12
                spacing: 6

                Text {
                    objectName: "showingText"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    Layout.fillWidth: true
                    text: root.usage.showingText
                    font: Theme.bodySmall
                    color: Theme.textSecondary
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                }
                // Shown for a single page too: the footer keeps its disabled
                // arrows around the one chip.
                Pager {
                    visible: true
                    spacing: 6
                    pager: root.usage.pager
                    backButton.objectName: "previousPage"
                    backButton.Accessible.name: "Previous page"
                    forwardButton.objectName: "nextPage"
                    forwardButton.Accessible.name: "Next page"
                }
            }
        }
    }
}
