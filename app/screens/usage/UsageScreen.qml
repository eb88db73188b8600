pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Velmora

// The usage history: the whole log as a table, twenty records to a page, with
// a footer that counts the records and a compact pager. It fills its parent;
// all behaviour is in UsageScreenState.
FocusScope {
    id: root

    readonly property UsageScreenState usage: UsageScreenState {}
    // The column widths stand in the ratio 3 : 3 : 2 : 3.
    readonly property var columnShares: [3, 3, 2, 3]

    // A previous/next page button: a chevron in a small outlined square,
    // faded while disabled.
    component PageButton: AbstractButton {
        id: pageButton

        property string iconName

        implicitWidth: 32
        implicitHeight: 32
        hoverEnabled: true
        focusPolicy: Qt.StrongFocus
        Accessible.role: Accessible.Button
        Keys.onReturnPressed: pageButton.clicked()
        Keys.onEnterPressed: pageButton.clicked()

        contentItem: AppIcon {
            name: pageButton.iconName
            size: 18
            color: pageButton.enabled ? Theme.textPrimary : Theme.textMuted
        }

        background: Rectangle {
            radius: Theme.chipRadius
            color: pageButton.down ? Theme.border : pageButton.hovered && pageButton.enabled ? Theme.surfaceRaised : "transparent"
            border.width: Theme.borderWidth
            border.color: Theme.border
            opacity: pageButton.enabled ? 1 : 0.4

            FocusRing {
                shown: pageButton.visualFocus
                radius: Theme.chipRadius + 2
            }
        }
    }

    // One page chip; the current page's chip is highlighted and inert.
    component PageChip: AbstractButton {
        id: chip

        required property int index
        required property string label
        required property bool current

        implicitWidth: Math.max(32, chipLabel.implicitWidth + 16)
        implicitHeight: 32
        hoverEnabled: true
        focusPolicy: Qt.StrongFocus
        Accessible.role: Accessible.Button
        Accessible.name: "Page " + chip.label
        Accessible.description: chip.current ? "Current page" : ""
        Keys.onReturnPressed: chip.clicked()
        Keys.onEnterPressed: chip.clicked()
        onClicked: if (!chip.current) root.usage.goToPage(chip.index)

        contentItem: Text {
            id: chipLabel

            text: chip.label
            font.family: Theme.fontFamily
            font.pixelSize: 12
            font.weight: chip.current ? Font.Bold : Font.Normal
            color: chip.current ? Theme.accent : Theme.textSecondary
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            textFormat: Text.PlainText
        }

        background: Rectangle {
            radius: Theme.chipRadius
            color: chip.current ? Theme.accentTint : chip.hovered ? Theme.border : Theme.surfaceRaised
            border.width: Theme.borderWidth
            border.color: chip.current ? Theme.tint(Theme.accent, 0.40) : Theme.border

            FocusRing {
                shown: chip.visualFocus
                radius: Theme.chipRadius + 2
            }
        }
    }

    // A column title or cell, sized by its share of the row.
    component Cell: Item {
        id: cell

        required property int column
        property real unit

        width: cell.unit * root.columnShares[cell.column]
        implicitHeight: 20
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
                                            font.pixelSize: 12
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
                        PageButton {
                            objectName: "previousPage"
                            iconName: "chevron_left"
                            enabled: root.usage.canGoPrevious
                            Accessible.name: "Previous page"
                            onClicked: root.usage.previousPage()
                        }
                        Row {
                            spacing: 6

                            Repeater {
                                objectName: "chips"
                                model: root.usage.chips

                                delegate: Item {
                                    id: slot

                                    required property var modelData

                                    width: slot.modelData.ellipsis ? dots.implicitWidth + 4 : pageChip.implicitWidth
                                    height: 32

                                    Text {
                                        id: dots

                                        anchors.centerIn: parent
                                        visible: slot.modelData.ellipsis
                                        text: "\u2026"
                                        font: Theme.labelMedium
                                        color: Theme.textMuted
                                        Accessible.ignored: true
                                    }
                                    PageChip {
                                        id: pageChip

                                        objectName: "pageChip"
                                        anchors.fill: parent
                                        visible: !slot.modelData.ellipsis
                                        index: slot.modelData.index
                                        label: slot.modelData.label
                                        current: slot.modelData.current
                                    }
                                }
                            }
                        }
                        PageButton {
                            objectName: "nextPage"
                            iconName: "chevron_right"
                            enabled: root.usage.canGoNext
                            Accessible.name: "Next page"
                            onClicked: root.usage.nextPage()
                        }
                    }
                }
            }
        }
    }
}
