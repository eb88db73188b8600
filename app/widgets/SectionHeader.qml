pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Velmora

// A section title (title-large) with an optional subtitle under it and an
// optional action at the far right, given as a child:
// SectionHeader { title: "Payment history"; AppTextButton { text: "Refresh" } }.
Item {
    id: root

    required property string title
    property string subtitle
    default property alias action: actionSlot.data

    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight

    RowLayout {
        id: row

        anchors.fill: parent
        spacing: 12

        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 2

            Text {
                Layout.fillWidth: true
                text: root.title
                font: Theme.titleLarge
                color: Theme.titleLargeColor
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
            Text {
                Layout.fillWidth: true
                visible: root.subtitle !== ""
                text: root.subtitle
                font: Theme.bodyMedium
                color: Theme.textSecondary
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
        }

        Item {
            id: actionSlot

            Layout.alignment: Qt.AlignVCenter | Qt.AlignRight
            visible: actionSlot.children.length > 0
            implicitWidth: actionSlot.childrenRect.width
            implicitHeight: actionSlot.childrenRect.height
        }
    }
}
