
import QtQuick
import QtQuick.Controls.Basic
import Velmora

// (No "ComponentBehavior: Bound" here: Qt 6.4's Loader creates its item in a
// context of its own, which bound components refuse.)

// The root view: one window whose content is the router's stack of screens.
// Only the top screen is visible; the ones below keep their state.
// Every page of the workspace is one screen here, MainShell: a move between
// two of its pages (a replace updates the row in place) keeps the same shell,
// which swaps only its content; a full-window route replaces the shell.
// Screens that show a WebEngineView (the stream screen, the camera capture)
// are loaded by URL (Loader.source), never named in a Component here: naming
// their type compiles their "import QtWebEngine" at start-up and loads the
// browser engine with it (host_test fails; app/platform/README.md).
ApplicationWindow {
    id: window

    visible: true
    width: 1280
    height: 800
    minimumWidth: 960
    minimumHeight: 640
    title: "Velmora Platform"
    color: Theme.background
    // What controls without a style of their own (text fields among them) draw in.
    font: Theme.fieldText

    palette.window: Theme.background
    palette.windowText: Theme.textPrimary
    palette.base: Theme.surfaceRaised
    palette.text: Theme.textPrimary
    palette.button: Theme.surfaceRaised
    palette.buttonText: Theme.textPrimary
    palette.highlight: Theme.accent
    palette.highlightedText: Theme.background
    palette.placeholderText: Theme.textMuted
    palette.toolTipBase: Theme.surfaceRaised
    palette.toolTipText: Theme.textPrimary
    // Qt Quick's own dialogs (the file dialog where the platform has none)
    // draw their header, footer and rows with these.
    palette.light: Theme.surface
    palette.midlight: Theme.surfaceRaised
    palette.mid: Theme.border
    palette.dark: Theme.border
    palette.shadow: "#000000"

    Repeater {
        model: Router.stack

        delegate: Loader {
            id: page

            required property int index
            required property string path
            required property string screen
            required property string title
            required property bool inShell

            readonly property bool onTop: page.index === Router.stack.count - 1

            // Screens by the router's names. A route whose screen is not in
            // this map shows a stand-in view that names the page.
            readonly property var screens: ({
                "SplashScreen": splashScreen,
                "MaintenanceScreen": maintenanceScreen,
                "LoginScreen": loginScreen,
                "ForgotPasswordScreen": forgotPasswordScreen,
                "RealtimeStreamScreen": realtimeStreamScreen
            })

            anchors.fill: parent
            visible: page.onTop
            enabled: page.onTop
            focus: page.onTop
            sourceComponent: page.screen === "" ? routeError
                           : page.inShell ? mainShell
                           : (page.screens[page.screen] ?? placeholder)

            Component {
                id: splashScreen

                SplashScreen {}
            }

            Component {
                id: maintenanceScreen

                MaintenanceScreen {}
            }

            Component {
                id: loginScreen

                LoginScreen {}
            }

            Component {
                id: forgotPasswordScreen

                ForgotPasswordScreen {}
            }

            Component {
                id: mainShell

                MainShell {}
            }

            Component {
                id: realtimeStreamScreen

                RealtimeStreamScreen {}
            }

            // These two read the route from the loader that makes them; the
            // linter cannot see a loader's context (see MainShell.qml).
            // qmllint disable unqualified
            Component {
                id: placeholder

                PlaceholderScreen {
                    title: page.title
                    path: page.path
                }
            }

            Component {
                id: routeError

                RouteErrorScreen {
                    location: page.path
                }
            }
            // qmllint enable unqualified
        }
    }

    // One snack bar for the whole window, above every screen.
    SnackBar {}

    // What the session needs the user to know whatever screen is shown (a
    // sign-out that could not clear the system keychain).
    Connections {
        target: AuthProvider

        function onWarning(message) { SnackQueue.show(message, SnackQueue.Error) }
    }
}
