pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Velmora

// The left column of the shell: the logo, the balance, the menu and the
// update notice scroll when the window is too low for all of them; the
// account block under them always stays on screen.
Rectangle {
    id: root

    required property MainShellState shell

    objectName: "sidebar"
    color: Theme.surface

    Rectangle {
        anchors.right: parent.right
        width: Theme.dividerThickness
        height: parent.height
        color: Theme.border
        z: 1
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.rightMargin: Theme.dividerThickness
        spacing: 0

        Flickable {
            id: scroller

            objectName: "sidebarScroll"
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: width
            contentHeight: Math.max(height, column.implicitHeight)
            interactive: column.implicitHeight > height
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            ScrollBar.vertical: ScrollBar {}

            ColumnLayout {
                id: column

                width: scroller.width
                height: scroller.contentHeight
                spacing: 0

                Image {
                    Layout.fillWidth: true
                    Layout.preferredHeight: Math.round(width * 340 / 800)
                    Layout.topMargin: 8
                    Layout.leftMargin: 8
                    Layout.rightMargin: 8
                    source: "qrc:/assets/images/logo_transparent_800x340.png"
                    sourceSize.width: 400
                    fillMode: Image.PreserveAspectFit
                    horizontalAlignment: Image.AlignLeft
                    smooth: true
                    Accessible.ignored: true
                }

                SidebarBalanceCard {
                    Layout.fillWidth: true
                    Layout.leftMargin: 12
                    Layout.rightMargin: 12
                    Layout.topMargin: 4
                    shell: root.shell
                }

                OverlineText {
                    Layout.leftMargin: 24
                    Layout.topMargin: 24
                    Layout.bottomMargin: 8
                    text: "MENU"
                }

                Repeater {
                    model: root.shell.navItems

                    delegate: NavButton {
                        id: entry

                        required property var modelData

                        objectName: "nav:" + entry.modelData.route
                        Layout.fillWidth: true
                        Layout.leftMargin: 12
                        Layout.rightMargin: 12
                        Layout.bottomMargin: 2
                        iconName: entry.modelData.icon
                        label: entry.modelData.label
                        route: entry.modelData.route
                        active: root.shell.activeRoute === entry.modelData.route
                        onClicked: root.shell.navigate(entry.modelData.route)
                    }
                }

                // Pushes the update notice to the bottom.
                Item {
                    Layout.fillHeight: true
                    Layout.minimumHeight: 16
                }

                UpdateBanner {
                    Layout.fillWidth: true
                    Layout.leftMargin: 12
                    Layout.rightMargin: 12
                    Layout.bottomMargin: 12
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: Theme.dividerThickness
            color: Theme.border
        }

        SidebarFooter {
            Layout.fillWidth: true
            Layout.margins: 12
            shell: root.shell
        }
    }
}
