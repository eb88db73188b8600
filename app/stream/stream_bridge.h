#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace velmora {

class StreamBridgeEndpoint;

// The stream page's way to its host. The page calls the four stream
// messages and the camera choice by name through Qt WebChannel; each one becomes a signal for the stream
// screen. Giving the bridge a WebEngineView (the webView property) registers
// it on the view's channel and injects qwebchannel.js with a small start-up
// script into every page the view loads, so the page finds the bridge as
// window.velmoraHost.
class StreamBridge : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *webView READ webView WRITE setWebView NOTIFY webViewChanged)

public:
    // The name the page finds the bridge under (window.velmoraHost).
    static constexpr auto ObjectName = "velmoraHost";

    explicit StreamBridge(QObject *parent = nullptr);

    QObject *webView() const { return m_webView; }
    void setWebView(QObject *view);

    // The user script source that connects a page to the bridge.
    static QString bootstrapScript();

    Q_INVOKABLE void onStreamStarted();
    Q_INVOKABLE void onStreamStopped();
    Q_INVOKABLE void onError(const QString &message);
    Q_INVOKABLE void onGoBack();
    // The camera choice as the page's JSON text, for the client to keep.
    Q_INVOKABLE void onCameraPreferences(const QString &json);

Q_SIGNALS:
    void webViewChanged();
    void streamStarted();
    void streamStopped();
    void error(const QString &message);
    void goBack();
    void cameraPreferences(const QString &json);

private:
    bool install(QObject *view);

    QPointer<QObject> m_webView;
    StreamBridgeEndpoint *m_endpoint;
};

} // namespace velmora
