#pragma once

#include "main/router.h"
#include "screens/stream/camera_preferences.h"
#include "services/api_result.h"
#include "stream/stream_billing.h"
#include "stream/stream_bridge.h"
#include "stream/stream_page.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

namespace velmora {

class AuthProvider;
class RelayServer;

// What the stream screen needs of the web view that shows its page.
class StreamPageView
{
public:
    virtual ~StreamPageView() = default;
    virtual void runScript(const QString &script) = 0;
    virtual void reload() = 0;
};

// The state of the stream screen: one live stream from start to end. It
// fetches the stream token, runs the local relay server that serves the page
// (at its random path) and relays its frames, answers the page's messages,
// and while the page streams has it billed (StreamBilling): the balance is
// mirrored into the session and the page, and a stop order stops the page.
// The page tells how its connection fares (streamState); a stream that has
// died is no longer billed. The view owns the web view and hands it over with
// attachWebView(); it forwards the web view's events to the slots below.
//
// Starts when the QML component is complete (or on start() from C++). On
// destruction: the heartbeat timer, then the open Motion-JPEG responses, then
// the server.
class RealtimeStreamScreenState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)

    Q_PROPERTY(velmora::AuthProvider *auth READ auth WRITE setAuth NOTIFY authChanged)
    Q_PROPERTY(velmora::Router *router READ router WRITE setRouter NOTIFY routerChanged)
    // The route's argument map (model, prompt, faceImageBase64); read once, at the start.
    Q_PROPERTY(QVariantMap arguments READ argumentMap WRITE setArgumentMap NOTIFY argumentsChanged)

    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(QString loadingText READ loadingText NOTIFY phaseChanged)
    // The error overlay's message ("An error occurred." when none is known).
    Q_PROPERTY(QString errorText READ errorText NOTIFY phaseChanged)
    // Whether "Try Again" is offered (not after a sign-out).
    Q_PROPERTY(bool canRetry READ canRetry NOTIFY phaseChanged)
    // The address of the page: the relay's origin and its random path.
    Q_PROPERTY(QUrl pageUrl READ pageUrl NOTIFY phaseChanged)
    Q_PROPERTY(QString relayOrigin READ relayOrigin NOTIFY phaseChanged)
    Q_PROPERTY(bool heartbeatRunning READ heartbeatRunning NOTIFY heartbeatRunningChanged)
    Q_PROPERTY(int heartbeatInterval READ heartbeatInterval WRITE setHeartbeatInterval NOTIFY heartbeatIntervalChanged)
    // How the page's stream fares, as the page last said: "" (no stream yet),
    // "queued", "live", "reconnecting", "stalled", "failed" (ended as an
    // error) or "ended" (the AI service ended it).
    Q_PROPERTY(QString streamState READ streamState NOTIFY streamStateChanged)
    // How long the page lets a reconnection run before it gives up, and how
    // long the output may show no new frame before it counts as stalled (ms).
    Q_PROPERTY(int reconnectLimit READ reconnectLimit WRITE setReconnectLimit NOTIFY limitsChanged)
    Q_PROPERTY(int stallLimit READ stallLimit WRITE setStallLimit NOTIFY limitsChanged)
    // The wait before the first new try of a token renewal that failed for a
    // passing reason; each further try waits twice as long (ms).
    Q_PROPERTY(int renewalRetryWait READ renewalRetryWait WRITE setRenewalRetryWait NOTIFY limitsChanged)

