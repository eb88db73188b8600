import QtQuick
import QtQuick.Layouts
import Velmora

// (No "ComponentBehavior: Bound": the content Loader creates its pages in a
// context of its own, which Qt 6.4 refuses for bound components. The ids they
// read resolve through the loader's context, which qmllint cannot follow:
// those lines are marked for it.)

// The frame of the signed-in area: the Sidebar (logo, balance, menu, update
// notice, the user's footer), the TopBar (title, balance, user pill) with its
// UserMenu, the GoToBox (Ctrl+L) and the content area that shows the current
// page. One shell stays while the router moves between its pages; only the
// content is swapped. All rules are in MainShellState.
FocusScope {
    id: root

    objectName: "mainShell"

    readonly property MainShellState shell: MainShellState {
        auth: AuthProvider
        router: Router
        updates: UpdateService
    }

    // The shell's pages by the router's screen names. A page not in this table
    // shows a stand-in that names it. A new page: one entry and its Component.
    readonly property var screens: ({
        "DashboardScreen": dashboardScreen,
        "ApiKeysScreen": apiKeysScreen,
        "BillingScreen": billingScreen,
        "UsageScreen": usageScreen,
        "ChangePasswordScreen": changePasswordScreen,
        "PlaygroundScreen": playgroundScreen
    })

    Component {
        id: dashboardScreen

        DashboardScreen {}
    }

    Component {
        id: apiKeysScreen

        ApiKeysScreen {}
    }

    Component {
        id: billingScreen

        BillingScreen {}
    }

    Component {
        id: usageScreen

        UsageScreen {}
    }

    Component {
        id: changePasswordScreen

        ChangePasswordScreen {}
    }

    Component {
        id: playgroundScreen

        PlaygroundScreen {}
    }

    // qmllint disable unqualified
    Component {
        id: standIn

        PlaceholderScreen {
            title: root.shell.pageName
            path: root.shell.location
            inShell: true
        }
    }
    // qmllint enable unqualified

    // The one update check of this shell, after its first frame.
    Window.onWindowChanged: root.shell.watchFirstFrame(root.Window.window)
    Component.onCompleted: root.shell.watchFirstFrame(root.Window.window)

    Shortcut {
        sequence: "Ctrl+L"
        onActivated: goToBox.open()
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        Sidebar {
            Layout.preferredWidth: 224
            Layout.fillHeight: true
            shell: root.shell
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            TopBar {
                Layout.fillWidth: true
                shell: root.shell
                onMenuRequested: userMenu.open()
            }

            Loader {
                id: content

                objectName: "content"
                Layout.fillWidth: true
                Layout.fillHeight: true
                focus: true
                sourceComponent: root.screens[root.shell.screen] ?? standIn
            }
        }
    }

    UserMenu {
        id: userMenu

        shell: root.shell
    }

    GoToBox {
        id: goToBox

        shell: root.shell
    }
}
