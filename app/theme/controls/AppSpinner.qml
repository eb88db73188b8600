pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Shapes
import Velmora

// A small spinning arc: the busy state of buttons and boxes.
Item {
    id: root

    property color color: Theme.accent
    property real lineWidth: Math.max(2, root.size / 9)
    property int size: 18
    property bool running: root.visible

    implicitWidth: root.size
    implicitHeight: root.size

    Shape {
        id: arc

        anchors.fill: parent
        antialiasing: true

        ShapePath {
            strokeColor: root.color
            strokeWidth: root.lineWidth
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap

            PathAngleArc {
                centerX: root.width / 2
                centerY: root.height / 2
                radiusX: (root.width - root.lineWidth) / 2
                radiusY: (root.height - root.lineWidth) / 2
                startAngle: -90
                sweepAngle: 270
            }
        }

        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 900
            loops: Animation.Infinite
            running: root.running
        }
    }
}
