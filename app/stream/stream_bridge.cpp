/*
 * Passes calls from the stream page to the host as signals and publishes two time limits to the
 * page. Giving the bridge a web view runs install(), which registers the endpoint on the view's
 * channel and then adds a user script that connects a newly created document to it. A page call
 * then travels through the endpoint to the bridge's method of the same name, which emits the
 * signal. Limits go the other way: a setter emits limitsChanged, and the endpoint repeats it for
 * the channel.
 */
#include "stream/stream_bridge.h"

#include "utils/logging.h"

#include <QDebug>
#include <QFile>
#include <QMetaMethod>
#include <QQmlWebChannel>
#include <QWebChannel>

namespace velmora {

namespace {

// An unreadable resource gives an empty string after a warning; bootstrapScript() then returns its
// start-up function without the library in front of it.
QString webChannelLibrary()
{
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcStream).noquote() << "qwebchannel.js is missing from the Qt WebChannel resources";
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

} // namespace

// What the page sees of the host: its messages and the limits, nothing else
// (the channel would otherwise publish the bridge's properties, the web view
// among them).
class StreamBridgeEndpoint : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int reconnectLimitMs READ reconnectLimitMs NOTIFY limitsChanged)
    Q_PROPERTY(int stallLimitMs READ stallLimitMs NOTIFY limitsChanged)
public:
    explicit StreamBridgeEndpoint(StreamBridge *bridge)
        : QObject(bridge)
        , m_bridge(bridge)
    {
        // The channel watches the notify signals of the registered object, which is the endpoint
        // and not the bridge. Without this relay the page would keep the limits it read when it
        // connected.
        connect(bridge, &StreamBridge::limitsChanged, this, &StreamBridgeEndpoint::limitsChanged);
    }

    int reconnectLimitMs() const { return m_bridge->reconnectLimitMs(); }
    int stallLimitMs() const { return m_bridge->stallLimitMs(); }

    Q_INVOKABLE void onStreamStarted() { m_bridge->onStreamStarted(); }
    Q_INVOKABLE void onStreamStopped() { m_bridge->onStreamStopped(); }
    Q_INVOKABLE void onError(const QString &message) { m_bridge->onError(message); }
    Q_INVOKABLE void onGoBack() { m_bridge->onGoBack(); }
    Q_INVOKABLE void onCameraPreferences(const QString &json) { m_bridge->onCameraPreferences(json); }
    Q_INVOKABLE void onStreamState(const QString &state, const QString &detail)
    {
        m_bridge->onStreamState(state, detail);
    }

Q_SIGNALS:
    void limitsChanged();

private:
    StreamBridge *m_bridge;
};

StreamBridge::StreamBridge(QObject *parent)
    : QObject(parent)
    , m_endpoint(new StreamBridgeEndpoint(this))
{ }

QString StreamBridge::bootstrapScript()
{
    // Built on the first call and kept for the life of the process. The library comes first
    // because the function after it uses QWebChannel. arg() binds to the literal alone, so a
    // percent sign in the library text is left as it is.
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
    // Kept even if install() fails: the failure is logged and webViewChanged is still emitted. A
    // null view skips the installation.
    m_webView = view;
    if (view && !install(view))
        qCWarning(lcStream).noquote() << "Could not attach the bridge to the web view";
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

    // The script is built through Qt's meta-object system rather than with
    // QWebEngineScript itself: the application then does not link the browser
    // engine, which loads with the first web view instead of at start-up.
    auto *scripts = view->property("userScripts").value<QObject *>();
    if (!scripts)
        return false;
    const QMetaObject *collection = scripts->metaObject();
    // The signature has to be in Qt's normalized form; a collection without this method gives -1.
    const int insertIndex = collection->indexOfMethod("insert(QWebEngineScript)");
    if (insertIndex < 0)
        return false;
    const QMetaMethod insert = collection->method(insertIndex);
    const QMetaType scriptType = insert.parameterMetaType(0);
    const QMetaObject *scriptMeta = scriptType.metaObject();
    if (!scriptMeta)
        return false;
    // Holds a default-constructed value of the type insert() takes. set() writes into it in place
    // and returns false for a property that is absent or refuses the value.
    QVariant script(scriptType);
    const auto set = [&](const char *name, const QVariant &value) {
        const int index = scriptMeta->indexOfProperty(name);
        return index >= 0 && scriptMeta->property(index).writeOnGadget(script.data(), value);
    };
    // Injected when the document is created, in the page's own world (0),
    // into the top frame only.
    const int documentCreation
        = scriptMeta->enumerator(scriptMeta->indexOfEnumerator("InjectionPoint")).keyToValue("DocumentCreation");
    // An unknown enumerator name yields -1. All checks come before insert(), so a script with a
    // setting missing is never added, for instance one that would run in subframes.
    if (documentCreation < 0 || !set("name", QStringLiteral("velmora-bridge")) || !set("sourceCode", bootstrapScript())
        || !set("injectionPoint", documentCreation) || !set("worldId", 0u) || !set("runsOnSubFrames", false))
        return false;
    return insert.invoke(scripts, QGenericArgument(scriptType.name(), script.constData()));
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

void StreamBridge::onStreamState(const QString &state, const QString &detail)
{
    Q_EMIT streamState(state, detail);
}

void StreamBridge::setReconnectLimitMs(int ms)
{
    // Zero, negative and unchanged values are dropped without a signal: with the limit at 20000,
    // setting 20000 or 0 sends nothing to the page.
    if (ms <= 0 || ms == m_reconnectLimitMs)
        return;
    m_reconnectLimitMs = ms;
    Q_EMIT limitsChanged();
}

void StreamBridge::setStallLimitMs(int ms)
{
    if (ms <= 0 || ms == m_stallLimitMs)
        return;
    m_stallLimitMs = ms;
    Q_EMIT limitsChanged();
}

} // namespace velmora

#include "stream_bridge.moc"
