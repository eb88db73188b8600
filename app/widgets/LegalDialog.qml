pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Velmora

// The terms of use or the privacy policy in a modal box over the current
// screen. Open it with controller.showTerms() / controller.showPrivacy();
// controller.closed() is emitted when it goes away. The box is at most 680
// wide and 82 % of the window high, 32 / 40 away from the window's edges,
// over a black 87 % barrier; a click on the barrier, Esc, × and "Close" all
// close it. The footer says whether the reader has scrolled to the end. The
// text takes the keyboard focus when the box opens: the arrows, Page Up/Down,
// Home and End scroll it.
AppDialog {
    id: root

    readonly property LegalDialogState controller: LegalDialogState {}

    readonly property real maxHeight: root.parent ? Math.min(root.parent.height * 0.82, root.parent.height - 80) : 0

    objectName: "legalDialog"
    backdropName: "legalBarrier"
    title: root.controller.title
    visible: root.controller.isOpen
    onClosed: root.controller.close()
    onOpened: list.forceActiveFocus()
    maxWidth: 680
    backdropOpacity: 0.87
    height: Math.min(root.implicitHeight, root.maxHeight)
    padding: 0

    // The one child sizes the dialog (implicit height) and fills it.
    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Header: gavel tile, title with its effective date, ×.
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 16
            Layout.topMargin: 20
            Layout.bottomMargin: 20
            spacing: 14

            Rectangle {
                implicitWidth: 40
                implicitHeight: 40
                radius: 10
                color: Theme.accentTint

                AppIcon {
                    anchors.centerIn: parent
                    name: "gavel"
                    color: Theme.accent
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2

                Text {
                    objectName: "legalTitle"
                    Layout.fillWidth: true
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                    text: root.controller.title
                    font: Theme.headlineLarge
                    color: Theme.textPrimary
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                }
                Text {
                    Layout.fillWidth: true
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    text: "Effective: " + root.controller.effectiveDate
                    font: Theme.caption
                    color: Theme.captionColor
                    textFormat: Text.PlainText
                }
            }

            AppIconButton {
                objectName: "legalCloseIcon"
                iconName: "close"
                toolTip: "Close"
                onClicked: root.controller.close()
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: Theme.dividerThickness
            color: Theme.border
        }

        // Body: the sections, with a scroll bar that is always shown.
        Flickable {
            id: list

            objectName: "legalScroll"
            Layout.fillWidth: true
            Layout.fillHeight: true
            implicitHeight: list.contentHeight
            contentWidth: list.width
            contentHeight: sectionsColumn.implicitHeight + 48
            clip: true
            focus: true
            activeFocusOnTab: true
            Accessible.role: Accessible.Document
            Accessible.name: root.controller.title
            boundsBehavior: Flickable.StopAtBounds
            onContentYChanged: root.controller.onScroll(list.contentY - list.originY, list.contentHeight - list.height)

            ScrollBar.vertical: ScrollBar {
                objectName: "legalScrollBar"
                policy: ScrollBar.AlwaysOn
            }

            KeyboardScroll {
                flickable: list
            }

            Connections {
                target: root.controller
                function onScrollToTopRequested() { list.contentY = list.originY }
            }

            Column {
                id: sectionsColumn

                x: 28
                y: 24
                width: list.width - 56
                spacing: 20

                Repeater {
                    model: root.controller.sections

                    delegate: Column {
                        id: section

                        required property var modelData

                        width: sectionsColumn.width
                        spacing: 8

                        Text {
                            width: section.width
                            Accessible.role: Accessible.Heading
                            Accessible.name: text
                            text: section.modelData.heading
                            font: Theme.titleMedium
                            color: Theme.accent
                            wrapMode: Text.Wrap
                            textFormat: Text.PlainText
                        }
                        Text {
                            width: section.width
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            text: section.modelData.body
                            font: Theme.bodyMedium
                            color: Theme.textSecondary
                            lineHeight: Theme.bodyMediumLineHeight
                            wrapMode: Text.Wrap
                            textFormat: Text.PlainText
                        }
                    }
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: Theme.dividerThickness
            color: Theme.border
        }

        // Footer: whether the document has been read to the end, and "Close".
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.topMargin: 14
            Layout.bottomMargin: 14
            spacing: 8

            AppIcon {
                objectName: "legalFooterIcon"
                name: root.controller.readToEnd ? "check_circle" : "arrow_downward"
                size: 18
                color: root.controller.readToEnd ? Theme.success : Theme.textMuted
            }
            Text {
                objectName: "legalFooterText"
                Layout.fillWidth: true
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                text: root.controller.readToEnd ? "You've read the full document" : "Scroll to read all"
                font: Theme.labelMedium
                color: root.controller.readToEnd ? Theme.success : Theme.textMuted
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
            PrimaryButton {
                objectName: "legalCloseButton"
                label: "Close"
                topPadding: 10
                bottomPadding: 10
                action: Action {
                    onTriggered: root.controller.close()
                }
            }
        }
    }
}
