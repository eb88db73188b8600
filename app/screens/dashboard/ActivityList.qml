pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Velmora

// The card of recent activity: one page of rows (or "No activity yet") and
// the pager under them. While another page is fetched a spinner stands in
// for the rows.
AppCard {
    id: root

    required property DashboardScreenState dashboard

    padding: 20

    ColumnLayout {
        anchors.fill: parent
        spacing: 12

        SectionHeader {
            Layout.fillWidth: true
            title: "Recent Activity"
        }

        EmptyState {
            objectName: "activityEmpty"
            Layout.fillWidth: true
            Layout.topMargin: 12
            Layout.bottomMargin: 12
            visible: root.dashboard.activityEmpty
            iconName: "history"
            title: "No activity yet"
            subtitle: "Start using the playground to see activity here"
        }

        // The rows and the spinner of a page fetch cross-fade.
        Item {
            Layout.fillWidth: true
            visible: !root.dashboard.activityEmpty
            implicitHeight: root.dashboard.activityLoading ? 432 : rows.implicitHeight

            Column {
                id: rows

                objectName: "activityRows"
                width: parent.width
                opacity: root.dashboard.activityLoading ? 0 : 1
                visible: rows.opacity > 0

                Behavior on opacity {
                    NumberAnimation { duration: 200 }
                }

                Repeater {
                    model: root.dashboard.activityRows

                    delegate: ActivityRow {
                        width: rows.width
                    }
                }
            }

            Item {
                objectName: "activitySpinner"
                width: parent.width
                height: 432
                opacity: root.dashboard.activityLoading ? 1 : 0
                visible: opacity > 0

                Behavior on opacity {
                    NumberAnimation { duration: 200 }
                }

                AppSpinner {
                    anchors.centerIn: parent
                    size: 28
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            visible: root.dashboard.pager.shown
            implicitHeight: 1
            color: Theme.border
        }
        Pager {
            objectName: "pager"
            Layout.alignment: Qt.AlignHCenter
            pager: root.dashboard.pager
            backButton.objectName: "previousPage"
            backButton.Accessible.name: "Previous page"
            forwardButton.objectName: "nextPage"
            forwardButton.Accessible.name: "Next page"
            pageLabel.objectName: "pageText"
        }
    }
}