public:
    enum Phase { FetchingToken, StartingServer, Ready, Error };
    Q_ENUM(Phase)

    static constexpr int defaultHeartbeatIntervalMs = StreamBilling::defaultIntervalMs;
    static constexpr int defaultReconnectLimitMs = StreamBridge::defaultReconnectLimitMs;
    static constexpr int defaultStallLimitMs = StreamBridge::defaultStallLimitMs;
    static constexpr int defaultRenewalRetryWaitMs = 1000;
    // Tries of a token renewal after the first, when it fails for a passing
    // reason (a 5xx, a 429, a time-out, a lost connection).
    static constexpr int renewalRetries = 3;
    static constexpr double defaultCreditsPerSecond = 2;
    // Under this much streaming time left the page warns while live.
    static constexpr int lowBalanceSeconds = 60;
    // The longest text of a page's state message that is kept.
    static constexpr int maxStateDetailLength = 500;
    static inline const QString logoAsset = QStringLiteral(":/assets/images/logo_transparent_800x340.png");
    static inline const QString sdkAsset = QStringLiteral(":/assets/js/rt.js");
    // Names a module file that replaces the bundled realtime SDK (for
    // development: the fake SDK of the tests). Never set in a normal run.
    static inline const char *sdkOverrideVariable = "VELMORA_REALTIME_SDK";
    static inline const QString tokenFallbackError = QStringLiteral("Failed to get stream token.");
    static inline const QString signedOutMessage
        = QStringLiteral("You have been signed out. Sign in again to start a stream.");
    static inline const QString pageEndedMessage
        = QStringLiteral("The stream page stopped unexpectedly. Try again to reload it.");

    explicit RealtimeStreamScreenState(QObject *parent = nullptr);
    ~RealtimeStreamScreenState() override;

    void classBegin() override { }
    void componentComplete() override { start(); }

    AuthProvider *auth() const { return m_auth; }
    void setAuth(AuthProvider *auth);
    Router *router() const { return m_router; }
    void setRouter(Router *router);
    QVariantMap argumentMap() const { return m_argumentMap; }
    void setArgumentMap(const QVariantMap &arguments);
    void setArguments(const StreamArguments &arguments);

    // For tests and development: where the SDK module, the logo and the
    // camera choice come from, the relay's first port, and the time-outs.
    void setSdkPath(const QString &path) { m_sdkPath = path; }
    void setLogoPath(const QString &path) { m_logoPath = path; }
    void setPreferencesFile(const QString &path) { m_preferencesFile = path; }
    void setPreferredPort(quint16 port) { m_preferredPort = port; }
    // The first port every new screen tries (8700); 0 lets the system choose.
    // For tests, which leave 8700 to whoever needs it.
    static void setDefaultPreferredPort(quint16 port) { s_defaultPreferredPort = port; }
    void setTokenTimeout(std::chrono::milliseconds timeout) { m_tokenTimeout = timeout; }
    void setHeartbeatTimeout(std::chrono::milliseconds timeout) { m_billing.setTimeout(timeout); }

    Phase phase() const { return m_phase; }
    QString loadingText() const;
    QString errorText() const;
    bool canRetry() const { return !m_signedOut; }
    QUrl pageUrl() const;
    QString relayOrigin() const;
    bool heartbeatRunning() const { return m_billing.isRunning(); }
    int heartbeatsSent() const { return m_billing.beatsSent(); }
    int heartbeatInterval() const { return m_billing.interval(); }
    void setHeartbeatInterval(int ms);
    QString streamState() const { return m_streamState; }
    int reconnectLimit() const { return m_reconnectLimitMs; }
    void setReconnectLimit(int ms);
    int stallLimit() const { return m_stallLimitMs; }
    void setStallLimit(int ms);
    int renewalRetryWait() const { return m_renewalRetryWaitMs; }
    void setRenewalRetryWait(int ms);

    std::optional<QString> token() const { return m_token; }
    std::optional<double> creditsRemaining() const { return m_billing.creditsRemaining(); }
    double creditsPerSecond() const { return m_creditsPerSecond; }
    RelayServer *server() const { return m_server.get(); }
    CameraPreferences cameraPreferences() const { return m_camera; }
    // The page as the relay serves it now.
    QByteArray buildHtml() const;

    // The balance badges of the page: the credits rounded half away from zero
    // with " cr", and the streaming time they buy at the given rate, written
    // as everywhere in the client, with " left".
    static QString creditsBadgeText(double credits);
    static QString remainingBadgeText(double credits, double creditsPerSecond);
    // The time left for the page's low-balance warning ("42s left"), or an
    // empty text when there is a minute or more (or nothing is billed).
    static QString lowBalanceText(double credits, double creditsPerSecond);

    // Loads the assets, then boots. Once.
    void start();
    // The whole boot: a new token, then a new server. "Try Again".
    Q_INVOKABLE void retry();
    // Leaves the stream: heartbeat off, server closed, back to the playground.
    Q_INVOKABLE void goBack();

    // The view's web view (nullptr to let go of it); tests give a stand-in.
    Q_INVOKABLE void attachWebView(QObject *webView);
    Q_INVOKABLE void detachWebView(QObject *webView);
    void setPageView(StreamPageView *view);

    // The page's messages.
    Q_INVOKABLE void onStreamStarted();
    Q_INVOKABLE void onStreamStopped();
    Q_INVOKABLE void onError(const QString &message);
    Q_INVOKABLE void onGoBack();
    Q_INVOKABLE void onCameraPreferences(const QString &json);
    // How the page's stream fares (see streamState), with a detail for the
    // console: the queue position, or why it ended.
    Q_INVOKABLE void onStreamState(const QString &state, const QString &detail);

    // The web view's events.
    Q_INVOKABLE bool allowsPermission(const QUrl &securityOrigin, bool camera, bool microphone);
    Q_INVOKABLE bool allowsNavigation(const QUrl &url) const;
    Q_INVOKABLE void refuseNewWindow(const QUrl &url) const;
    Q_INVOKABLE void logConsoleMessage(const QString &message) const;
    // The page starts loading, or its load failed (with the web view's error).
    Q_INVOKABLE void pageLoadingChanged(bool started, bool failed, int errorCode, const QString &errorString);
    Q_INVOKABLE void pageProcessEnded(int terminationStatus, int exitCode);

    QCoro::Task<> boot();

