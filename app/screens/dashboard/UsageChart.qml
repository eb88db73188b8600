pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import QtQuick.Shapes
import Velmora

// The card with the daily credits of the last 30 days: a line over a
// gradient fill, with the value axis's ticks and labels (all computed by
// ChartScale), or "No usage data yet".
AppCard {
    id: root

    required property DashboardScreenState dashboard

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
