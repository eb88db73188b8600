import QtQuick
import QtQuick.Window
import QtWebEngine
import Velmora

// The stream page in a real web view with the host bridge, as the stream
// screen will show it.
Window {
    id: root

    property bool grantCamera: true
    property var lastResult
    property int results: 0
    property alias view: view
    property alias bridge: bridge

    function run(script) {
        view.runJavaScript(script, function (result) { root.lastResult = result; root.results += 1; });
    }

    width: 1280
    height: 720
    visible: true
    color: "#0B0E11"

    WebEngineView {
        id: view
        anchors.fill: parent
        settings.playbackRequiresUserGesture: false
        onFeaturePermissionRequested: (securityOrigin, feature) => view.grantFeaturePermission(securityOrigin, feature, root.grantCamera)
        onJavaScriptConsoleMessage: (level, message, line, source) => console.log("[WebView] " + message)
    }

    StreamBridge {
        id: bridge
        webView: view
    }
}
