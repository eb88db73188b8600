pragma Singleton

import QtQuick
import QtWebEngine

// The browser profile of the stream page: off the record, so nothing of the
// page (its token, its face image, its camera grants) is written to disk. A
// singleton of the engine, made when the first stream page opens: it outlives
// every web view that uses it. Only StreamWebView.qml names it, so Qt WebEngine
// still loads on demand.
WebEngineProfile {
    offTheRecord: true
}