Q_SIGNALS:
    void authChanged();
    void routerChanged();
    void argumentsChanged();
    void phaseChanged();
    void heartbeatRunningChanged();
    void heartbeatIntervalChanged();
    void streamStateChanged();
    void limitsChanged();
    // A heartbeat's answer was applied or dropped (for tests).
    void heartbeatAnswered();
    // The token renewal after a stop has ended, with or without a new token.
    void renewalFinished();

private:
    void loadAssets();
    QCoro::Task<bool> startServer();
    QCoro::Task<> renewToken();
    // Stops the billing; the reason goes to the console when it was running.
    void stopBilling(const QString &reason);
    void setStreamState(const QString &state, const QString &detail);
    void onStopOrdered();
    void onBalanceChanged();
    void pushCreditsUpdate();
    void pushLowBalance();
    void runScript(const QString &script);
    void setPhase(Phase phase, const std::optional<QString> &error = std::nullopt);
    void onSessionChanged();
    void closeServer();
    // A line for the console with every stream token this screen held blanked out.
    QString redacted(const QString &text) const;

    QPointer<AuthProvider> m_auth;
    QPointer<Router> m_router;
    QVariantMap m_argumentMap;
    StreamArguments m_args;
    FaceDataUrl m_faceUrl;
    bool m_started = false;
    bool m_wasSignedIn = false;
    bool m_signedOut = false;

    Phase m_phase = FetchingToken;
    std::optional<QString> m_bootError;
    std::optional<QString> m_token;
    QStringList m_tokensHeld;
    double m_creditsPerSecond = defaultCreditsPerSecond;
    QString m_streamState;
    QString m_logoBase64;
    std::optional<QByteArray> m_sdk;
    CameraPreferences m_camera;

    std::unique_ptr<RelayServer> m_server;
    std::unique_ptr<StreamPageView> m_ownedView; // the adapter of an attached web view
    StreamPageView *m_view = nullptr;
    QPointer<QObject> m_webView;

    StreamBilling m_billing;
    std::chrono::milliseconds m_tokenTimeout;
    int m_reconnectLimitMs = defaultReconnectLimitMs;
    int m_stallLimitMs = defaultStallLimitMs;
    int m_renewalRetryWaitMs = defaultRenewalRetryWaitMs;
    int m_bootSequence = 0;
    int m_renewalSequence = 0;

    QString m_sdkPath;
    QString m_logoPath = logoAsset;
    QString m_preferencesFile;
    static inline quint16 s_defaultPreferredPort = 8700;
    quint16 m_preferredPort = s_defaultPreferredPort;
};

} // namespace velmora
