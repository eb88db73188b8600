pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Velmora

// Shown while the stored session is loaded and its profile fetched.
Rectangle {
    color: Theme.background

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 0

        Image {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredHeight: 72
            Layout.preferredWidth: 72
            source: "qrc:/assets/images/logo.png"
            sourceSize.height: 144
            fillMode: Image.PreserveAspectFit
            smooth: true
        }

        Text {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 20
            text: "Velmora"
            font: Theme.displayMedium
            color: Theme.textPrimary
        }

        Text {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 6
            text: "Real-time AI Streaming"
            font: Theme.bodySmall
            color: Theme.textMuted
        }

        AppSpinner {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 32
            size: 22
        }

        Text {
            objectName: "splashStatus"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 16
            text: AuthProvider.isInitializing ? "Connecting to server…" : "Starting up…"
            font: Theme.bodyMedium
            color: Theme.textSecondary
        }
    }
}
