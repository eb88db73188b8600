import QtQuick
import QtQuick.Layouts
import Velmora

// The sign-in / create-account screen: the brand panel on the left (5 parts
// of the width) and the form on the right (4 parts). Every rule is in
// LoginScreenState; this file lays out, styles and animates.
Rectangle {
    id: root

    readonly property LoginScreenState login: LoginScreenState {
        auth: AuthProvider
        router: Router
    }

    color: Theme.background

    LoginBrandPanel {
        id: brand

        width: Math.round(root.width * 5 / 9)
        height: root.height
    }

    ScrollPage {
        id: formPage

        x: brand.width
        width: root.width - brand.width
        height: root.height
        scrollerName: "formScroll"
        focus: true
        margin: 32
        verticalMargin: 48
        spacing: 0
        maxColumnWidth: 380
        centerVertically: true

        LoginForm {
            Layout.fillWidth: true
            login: root.login
            legal: legalDialog.controller
        }
    }

    LegalDialog {
        id: legalDialog
    }
}
