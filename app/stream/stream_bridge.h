#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace velmora {

class StreamBridgeEndpoint;

// The stream page's way to its host. The page calls the four stream
// messages, its stream's state and the camera choice by name through Qt
// WebChannel; each one becomes a signal for the stream screen. The page also
// reads the limits it follows the connection by (reconnectLimitMs,
// stallLimitMs). Giving the bridge a WebEngineView (the webView property)
// registers it on the view's channel and injects qwebchannel.js with a small
// start-up script into every page the view loads, so the page finds the
// bridge as window.velmoraHost.
class StreamBridge : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *webView READ webView WRITE setWebView NOTIFY webViewChanged)
    // How long the page lets a reconnection run, and how long the output may
    // show no new frame before it is stalled (ms).
    Q_PROPERTY(int reconnectLimitMs READ reconnectLimitMs WRITE setReconnectLimitMs NOTIFY limitsChanged)
    Q_PROPERTY(int stallLimitMs READ stallLimitMs WRITE setStallLimitMs NOTIFY limitsChanged)

public:
    // The name the page finds the bridge under (window.velmoraHost).
    static constexpr auto ObjectName = "velmoraHost";
    static constexpr int defaultReconnectLimitMs = 20000;
    static constexpr int defaultStallLimitMs = 5000;

    explicit StreamBridge(QObject *parent = nullptr);

    QObject *webView() const { return m_webView; }
    void setWebView(QObject *view);
    int reconnectLimitMs() const { return m_reconnectLimitMs; }
    void setReconnectLimitMs(int ms);
    int stallLimitMs() const { return m_stallLimitMs; }
    void setStallLimitMs(int ms);

    // The user script source that connects a page to the bridge.
    static QString bootstrapScript();

    Q_INVOKABLE void onStreamStarted();
    Q_INVOKABLE void onStreamStopped();
    Q_INVOKABLE void onError(const QString &message);
    Q_INVOKABLE void onGoBack();
    // The camera choice as the page's JSON text, for the client to keep.
    Q_INVOKABLE void onCameraPreferences(const QString &json);
    // How the page's stream fares ("queued", "live", "reconnecting",
    // "stalled", "failed", "ended"), with a detail text.
    Q_INVOKABLE void onStreamState(const QString &state, const QString &detail);

Q_SIGNALS:
    void webViewChanged();
    void limitsChanged();
    void streamStarted();
    void streamStopped();
    void error(const QString &message);
    void goBack();
    void cameraPreferences(const QString &json);
    void streamState(const QString &state, const QString &detail);

private:
    bool install(QObject *view);

    QPointer<QObject> m_webView;
    StreamBridgeEndpoint *m_endpoint;
    int m_reconnectLimitMs = defaultReconnectLimitMs;
    int m_stallLimitMs = defaultStallLimitMs;
};

} // namespace velmora
