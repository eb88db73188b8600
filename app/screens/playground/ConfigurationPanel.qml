pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Velmora

// The playground's left-hand panel: the mode, the face image and the session
// cost scroll; the notice and the launch stay in view below them at any
// window height.
Rectangle {
    id: root

    required property RealtimeTabState tab

    objectName: "configurationPanel"
    color: Theme.surface

    Rectangle {
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.right: parent.right
        width: Theme.dividerThickness
        color: Theme.border
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.rightMargin: Theme.dividerThickness
        spacing: 0

        PanelHeader {
            Layout.fillWidth: true
            iconName: "tune"
            title: "Configuration"

            LiveBadge {}
        }

        ScrollPage {
            Layout.fillWidth: true
            Layout.fillHeight: true
            scrollerName: "configScroller"
            backgroundColor: Theme.surface
            margin: 16
            spacing: 0

            OverlineText {
                text: "Mode"
            }
            Repeater {
                model: root.tab.modes

                delegate: ModeCard {
                    id: card

                    required property var modelData

                    Layout.fillWidth: true
                    Layout.topMargin: 8
                    tab: root.tab
                    mode: card.modelData
                }
            }

            RowLayout {
                Layout.topMargin: 22
                spacing: 8

                OverlineText {
                    text: "Source face"
                }
                // The tag beside the heading.
                Rectangle {
                    implicitWidth: requiredText.implicitWidth + 10
                    implicitHeight: requiredText.implicitHeight + 4
                    radius: 3
                    color: Theme.tint(Theme.danger, 0.10)

                    Text {
                        id: requiredText

                        anchors.centerIn: parent
                        text: "REQUIRED"
                        font: Theme.badge
                        color: Theme.danger
                        textFormat: Text.PlainText
                    }
                }
            }
            Text {
                Layout.fillWidth: true
                Layout.topMargin: 4
                text: "Upload the face to use in the live stream"
                font: Theme.bodySmall
                color: Theme.textMuted
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
            }
            FaceUploader {
                objectName: "faceImageUploader"
                Layout.fillWidth: true
                Layout.topMargin: 10
                tab: root.tab
            }
            RowLayout {
                objectName: "faceFileName"
                Layout.fillWidth: true
                Layout.topMargin: 8
                visible: root.tab.faceImageName !== ""
                spacing: 6

                AppIcon {
                    name: "insert_drive_file"
                    size: 14
                    color: Theme.textMuted
                }
                TruncatedText {
                    objectName: "faceFileNameText"
                    Layout.fillWidth: true
                    text: root.tab.faceImageName
                    font: Theme.bodySmall
                    color: Theme.textSecondary
                    elide: Text.ElideMiddle
                }
            }

            OverlineText {
                Layout.topMargin: 22
                text: "Session cost"
            }
            SessionCost {
                Layout.fillWidth: true
                Layout.topMargin: 8
                tab: root.tab
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: Theme.dividerThickness
            color: Theme.border
        }
        ColumnLayout {
            objectName: "launchFooter"
            Layout.fillWidth: true
            Layout.margins: 16
            spacing: 12

            ErrorBanner {
                objectName: "launchError"
                Layout.fillWidth: true
                text: root.tab.launchError
            }
            InlineNotice {
                objectName: "faceNotice"
                Layout.fillWidth: true
                kind: InlineNotice.Warning
                iconName: "warning"
                visible: root.tab.launchError === "" && !root.tab.hasFaceImage
                text: root.tab.missing
                label.objectName: "faceNoticeText"
            }
            PrimaryButton {
                objectName: "launchButton"
                Layout.fillWidth: true
                label: "Launch live stream"
                iconName: "play_arrow"
                Accessible.name: "Launch live stream"
                action: Action {
                    onTriggered: root.tab.launch()
                }
            }
        }
    }
}
