pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import QtQuick.Shapes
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

    // The pager's round chevron buttons, faded while disabled.
    component PagBtn: AbstractButton {
        id: pagBtn

        property string iconName

        implicitWidth: 32
        implicitHeight: 32
        hoverEnabled: true
        focusPolicy: Qt.StrongFocus
        Accessible.role: Accessible.Button
        Keys.onReturnPressed: pagBtn.clicked()
        Keys.onEnterPressed: pagBtn.clicked()

        contentItem: AppIcon {
            name: pagBtn.iconName
            size: 18
            color: pagBtn.enabled ? Theme.textPrimary : Theme.textMuted
        }

        background: Rectangle {
            radius: 8
            color: pagBtn.down ? Theme.border : pagBtn.hovered && pagBtn.enabled ? Theme.surfaceRaised : "transparent"
            border.width: Theme.borderWidth
            border.color: Theme.border
            opacity: pagBtn.enabled ? 1 : 0.4

            FocusRing {
                shown: pagBtn.visualFocus
                radius: 10
            }
        }
    }

    // A panel with a diagonal gradient and a rounded outline.
    component GradientPanel: Shape {
        id: panel

        property color startColor
        property color endColor
        property color outline
        property real radius: Theme.cardRadius

        ShapePath {
            strokeColor: panel.outline
            strokeWidth: Theme.borderWidth
            fillGradient: LinearGradient {
                x1: 0
                y1: 0
                x2: panel.width
                y2: panel.height

                GradientStop { position: 0; color: panel.startColor }
                GradientStop { position: 1; color: panel.endColor }
            }

            startX: panel.radius
            startY: 0.5
            PathLine { x: panel.width - panel.radius; y: 0.5 }
            PathArc { x: panel.width - 0.5; y: panel.radius; radiusX: panel.radius - 0.5; radiusY: panel.radius - 0.5 }
            PathLine { x: panel.width - 0.5; y: panel.height - panel.radius }
            PathArc { x: panel.width - panel.radius; y: panel.height - 0.5; radiusX: panel.radius - 0.5; radiusY: panel.radius - 0.5 }
            PathLine { x: panel.radius; y: panel.height - 0.5 }
            PathArc { x: 0.5; y: panel.height - panel.radius; radiusX: panel.radius - 0.5; radiusY: panel.radius - 0.5 }
            PathLine { x: 0.5; y: panel.radius }
            PathArc { x: panel.radius; y: 0.5; radiusX: panel.radius - 0.5; radiusY: panel.radius - 0.5 }
        }
    }

    // The balance as streaming time; red with a "LOW" tag below 100 credits.
    component TimeBalanceCard: Item {
        id: balanceCard

        required property string value
        required property bool low

        readonly property color tone: balanceCard.low ? Theme.danger : Theme.accent

        objectName: "timeBalanceCard"
        Accessible.role: Accessible.StaticText
        Accessible.name: "Time balance: " + balanceCard.value + (balanceCard.low ? ", low" : "")

        GradientPanel {
            anchors.fill: parent
            startColor: balanceCard.low ? Theme.tint(Theme.danger, 0.08) : Theme.surfaceRaised
            endColor: balanceCard.low ? Theme.tint(Theme.danger, 0.15) : Theme.background
            outline: balanceCard.low ? Theme.danger : Theme.tint(Theme.accent, 0.25)
        }

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 16
            spacing: 0

            AppIcon {
                name: balanceCard.low ? "timer_off" : "timer"
                size: 20
                color: balanceCard.tone
            }
            Text {
                objectName: "balanceValue"
                Layout.fillWidth: true
                Layout.topMargin: 10
                text: balanceCard.value
                font.family: Theme.fontFamily
                font.pixelSize: 26
                font.weight: Font.Bold
                font.letterSpacing: -0.5
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 16
                color: balanceCard.low ? Theme.danger : Theme.textPrimary
                elide: Text.ElideRight
                maximumLineCount: 1
                textFormat: Text.PlainText
            }
            Text {
                Layout.fillWidth: true
                text: "streaming time"
                font: Theme.labelSmall
                color: Theme.textMuted
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.topMargin: 8
                implicitHeight: 1
                color: balanceCard.low ? Theme.tint(Theme.danger, 0.4) : Theme.border
            }
            Rectangle {
                objectName: "lowTag"
                Layout.topMargin: 6
                visible: balanceCard.low
                implicitWidth: lowText.implicitWidth + 12
                implicitHeight: lowText.implicitHeight + 4
                radius: 4
                color: Theme.tint(Theme.danger, 0.15)

                Text {
                    id: lowText

                    anchors.centerIn: parent
                    text: "LOW"
                    font.family: Theme.fontFamily
                    font.pixelSize: 10
                    font.weight: Font.Bold
                    font.letterSpacing: 0.5
                    color: Theme.danger
                    textFormat: Text.PlainText
                }
            }
            Item {
                Layout.fillHeight: true
            }
        }
    }

    // One activity row: the kind's icon on its tint, the label with the model
    // under it, and the time used in a pill.
    component ActivityRow: Item {
        id: activityRow

        required property var modelData

        implicitHeight: 54
        Accessible.role: Accessible.ListItem
        Accessible.name: activityRow.modelData.label + ", " + activityRow.modelData.time
                         + (activityRow.modelData.model !== "" ? ", " + activityRow.modelData.model : "")

        RowLayout {
            anchors.fill: parent
            spacing: 12

            Rectangle {
                implicitWidth: 36
                implicitHeight: 36
                radius: 8
                color: Theme.tint(activityRow.modelData.tone, 0.12)

                AppIcon {
                    anchors.centerIn: parent
                    name: activityRow.modelData.iconName
                    size: 18
                    color: activityRow.modelData.tone
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2

                Text {
                    Layout.fillWidth: true
                    text: activityRow.modelData.label
                    font: Theme.titleMedium
                    color: Theme.textPrimary
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                }
                Text {
                    Layout.fillWidth: true
                    visible: activityRow.modelData.model !== ""
                    text: activityRow.modelData.model
                    font: Theme.labelSmall
                    color: Theme.textMuted
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                }
            }
            Rectangle {
                implicitWidth: pill.implicitWidth + 20
                implicitHeight: 26
                radius: 13
                color: Theme.surfaceRaised
                border.width: Theme.borderWidth
                border.color: Theme.border

                RowLayout {
                    id: pill

                    anchors.centerIn: parent
                    spacing: 4

                    AppIcon {
                        name: "timer"
                        size: 14
                        color: Theme.accent
                    }
                    Text {
                        text: activityRow.modelData.time
                        font: Theme.labelLarge
                        color: Theme.textPrimary
                        textFormat: Text.PlainText
                    }
                }
            }
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.background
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

    FocusInView {
        flickable: scroller
    }

    Flickable {
        id: scroller

        objectName: "scroller"
        anchors.fill: parent
        visible: !root.dashboard.loading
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

            // ---- header -----------------------------------------------------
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

            // ---- error banner -----------------------------------------------
            Rectangle {
                objectName: "errorBanner"
                Layout.fillWidth: true
                visible: root.dashboard.hasError
                implicitHeight: bannerRow.implicitHeight + 16
                radius: Theme.fieldRadius
                color: Theme.tint(Theme.danger, 0.08)
                border.width: Theme.borderWidth
                border.color: Theme.tint(Theme.danger, 0.30)
                Accessible.role: Accessible.AlertMessage
                Accessible.name: root.dashboard.error

                RowLayout {
                    id: bannerRow

                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.leftMargin: 14
                    anchors.rightMargin: 6
                    spacing: 10

                    AppIcon {
                        name: "error_outline"
                        size: 18
                        color: Theme.danger
                    }
                    Text {
                        objectName: "errorText"
                        Layout.fillWidth: true
                        text: root.dashboard.error
                        font: Theme.bodyMedium
                        color: Theme.danger
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                    }
                    AppTextButton {
                        objectName: "retryButton"
                        text: "Retry"
                        onClicked: root.dashboard.refresh()
                    }
                }
            }

            // ---- cards ------------------------------------------------------
            GridLayout {
                id: cards

                // Laid out from the page's width (not the grid's own, which
                // follows its cards).
                readonly property int perRow: page.width > 900 ? 4 : 2
                readonly property real cardWidth: Math.max(0, (page.width - (cards.perRow - 1) * cards.columnSpacing) / cards.perRow)
                // 1.8 times as wide as high, but never taller than what they
                // hold needs: two to a row in a small window they would
                // otherwise grow into tall, mostly empty boxes.
                readonly property real cardHeight: Math.min(cards.cardWidth / 1.8, 140)

                objectName: "cards"
                Layout.fillWidth: true
                columns: cards.perRow
                columnSpacing: 16
                rowSpacing: 16

                TimeBalanceCard {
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

            // ---- usage chart ------------------------------------------------
            AppCard {
                id: chartCard

                objectName: "chartCard"
                Layout.fillWidth: true
                padding: 20

                ColumnLayout {
                    anchors.fill: parent
                    spacing: 16

                    SectionHeader {
                        Layout.fillWidth: true
                        title: "Usage History"
                        subtitle: "Last 30 days"
                    }

                    Item {
                        id: chartArea

                        readonly property chartScale axis: root.dashboard.chart
                        // 40 for the labels, more when the longest needs it.
                        readonly property real axisWidth: Math.max(40, Math.ceil(axisMetrics.advanceWidth(chartArea.axis.longestLabel)) + 8)

                        objectName: "chart"
                        Layout.fillWidth: true
                        Layout.preferredHeight: 200
                        Accessible.role: Accessible.Chart
                        Accessible.name: "Daily credits used, last 30 days"

                        FontMetrics {
                            id: axisMetrics

                            font: Theme.labelSmall
                        }

                        Text {
                            objectName: "noChartData"
                            anchors.centerIn: parent
                            visible: !root.dashboard.hasChartData
                            text: "No usage data yet"
                            font: Theme.bodyMedium
                            color: Theme.textMuted
                            textFormat: Text.PlainText
                        }

                        Item {
                            id: plot

                            x: chartArea.axisWidth
                            y: 8
                            width: chartArea.width - chartArea.axisWidth
                            height: chartArea.height - 16
                            visible: root.dashboard.hasChartData

                            Repeater {
                                model: chartArea.axis.ticks

                                delegate: Item {
                                    id: tick

                                    required property int index
                                    required property real modelData

                                    y: chartArea.axis.yFor(tick.modelData, plot.height)
                                    width: plot.width

                                    Rectangle {
                                        width: parent.width
                                        height: 1
                                        color: Theme.border
                                    }
                                    Text {
                                        objectName: "axisLabel"
                                        x: -chartArea.axisWidth
                                        width: chartArea.axisWidth - 8
                                        y: -height / 2
                                        horizontalAlignment: Text.AlignRight
                                        text: chartArea.axis.labels[tick.index] ?? ""
                                        font: Theme.labelSmall
                                        color: Theme.textMuted
                                        textFormat: Text.PlainText
                                    }
                                }
                            }

                            Shape {
                                anchors.fill: parent
                                layer.enabled: true
                                layer.samples: 4

                                ShapePath {
                                    strokeColor: "transparent"
                                    fillGradient: LinearGradient {
                                        x1: 0
                                        y1: 0
                                        x2: 0
                                        y2: plot.height

                                        GradientStop { position: 0; color: Theme.tint(Theme.accent, 0.20) }
                                        GradientStop { position: 1; color: Theme.tint(Theme.accent, 0) }
                                    }

                                    PathPolyline {
                                        path: chartArea.axis.area(plot.width, plot.height)
                                    }
                                }

                                ShapePath {
                                    objectName: "chartLine"
                                    strokeColor: Theme.accent
                                    strokeWidth: 2.5
                                    fillColor: "transparent"
                                    joinStyle: ShapePath.RoundJoin
                                    capStyle: ShapePath.RoundCap

                                    PathPolyline {
                                        path: chartArea.axis.line(plot.width, plot.height)
                                    }
                                }
                            }
                        }
                    }
                }
            }

            // ---- recent activity --------------------------------------------
            AppCard {
                id: activityCard

                objectName: "activityCard"
                Layout.fillWidth: true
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
                        id: activityBox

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

                    // Pager.
                    Rectangle {
                        Layout.fillWidth: true
                        visible: root.dashboard.showPager
                        implicitHeight: 1
                        color: Theme.border
                    }
                    RowLayout {
                        objectName: "pager"
                        Layout.alignment: Qt.AlignHCenter
                        visible: root.dashboard.showPager
                        spacing: 12

                        PagBtn {
                            objectName: "previousPage"
                            iconName: "chevron_left"
                            enabled: root.dashboard.canGoPrevious
                            Accessible.name: "Previous page"
                            onClicked: root.dashboard.previousPage()
                        }
                        Text {
                            objectName: "pageText"
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            text: root.dashboard.pageText
                            font: Theme.labelLarge
                            color: Theme.textSecondary
                            textFormat: Text.PlainText
                        }
                        PagBtn {
                            objectName: "nextPage"
                            iconName: "chevron_right"
                            enabled: root.dashboard.canGoNext
                            Accessible.name: "Next page"
                            onClicked: root.dashboard.nextPage()
                        }
                    }
                }
            }
        }
    }
}
