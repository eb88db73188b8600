#include "stream/stream_bridge.h"

#include <QDebug>
#include <QFile>
#include <QQmlWebChannel>
#include <QWebChannel>
#include <QWebEngineScript>

namespace velmora {

namespace {

QString webChannelLibrary()
{
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "[StreamBridge] qwebchannel.js is missing from the Qt WebChannel resources";
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

} // namespace

// What the page sees of the host: its messages and nothing else (the
// channel would otherwise publish the bridge's properties, the web view among them).
class StreamBridgeEndpoint : public QObject
{
    Q_OBJECT
public:
    explicit StreamBridgeEndpoint(StreamBridge *bridge)
        : QObject(bridge)
        , m_bridge(bridge)
    { }

    Q_INVOKABLE void onStreamStarted() { m_bridge->onStreamStarted(); }
    Q_INVOKABLE void onStreamStopped() { m_bridge->onStreamStopped(); }
    Q_INVOKABLE void onError(const QString &message) { m_bridge->onError(message); }
    Q_INVOKABLE void onGoBack() { m_bridge->onGoBack(); }
    Q_INVOKABLE void onCameraPreferences(const QString &json) { m_bridge->onCameraPreferences(json); }

private:
    StreamBridge *m_bridge;
};

StreamBridge::StreamBridge(QObject *parent)
    : QObject(parent)
    , m_endpoint(new StreamBridgeEndpoint(this))
{ }

QString StreamBridge::bootstrapScript()
{
    static const QString script = webChannelLibrary()
        + QStringLiteral("\n;(function () {\n"
                         "  if (typeof qt === 'undefined' || !qt.webChannelTransport) return;\n"
                         "  new QWebChannel(qt.webChannelTransport, function (channel) {\n"
                         "    window.%1 = channel.objects.%1;\n"
                         "  });\n"
                         "})();\n")
              .arg(QLatin1String(ObjectName));
    return script;
}

void StreamBridge::setWebView(QObject *view)
{
    if (m_webView == view)
        return;
    m_webView = view;
    if (view && !install(view))
        qWarning().noquote() << "[StreamBridge] Could not attach the bridge to the web view";
    Q_EMIT webViewChanged();
}

bool StreamBridge::install(QObject *view)
{
    // WebEngineView creates its channel on first use; set one if it has none.
    auto *channel = qobject_cast<QWebChannel *>(view->property("webChannel").value<QObject *>());
    if (!channel) {
        auto *created = new QQmlWebChannel(view);
        if (!view->setProperty("webChannel", QVariant::fromValue(created)))
            return false;
        channel = created;
    }
    channel->registerObject(QLatin1String(ObjectName), m_endpoint);

    auto *scripts = view->property("userScripts").value<QObject *>();
    if (!scripts)
        return false;
    QWebEngineScript script;
    script.setName(QStringLiteral("velmora-bridge"));
    script.setSourceCode(bootstrapScript());
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    return QMetaObject::invokeMethod(scripts, "insert", Q_ARG(QWebEngineScript, script));
}

void StreamBridge::onStreamStarted()
{
    Q_EMIT streamStarted();
}

void StreamBridge::onStreamStopped()
{
    Q_EMIT streamStopped();
}

void StreamBridge::onError(const QString &message)
{
    Q_EMIT error(message);
}

void StreamBridge::onGoBack()
{
    Q_EMIT goBack();
}

void StreamBridge::onCameraPreferences(const QString &json)
{
    Q_EMIT cameraPreferences(json);
}

} // namespace velmora

#include "stream_bridge.moc"
