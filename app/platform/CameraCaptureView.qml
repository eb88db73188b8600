pragma ComponentBehavior: Bound

import QtQuick
import QtWebEngine
import Velmora

// The live camera picture of CameraCapturePicker, in a web view of its own.
// Only ever loaded on demand (the picker's Loader), so that the web engine is
// not started before the user asks for the camera.
Item {
    id: root

    required property CameraCapture capture

    WebEngineView {
        id: view

        anchors.fill: parent
        // The page has nothing to type into: the keyboard stays with the
        // picker (Esc closes it, Tab reaches its buttons).
        focus: false
        activeFocusOnPress: false
        // A QObject to qmllint: the library names no class of Qt WebEngine.
        profile: WebProfiles.privateProfile() // qmllint disable type
        webChannel: root.capture.channel
        backgroundColor: "black"
        settings.playbackRequiresUserGesture: false
        settings.javascriptCanOpenWindows: false
        settings.localContentCanAccessRemoteUrls: false
        Accessible.name: "Camera preview"
        onFeaturePermissionRequested: (origin, feature) => view.grantFeaturePermission(origin, feature, feature === WebEngineView.MediaVideoCapture && root.capture.isPageOrigin(origin))
        onNavigationRequested: request => { if (!root.capture.allowsNavigation(request.url)) request.action = WebEngineNavigationRequest.IgnoreRequest; }
        onJavaScriptConsoleMessage: (level, message, line, source) => console.debug("[CameraCapture] page: " + message)
        Component.onCompleted: {
            root.capture.start();
            view.loadHtml(root.capture.pageHtml, root.capture.pageUrl);
        }
    }

    Connections {
        target: root.capture

        // The page hands the picture back as capture.picked().
        function onPhotoRequested() { view.runJavaScript("takePhoto()"); }
    }

    Component.onDestruction: root.capture.stop()
}
