pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Velmora

// The router's view of a location that matches no route.
Rectangle {
    id: root

    required property string location

    color: Theme.background

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 12

        AppIcon {
            Layout.alignment: Qt.AlignHCenter
            name: "error_outline"
            size: 40
            color: Theme.danger
        }

        Text {
            Layout.alignment: Qt.AlignHCenter
            text: "Page not found"
            font: Theme.headlineLarge
            color: Theme.textPrimary
        }

        Text {
            objectName: "routeErrorLocation"
            Layout.alignment: Qt.AlignHCenter
            text: "No page lives at " + root.location + "."
            font: Theme.bodyMedium
            color: Theme.textSecondary
            // The location can be typed by the user ("Go to address").
            textFormat: Text.PlainText
        }

        AppOutlinedButton {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 8
            text: "Go to Dashboard"
            onClicked: Router.replace("/dashboard")
        }
    }
}
