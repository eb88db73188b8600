pragma ComponentBehavior: Bound

import QtQuick
import QtWebEngine
import Velmora

// The stream page in a web view, on the stream's own off-the-record profile.
// Everything it decides is the stream state's: which permissions are granted
// (the camera, to the relay's origin only), where it may navigate
// (nowhere but the relay's origin), what its console lines say. It opens no
// new window and offers no context menu (no "Reload" behind the screen's back).
WebEngineView {
    id: view

    required property RealtimeStreamScreenState stream

    objectName: "streamWebView"
    // A QObject to qmllint: the library names no class of Qt WebEngine.
    profile: WebProfiles.privateProfile() // qmllint disable type
    url: view.stream.pageUrl
    backgroundColor: "#0B0E11"
    settings.javascriptEnabled: true
    settings.playbackRequiresUserGesture: false
    settings.javascriptCanOpenWindows: false
    settings.localContentCanAccessRemoteUrls: false
    settings.pluginsEnabled: false
    Accessible.name: "Live stream page"

    onFeaturePermissionRequested: (securityOrigin, feature) => view.grantFeaturePermission(securityOrigin, feature,
        view.stream.allowsPermission(securityOrigin,
            feature === WebEngineView.MediaVideoCapture || feature === WebEngineView.MediaAudioVideoCapture,
            feature === WebEngineView.MediaAudioCapture || feature === WebEngineView.MediaAudioVideoCapture))
    onNavigationRequested: (request) => { if (!view.stream.allowsNavigation(request.url)) request.reject(); }
    onNewWindowRequested: (request) => view.stream.refuseNewWindow(request.requestedUrl)
    onContextMenuRequested: (request) => { request.accepted = true; }
    onJavaScriptConsoleMessage: (level, message, lineNumber, sourceID) => view.stream.logConsoleMessage(message)
    onLoadingChanged: (loadingInfo) => view.stream.pageLoadingChanged(loadingInfo.status === WebEngineView.LoadStartedStatus,
        loadingInfo.status === WebEngineView.LoadFailedStatus, loadingInfo.errorCode, loadingInfo.errorString)
    onRenderProcessTerminated: (terminationStatus, exitCode) => view.stream.pageProcessEnded(terminationStatus, exitCode)
    // Zooming is off: the page lays itself out for the window.
    onZoomFactorChanged: if (view.zoomFactor !== 1.0) view.zoomFactor = 1.0

    Component.onCompleted: view.stream.attachWebView(view)
    Component.onDestruction: view.stream.detachWebView(view)

    StreamBridge {
        webView: view
        reconnectLimitMs: view.stream.reconnectLimit
        stallLimitMs: view.stream.stallLimit
        onStreamStarted: view.stream.onStreamStarted()
        onStreamStopped: view.stream.onStreamStopped()
        onError: (message) => view.stream.onError(message)
        onGoBack: view.stream.onGoBack()
        onCameraPreferences: (json) => view.stream.onCameraPreferences(json)
        onStreamState: (state, detail) => view.stream.onStreamState(state, detail)
    }
}
