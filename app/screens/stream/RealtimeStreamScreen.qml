pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Velmora

// The full-window stream screen: a progress overlay while the token is
// fetched and the local server starts, then the stream page in a web view,
// or an error overlay with "Try Again" and the way back. All behaviour is in
// RealtimeStreamScreenState; the web view lives in StreamWebView.qml, loaded
// only once the page is ready (Qt WebEngine loads with it, not before).
FocusScope {
    id: root

    readonly property RealtimeStreamScreenState stream: RealtimeStreamScreenState {
        auth: AuthProvider
        router: Router
        arguments: Router.arguments
    }

    focus: true

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    Loader {
        id: page

        objectName: "streamPage"
        anchors.fill: parent
        active: root.stream.phase === RealtimeStreamScreenState.Ready
        focus: active
        Component.onCompleted: page.setSource(Qt.resolvedUrl("StreamWebView.qml"), { "stream": root.stream })
    }

    // ---- while starting ------------------------------------------------------
    Item {
        objectName: "loadingOverlay"
        anchors.fill: parent
        visible: root.stream.phase === RealtimeStreamScreenState.FetchingToken
            || root.stream.phase === RealtimeStreamScreenState.StartingServer

        Rectangle {
            anchors.fill: parent
            color: Theme.background
        }

        Column {
            anchors.centerIn: parent
            spacing: 18

            AppSpinner {
                anchors.horizontalCenter: parent.horizontalCenter
                size: 36
                lineWidth: 3
                color: Theme.accent
            }
            Text {
                objectName: "loadingText"
                anchors.horizontalCenter: parent.horizontalCenter
                text: root.stream.loadingText
                font: Theme.bodyLarge
                color: Qt.rgba(1, 1, 1, 0.6)
                textFormat: Text.PlainText
                Accessible.role: Accessible.StaticText
                Accessible.name: root.stream.loadingText
            }
        }
    }

    // ---- after a failure -------------------------------------------------------
    FocusScope {
        id: errorOverlay

        objectName: "errorOverlay"
        anchors.fill: parent
        visible: root.stream.phase === RealtimeStreamScreenState.Error
        focus: visible
        Keys.onEscapePressed: root.stream.goBack()

        Rectangle {
            anchors.fill: parent
            color: Theme.background
        }

        ColumnLayout {
            anchors.centerIn: parent
            width: Math.min(520, parent.width - 64)
            spacing: 0

            AppIcon {
                Layout.alignment: Qt.AlignHCenter
                name: "error_outline"
                size: 64
                color: Theme.danger
            }
            Text {
                objectName: "errorMessage"
                Layout.fillWidth: true
                Layout.topMargin: 20
                text: root.stream.errorText
                font: Theme.bodyLarge
                color: "#D0D4DA"
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
                Accessible.role: Accessible.AlertMessage
                Accessible.name: root.stream.errorText
            }
            RowLayout {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 28
                spacing: 12

                AppButtonBase {
                    id: retryButton

                    objectName: "tryAgainButton"
                    visible: root.stream.canRetry
                    focus: root.stream.canRetry
                    text: "Try Again"
                    font: Theme.raisedButton
                    leftPadding: Theme.buttonPaddingX
                    rightPadding: Theme.buttonPaddingX
                    topPadding: 12
                    bottomPadding: 12
                    onClicked: root.stream.retry()

                    contentItem: Row {
                        spacing: 8

                        AppIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "refresh"
                            size: 18
                            color: "#000000"
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: retryButton.text
                            font: retryButton.font
                            color: "#000000"
                            textFormat: Text.PlainText
                        }
                    }
                    background: Rectangle {
                        radius: Theme.buttonRadius
                        color: retryButton.down ? Qt.darker(Theme.success, 1.2)
                            : retryButton.hovered ? Qt.lighter(Theme.success, 1.1) : Theme.success

                        FocusRing {
                            shown: retryButton.visualFocus
                            radius: Theme.buttonRadius + 2
                        }
                    }
                }

                AppOutlinedButton {
                    objectName: "backToPlaygroundButton"
                    focus: !root.stream.canRetry
                    text: "Back to Playground"
                    iconName: "arrow_back"
                    foreground: Theme.textPrimary
                    topPadding: 12
                    bottomPadding: 12
                    Accessible.name: "Back to Playground"
                    onClicked: root.stream.goBack()
                }
            }
        }
    }
}
