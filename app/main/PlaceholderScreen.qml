pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Velmora

// Stands in for a page that is not built yet: names it, and offers the way out.
Rectangle {
    id: root

    required property string title
    required property string path
    // Inside the workspace shell, which has its own way to sign out.
    property bool inShell: false

    color: Theme.background

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 12

        Text {
            objectName: "placeholderTitle"
            Layout.alignment: Qt.AlignHCenter
            text: root.title
            textFormat: Text.PlainText
            font: Theme.displaySmall
            color: Theme.textPrimary
        }

        Text {
            Layout.alignment: Qt.AlignHCenter
            text: root.path + " — this page is coming soon."
            textFormat: Text.PlainText
            font: Theme.bodyMedium
            color: Theme.textSecondary
        }

        Text {
            Layout.alignment: Qt.AlignHCenter
            visible: AuthProvider.isLoggedIn && !root.inShell
            text: "Signed in as " + AuthProvider.user.email
            textFormat: Text.PlainText
            font: Theme.bodySmall
            color: Theme.textMuted
        }

        AppOutlinedButton {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 8
            visible: AuthProvider.isLoggedIn && !root.inShell
            text: "Sign out"
            iconName: "logout"
            onClicked: AuthProvider.signOut()
        }

        AppTextButton {
            Layout.alignment: Qt.AlignHCenter
            visible: Router.canGoBack
            text: "Back"
            iconName: "arrow_back"
            onClicked: Router.back()
        }
    }
}
