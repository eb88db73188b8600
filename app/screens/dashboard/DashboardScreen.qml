pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Velmora

// The dashboard: greeting, the four cards, the 30-day usage chart and the
// paged recent activity. It fills its parent; all behaviour is in
// DashboardScreenState. While the page loads only a spinner shows; when it
// has loaded, the header, the chart card and the activity card fade in one
// after another.
FocusScope {
    id: root

    readonly property DashboardScreenState dashboard: DashboardScreenState {
        auth: AuthProvider
        onLoadingChanged: if (!root.dashboard.loading) entrance.restart()
    }

    ScrollPage {
        id: page

        anchors.fill: parent
        focus: true
        contentVisible: !root.dashboard.loading

        // ---- header ---------------------------------------------------------
        RowLayout {
            id: header

            Layout.fillWidth: true
            spacing: 12

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4

                TruncatedText {
                    objectName: "greeting"
                    Layout.fillWidth: true
                    Accessible.role: Accessible.Heading
                    text: root.dashboard.greeting
                    font: Theme.displaySmall
                    color: Theme.textPrimary
                }
                Text {
                    Layout.fillWidth: true
                    text: "Here's your platform overview"
                    font: Theme.bodyMedium
                    color: Theme.textSecondary
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                }
            }
            AppIconButton {
                objectName: "refreshButton"
                iconName: "refresh"
                toolTip: "Refresh"
                onClicked: root.dashboard.refresh()
            }
        }

        InlineNotice {
            objectName: "errorBanner"
            Layout.fillWidth: true
            kind: InlineNotice.Error
            text: root.dashboard.error
            verticalPadding: 8
            iconAlignment: Qt.AlignVCenter
            actionText: "Retry"
            action.objectName: "retryButton"
            label.objectName: "errorText"
            onActionTriggered: root.dashboard.refresh()
        }

        // ---- cards ----------------------------------------------------------
        GridLayout {
            id: cards

            // Laid out from the page's width (not the grid's own, which
            // follows its cards).
            readonly property real pageWidth: page.flickable.width - 2 * page.margin
            readonly property int perRow: cards.pageWidth > 900 ? 4 : 2
            readonly property real cardWidth: Math.max(0, (cards.pageWidth - (cards.perRow - 1) * cards.columnSpacing) / cards.perRow)
            // 1.8 times as wide as high, but never taller than what they
            // hold needs: two to a row in a small window they would
            // otherwise grow into tall, mostly empty boxes.
            readonly property real cardHeight: Math.min(cards.cardWidth / 1.8, 140)

            objectName: "cards"
            Layout.fillWidth: true
            columns: cards.perRow
            columnSpacing: 16
            rowSpacing: 16

            BalanceCard {
                Layout.preferredWidth: cards.cardWidth
                Layout.preferredHeight: cards.cardHeight
                value: root.dashboard.balanceText
                low: root.dashboard.lowBalance
            }
            StatCard {
                objectName: "timeUsedCard"
                Layout.preferredWidth: cards.cardWidth
                Layout.preferredHeight: cards.cardHeight
                label: "Time Used (30d)"
                value: root.dashboard.timeUsedText
                Accessible.role: Accessible.StaticText
                Accessible.name: label + ": " + value
                iconName: "trending_up"
                color: Theme.accent
            }
            StatCard {
                Layout.preferredWidth: cards.cardWidth
                Layout.preferredHeight: cards.cardHeight
                label: "Active Sessions"
                value: "\u2013"
                Accessible.role: Accessible.StaticText
                Accessible.name: label + ": " + value
                iconName: "live_tv"
                color: Theme.success
                caption: "Realtime streams"
            }
            StatCard {
                objectName: "planCard"
                Layout.preferredWidth: cards.cardWidth
                Layout.preferredHeight: cards.cardHeight
                label: "Plan"
                value: root.dashboard.planText
                Accessible.role: Accessible.StaticText
                Accessible.name: label + ": " + value
                iconName: "workspace_premium"
                color: Theme.accentLight
            }
        }

        UsageChart {
            id: chartCard

            objectName: "chartCard"
            Layout.fillWidth: true
            dashboard: root.dashboard
        }

        ActivityList {
            id: activityCard

            objectName: "activityCard"
            Layout.fillWidth: true
            dashboard: root.dashboard
        }
    }

    AppSpinner {
        objectName: "pageSpinner"
        anchors.centerIn: parent
        visible: root.dashboard.loading
        size: 32
    }

    ParallelAnimation {
        id: entrance

        NumberAnimation { target: header; property: "opacity"; from: 0; to: 1; duration: Theme.entranceAnimation; easing.type: Easing.OutCubic }
        SequentialAnimation {
            PropertyAction { target: chartCard; property: "opacity"; value: 0 }
            PauseAnimation { duration: 200 }
            NumberAnimation { target: chartCard; property: "opacity"; to: 1; duration: Theme.entranceAnimation; easing.type: Easing.OutCubic }
        }
        SequentialAnimation {
            PropertyAction { target: activityCard; property: "opacity"; value: 0 }
            PauseAnimation { duration: 300 }
            NumberAnimation { target: activityCard; property: "opacity"; to: 1; duration: Theme.entranceAnimation; easing.type: Easing.OutCubic }
        }
    }
}
