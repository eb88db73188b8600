pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Velmora

// A page that scrolls: the page background, a flickable with a scroll bar
// that keeps the keyboard focus in view, and a column at the page margins
// that holds the page's content. With maxColumnWidth the column is centred;
// with centerVertically a short column sits in the middle of the page.
//   ScrollPage { SectionHeader { Layout.fillWidth: true; title: "Usage" } ... }
FocusScope {
    id: root

    default property alias content: column.data
    readonly property alias flickable: scroller
    property alias scrollerName: scroller.objectName
    property alias spacing: column.spacing
    property alias contentVisible: scroller.visible
    property real margin: 24
    property real verticalMargin: root.margin
    property real maxColumnWidth: Infinity
    property bool centerVertically: false
    property color backgroundColor: Theme.background // a panel's colour where it scrolls inside one

    Rectangle {
        anchors.fill: parent
        color: root.backgroundColor
    }

    FocusInView {
        flickable: scroller
    }

    Flickable {
        id: scroller

        objectName: "scroller"
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(root.centerVertically ? height : 0, column.implicitHeight + 2 * root.verticalMargin)
        // A page that fits takes no drags: only a long one scrolls.
        interactive: scroller.contentHeight > scroller.height
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column

            width: Math.min(root.maxColumnWidth, scroller.width - 2 * root.margin)
            x: Math.round((scroller.width - column.width) / 2)
            y: root.centerVertically ? Math.round(Math.max(root.verticalMargin, (scroller.height - column.implicitHeight) / 2)) : root.verticalMargin
            spacing: 20
        }
    }
}
