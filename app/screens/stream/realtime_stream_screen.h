#pragma once

#include "main/router.h"
#include "screens/stream/camera_preferences.h"
#include "stream/stream_page.h"
#include "utils/api_result.h"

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
// and while the page streams sends a heartbeat every interval: the service
// bills it, reports the balance (mirrored into the session and the page) and
// may order the stream to stop. The view owns the web view and hands it over
// with attachWebView(); it forwards the web view's events to the slots below.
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

public:
    enum Phase { FetchingToken, StartingServer, Ready, Error };
    Q_ENUM(Phase)

    static constexpr int defaultHeartbeatIntervalMs = 10000;
    static constexpr double defaultCreditsPerSecond = 2;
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
    void setHeartbeatTimeout(std::chrono::milliseconds timeout) { m_heartbeatTimeout = timeout; }

    Phase phase() const { return m_phase; }
    QString loadingText() const;
    QString errorText() const;
    bool canRetry() const { return !m_signedOut; }
    QUrl pageUrl() const;
    QString relayOrigin() const;
    bool heartbeatRunning() const { return m_heartbeat.isActive(); }
    int heartbeatInterval() const { return m_heartbeatIntervalMs; }
    void setHeartbeatInterval(int ms);

    std::optional<QString> token() const { return m_token; }
    std::optional<double> creditsRemaining() const { return m_creditsRemaining; }
    double creditsPerSecond() const { return m_creditsPerSecond; }
    RelayServer *server() const { return m_server.get(); }
    CameraPreferences cameraPreferences() const { return m_camera; }
    // The page as the relay serves it now.
    QByteArray buildHtml() const;

    // The balance badges of the page: the credits rounded half away from zero
    // with " cr", and "⏳ MM:SS left" at the given rate.
    static QString creditsBadgeText(double credits);
    static QString remainingBadgeText(double credits, double creditsPerSecond);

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

    // The web view's events.
    Q_INVOKABLE bool allowsPermission(const QUrl &securityOrigin, bool camera, bool microphone);
    Q_INVOKABLE bool allowsNavigation(const QUrl &url) const;
    Q_INVOKABLE void refuseNewWindow(const QUrl &url) const;
    Q_INVOKABLE void logConsoleMessage(const QString &message) const;
    // The page starts loading, or its load failed (with the web view's error).
    Q_INVOKABLE void pageLoadingChanged(bool started, bool failed, int errorCode, const QString &errorString);
    Q_INVOKABLE void pageProcessEnded(int terminationStatus, int exitCode);

    QCoro::Task<> boot();
    QCoro::Task<> beat();

Q_SIGNALS:
    void authChanged();
    void routerChanged();
    void argumentsChanged();
    void phaseChanged();
    void heartbeatRunningChanged();
    void heartbeatIntervalChanged();
    // A heartbeat's answer was applied or dropped (for tests).
    void heartbeatAnswered();
    // The token renewal after a stop has ended, with or without a new token.
    void renewalFinished();

private:
    void loadAssets();
    QCoro::Task<bool> startServer();
    QCoro::Task<> renewToken();
    void startHeartbeat();
    void stopHeartbeat();
    void orderStop(quint64 generation);
    void applyBalance(quint64 sequence, double credits);
    void pushCreditsUpdate();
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
    std::optional<double> m_creditsRemaining;
    double m_creditsPerSecond = defaultCreditsPerSecond;
    QString m_logoBase64;
    std::optional<QByteArray> m_sdk;
    CameraPreferences m_camera;

    std::unique_ptr<RelayServer> m_server;
    std::unique_ptr<StreamPageView> m_ownedView; // the adapter of an attached web view
    StreamPageView *m_view = nullptr;
    QPointer<QObject> m_webView;

    QTimer m_heartbeat;
    int m_heartbeatIntervalMs = defaultHeartbeatIntervalMs;
    std::chrono::milliseconds m_tokenTimeout;
    std::chrono::milliseconds m_heartbeatTimeout;

    // Every balance source (the token answer, each heartbeat) takes the next
    // number when it is sent; only an answer newer than the last one applied
    // changes the balance.
    quint64 m_balanceSequence = 0;
    quint64 m_appliedBalance = 0;
    // Each start of the page's stream; a stop order belongs to the stream its
    // heartbeat was sent for and is acted on once.
    quint64 m_streamGeneration = 0;
    quint64 m_stopOrdered = 0;
    int m_bootSequence = 0;
    int m_renewalSequence = 0;

    QString m_sdkPath;
    QString m_logoPath = logoAsset;
    QString m_preferencesFile;
    static inline quint16 s_defaultPreferredPort = 8700;
    quint16 m_preferredPort = s_defaultPreferredPort;
};

} // namespace velmora
