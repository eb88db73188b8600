import QtQuick
import QtQuick.Window
import QtWebEngine

// The stream page and the OBS viewer page side by side, each in a real web
// view: the page on the left, /popout on the right.
Window {
    id: root

    property var lastResult
    property int results: 0
    property alias page: page
    property alias popout: popout

    function run(view, script) {
        view.runJavaScript(script, function (result) { root.lastResult = result; root.results += 1; });
    }

    width: 1280
    height: 720
    visible: true
    color: "#0B0E11"

    WebEngineView {
        id: page
        x: 0
        width: parent.width / 2
        height: parent.height
        settings.playbackRequiresUserGesture: false
        onFeaturePermissionRequested: (securityOrigin, feature) => page.grantFeaturePermission(securityOrigin, feature, true)
        onJavaScriptConsoleMessage: (level, message, line, source) => console.log("[WebView] " + message)
    }

    WebEngineView {
        id: popout
        x: parent.width / 2
        width: parent.width / 2
        height: parent.height
        onJavaScriptConsoleMessage: (level, message, line, source) => console.log("[Popout] " + message)
    }
}
