#include "screens/stream/realtime_stream_screen.h"

#include "services/api_service.h"
#include "services/auth_provider.h"
#include "stream/relay_server.h"
#include "utils/error_handler.h"

#include <QDebug>
#include <QFile>
#include <QSettings>

#include <cmath>

namespace velmora {

namespace {

const QString stopScript = QStringLiteral("stopStream();");

// The web view of the view, driven by name: QQuickWebEngineView is not public C++ API.
class WebViewPage : public StreamPageView
{
public:
    explicit WebViewPage(QObject *view)
        : m_view(view)
    { }

    void runScript(const QString &script) override
    {
        if (m_view)
            QMetaObject::invokeMethod(m_view, "runJavaScript", Q_ARG(QString, script));
    }
    void reload() override
    {
        if (m_view)
            QMetaObject::invokeMethod(m_view, "reload");
    }

private:
    QPointer<QObject> m_view;
};

QString twoDigits(qint64 value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// "scheme://host" of an address, for a log line (never its path or query).
QString originOf(const QUrl &url)
{
    return url.scheme() + QStringLiteral("://") + url.host();
}

} // namespace

RealtimeStreamScreenState::RealtimeStreamScreenState(QObject *parent)
    : QObject(parent)
    , m_tokenTimeout(ApiService::realtimeTokenTimeout)
    , m_heartbeatTimeout(ApiService::streamHeartbeatTimeout)
{
    // The timer does not wait for a beat: each beat applies its own answer.
    connect(&m_heartbeat, &QTimer::timeout, this, [this] { beat(); });
}

RealtimeStreamScreenState::~RealtimeStreamScreenState()
{
    // In this order: the heartbeat, the open Motion-JPEG responses, the server.
    m_heartbeat.stop();
    closeServer();
    m_server.reset();
}

// ---- properties -----------------------------------------------------------

void RealtimeStreamScreenState::setAuth(AuthProvider *auth)
{
    if (m_auth == auth)
        return;
    if (m_auth)
        disconnect(m_auth, nullptr, this, nullptr);
    m_auth = auth;
    if (auth)
        connect(auth, &AuthProvider::changed, this, &RealtimeStreamScreenState::onSessionChanged);
    Q_EMIT authChanged();
}

void RealtimeStreamScreenState::setRouter(Router *router)
{
    if (m_router == router)
        return;
    m_router = router;
    Q_EMIT routerChanged();
}

void RealtimeStreamScreenState::setArgumentMap(const QVariantMap &arguments)
{
    // The screen keeps the arguments it was opened with.
    if (m_started)
        return;
    m_argumentMap = arguments;
    m_args = StreamArguments::from(arguments);
    Q_EMIT argumentsChanged();
}

void RealtimeStreamScreenState::setArguments(const StreamArguments &arguments)
{
    QVariantMap map{ { QStringLiteral("model"), arguments.model } };
    map.insert(QStringLiteral("prompt"), arguments.prompt ? QVariant(*arguments.prompt) : QVariant());
    map.insert(QStringLiteral("faceImageBase64"),
        arguments.faceImageBase64 ? QVariant(*arguments.faceImageBase64) : QVariant());
    setArgumentMap(map);
}

void RealtimeStreamScreenState::setHeartbeatInterval(int ms)
{
    if (m_heartbeatIntervalMs == ms || ms <= 0)
        return;
    m_heartbeatIntervalMs = ms;
    if (m_heartbeat.isActive())
        m_heartbeat.setInterval(ms);
    Q_EMIT heartbeatIntervalChanged();
}

QString RealtimeStreamScreenState::loadingText() const
{
    switch (m_phase) {
    case FetchingToken:
        return QStringLiteral("Getting stream token…");
    case StartingServer:
        return QStringLiteral("Starting local server…");
    default:
        return {};
    }
}

QString RealtimeStreamScreenState::errorText() const
{
    return m_bootError.value_or(QStringLiteral("An error occurred."));
}

QUrl RealtimeStreamScreenState::pageUrl() const
{
    if (!m_server || !m_server->isListening())
        return {};
    return QUrl(m_server->pageUrl());
}

QString RealtimeStreamScreenState::relayOrigin() const
{
    return m_server && m_server->isListening() ? m_server->origin() : QString();
}

QByteArray RealtimeStreamScreenState::buildHtml() const
{
    StreamPageValues values;
    values.port = m_server ? m_server->port() : 0;
    values.token = m_token.value_or(QString());
    values.modelId = m_args.model;
    values.faceUrl = m_faceUrl;
    values.creditsRemaining = m_creditsRemaining;
    values.logoBase64 = m_logoBase64;
    values.cameraPreferences = m_camera.toJson();
    return StreamPage::buildHtml(values);
}

QString RealtimeStreamScreenState::creditsBadgeText(double credits)
{
    double whole = std::round(credits); // halves away from zero
    if (whole == 0)
        whole = 0; // no "-0"
    return QString::number(whole, 'f', 0) + QStringLiteral(" cr");
}

QString RealtimeStreamScreenState::remainingBadgeText(double credits, double creditsPerSecond)
{
    const double seconds = creditsPerSecond > 0 ? std::floor(credits / creditsPerSecond) : 0;
    const qint64 left = seconds > 0 ? qint64(std::min(seconds, 1e15)) : 0;
    return QStringLiteral("⏳ ") + twoDigits(left / 60) + u':' + twoDigits(left % 60) + QStringLiteral(" left");
}

// ---- boot -----------------------------------------------------------------

void RealtimeStreamScreenState::start()
{
    if (m_started)
        return;
    m_started = true;
    // The face image can be megabytes long: its data URL is made once here and
    // shared by every page this screen serves.
    m_faceUrl = FaceDataUrl(m_args.faceImageBase64.value_or(QString()));
    m_wasSignedIn = m_auth && m_auth->isLoggedIn();
    std::unique_ptr<QSettings> settings = m_preferencesFile.isEmpty()
        ? std::make_unique<QSettings>()
        : std::make_unique<QSettings>(m_preferencesFile, QSettings::IniFormat);
    m_camera = CameraPreferences::load(*settings);
    loadAssets();
    boot();
}

void RealtimeStreamScreenState::loadAssets()
{
    QFile logo(m_logoPath);
    m_logoBase64 = logo.open(QIODevice::ReadOnly) ? QString::fromLatin1(logo.readAll().toBase64()) : QString();

    QString sdkPath = m_sdkPath;
    if (sdkPath.isEmpty() && qEnvironmentVariableIsSet(sdkOverrideVariable)) {
        sdkPath = qEnvironmentVariable(sdkOverrideVariable);
        qDebug().noquote() << QStringLiteral("[RealtimeScreen] Using the realtime SDK module from %1: %2")
                                  .arg(QLatin1String(sdkOverrideVariable), sdkPath);
    }
    const bool bundled = sdkPath.isEmpty();
    QFile sdk(bundled ? sdkAsset : sdkPath);
    if (sdk.open(QIODevice::ReadOnly)) {
        m_sdk = sdk.readAll();
    } else {
        m_sdk.reset();
        qDebug().noquote() << QStringLiteral("[RealtimeScreen] WARNING: %1 not found: %2")
                                  .arg(bundled ? QStringLiteral("assets/js/rt.js") : sdkPath, sdk.errorString());
    }
}

void RealtimeStreamScreenState::retry()
{
    if (m_signedOut)
        return;
    boot();
}

QCoro::Task<> RealtimeStreamScreenState::boot()
{
    QPointer self(this);
    const int bootRun = ++m_bootSequence;
    setPhase(FetchingToken);

    const quint64 sequence = ++m_balanceSequence;
    const auto reply = co_await ApiService::instance().getRealtimeToken(
        m_args.model, m_args.faceImageBase64, m_args.prompt, m_tokenTimeout);
    if (!self || bootRun != m_bootSequence || m_signedOut)
        co_return; // the screen has been closed, or a newer boot runs

    std::optional<ApiError> failure;
    std::optional<double> credits;
    double rate = defaultCreditsPerSecond;
    if (!reply) {
        failure = reply.error();
    } else if (const QJsonObject &answer = reply.value(); answer.value(u"statusCode").toInt() != 200) {
        const QJsonValue error = answer.value(u"error");
        failure = ApiError::other(
            QStringLiteral("Exception: ") + (error.isString() ? error.toString() : tokenFallbackError));
    } else if (!answer.value(u"token").isString()) {
        failure = ApiError::decode(QStringLiteral("FormatException: the answer holds no stream token"));
    } else {
        const QJsonValue remaining = answer.value(u"credits_remaining");
        const QJsonValue perSecond = answer.value(u"credits_per_second");
        const auto absent = [](const QJsonValue &v) { return v.isUndefined() || v.isNull(); };
        if ((!absent(remaining) && !remaining.isDouble()) || (!absent(perSecond) && !perSecond.isDouble())) {
            failure = ApiError::decode(QStringLiteral("FormatException: the balance or the rate is not a number"));
        } else {
            if (!absent(remaining))
                credits = remaining.toDouble();
            if (!absent(perSecond))
                rate = perSecond.toDouble();
            m_token = answer.value(u"token").toString();
            m_tokensHeld.append(*m_token);
        }
    }
    if (failure) {
        setPhase(Error, ErrorHandler::sanitize(*failure));
        co_return;
    }
    m_creditsPerSecond = rate;
    if (credits)
        applyBalance(sequence, *credits);

    setPhase(StartingServer);
    const bool started = co_await startServer();
    if (!self || bootRun != m_bootSequence || m_signedOut)
        co_return;
    if (!started) {
        setPhase(Error, QStringLiteral("Local server error: ") + m_server->errorString());
        co_return;
    }
    setPhase(Ready);
}

QCoro::Task<bool> RealtimeStreamScreenState::startServer()
{
    if (!m_server) {
        // One server object per screen: its random page path is this screen's.
        m_server = std::make_unique<RelayServer>();
        m_server->setPageProvider([this] { return buildHtml(); });
    }
    m_server->setScript(m_sdk);
    if (m_preferredPort == 0)
        m_server->setPortCandidates(0, [] { return QList<quint16>(); });
    else
        m_server->setPortCandidates(m_preferredPort, &RelayServer::randomPorts);
    co_return co_await m_server->start();
}

void RealtimeStreamScreenState::setPhase(Phase phase, const std::optional<QString> &error)
{
    if (phase != Ready) {
        // Without the page there is no stream to bill, and no web view to drive.
        stopHeartbeat();
        m_view = nullptr;
        m_ownedView.reset();
        m_webView = nullptr;
    }
    m_phase = phase;
    m_bootError = error;
    Q_EMIT phaseChanged();
}

// ---- heartbeat ------------------------------------------------------------

void RealtimeStreamScreenState::startHeartbeat()
{
    const bool wasRunning = m_heartbeat.isActive();
    ++m_streamGeneration;
    // The first beat comes one interval after the start.
    m_heartbeat.start(m_heartbeatIntervalMs);
    if (!wasRunning)
        Q_EMIT heartbeatRunningChanged();
}

void RealtimeStreamScreenState::stopHeartbeat()
{
    if (!m_heartbeat.isActive())
        return;
    m_heartbeat.stop();
    Q_EMIT heartbeatRunningChanged();
}

QCoro::Task<> RealtimeStreamScreenState::beat()
{
    QPointer self(this);
    const quint64 sequence = ++m_balanceSequence;
    const quint64 generation = m_streamGeneration;
    const auto reply = co_await ApiService::instance().streamHeartbeat(m_heartbeatTimeout);
    if (!self)
        co_return;
    // Failures of any kind are dropped: the next beat comes on time.
    if (reply) {
        const QJsonObject &answer = reply.value();
        const QJsonValue credits = answer.value(u"credits_remaining");
        // Only the boolean true stops, whatever the balance beside it holds.
        const QJsonValue stop = answer.value(u"stop");
        if (credits.isDouble())
            applyBalance(sequence, credits.toDouble());
        if (stop.isBool() && stop.toBool())
            orderStop(generation);
    }
    Q_EMIT heartbeatAnswered();
}

void RealtimeStreamScreenState::orderStop(quint64 generation)
{
    // Once per stream, and only while that stream is the one being billed.
    if (generation != m_streamGeneration || m_stopOrdered == generation || !m_heartbeat.isActive())
        return;
    m_stopOrdered = generation;
    qDebug().noquote() << "[RealtimeScreen] The service stopped the stream";
    runScript(stopScript);
    stopHeartbeat();
}

void RealtimeStreamScreenState::applyBalance(quint64 sequence, double credits)
{
    if (sequence <= m_appliedBalance)
        return; // an older answer than the balance shown
    m_appliedBalance = sequence;
    m_creditsRemaining = credits;
    if (m_auth)
        m_auth->updateCredits(credits);
    pushCreditsUpdate();
}

void RealtimeStreamScreenState::pushCreditsUpdate()
{
    if (!m_view || !m_creditsRemaining)
        return;
    runScript(StreamPage::hudScript(
        creditsBadgeText(*m_creditsRemaining), remainingBadgeText(*m_creditsRemaining, m_creditsPerSecond)));
}

void RealtimeStreamScreenState::runScript(const QString &script)
{
    if (m_view)
        m_view->runScript(script);
}

// ---- the page's messages ---------------------------------------------------

void RealtimeStreamScreenState::onStreamStarted()
{
    if (m_phase != Ready)
        return;
    if (m_signedOut) {
        runScript(stopScript);
        return;
    }
    startHeartbeat();
    pushCreditsUpdate();
}

void RealtimeStreamScreenState::onError(const QString &message)
{
    qDebug().noquote() << QStringLiteral("[RealtimeScreen] JS error: ")
            + redacted(message.isEmpty() ? QStringLiteral("Stream error") : message);
    stopHeartbeat();
}

void RealtimeStreamScreenState::onStreamStopped()
{
    stopHeartbeat();
    if (m_phase != Ready || m_signedOut)
        return;
    renewToken();
}

QCoro::Task<> RealtimeStreamScreenState::renewToken()
{
    QPointer self(this);
    const int renewal = ++m_renewalSequence;
    // The renewal carries no prompt.
    const auto reply = co_await ApiService::instance().getRealtimeToken(
        m_args.model, m_args.faceImageBase64, std::nullopt, m_tokenTimeout);
    if (!self)
        co_return;
    if (renewal != m_renewalSequence || m_phase != Ready || m_signedOut) {
        Q_EMIT renewalFinished();
        co_return; // a later stop renews instead, or the page is gone
    }
    if (reply) {
        const QJsonObject &answer = reply.value();
        const int status = answer.value(u"statusCode").toInt();
        const QJsonValue token = answer.value(u"token");
        if (status == 200 && token.isString()) {
            m_token = token.toString();
            m_tokensHeld.append(*m_token);
        } else if (status != 200) {
            // The service will not run another stream (typically: the balance
            // is spent). A page holding the ended stream's token would only
            // fail later: say why now, with a way back.
            const QJsonValue error = answer.value(u"error");
            qDebug().noquote() << "[RealtimeScreen] The service refused a new stream token: status" << status;
            setPhase(Error, error.isString() && !error.toString().isEmpty() ? error.toString() : tokenFallbackError);
            Q_EMIT renewalFinished();
            co_return;
        }
    }
    // A renewal that failed otherwise (no connection, a time-out) is let go:
    // the page comes back with the token it had.
    if (m_view)
        m_view->reload();
    Q_EMIT renewalFinished();
}

void RealtimeStreamScreenState::onGoBack()
{
    goBack();
}

void RealtimeStreamScreenState::goBack()
{
    stopHeartbeat();
    closeServer();
    // Navigating replaces this screen, which deletes this object: the
    // navigation runs after the current call has returned.
    QTimer::singleShot(0, m_router.data(), [router = m_router] {
        if (router)
            router->replace(QStringLiteral("/playground"));
    });
}

void RealtimeStreamScreenState::onCameraPreferences(const QString &json)
{
    const auto prefs = CameraPreferences::fromPageJson(json);
    if (!prefs) {
        qDebug().noquote() << "[RealtimeScreen] Ignoring an unreadable camera choice from the page";
        return;
    }
    m_camera = *prefs;
    std::unique_ptr<QSettings> settings = m_preferencesFile.isEmpty()
        ? std::make_unique<QSettings>()
        : std::make_unique<QSettings>(m_preferencesFile, QSettings::IniFormat);
    m_camera.save(*settings);
}

// ---- the web view -----------------------------------------------------------

void RealtimeStreamScreenState::attachWebView(QObject *webView)
{
    m_webView = webView;
    m_ownedView = webView ? std::make_unique<WebViewPage>(webView) : nullptr;
    m_view = m_ownedView.get();
}

void RealtimeStreamScreenState::detachWebView(QObject *webView)
{
    if (m_webView != webView)
        return;
    m_webView = nullptr;
    m_view = nullptr;
    m_ownedView.reset();
}

void RealtimeStreamScreenState::setPageView(StreamPageView *view)
{
    m_ownedView.reset();
    m_webView = nullptr;
    m_view = view;
}

bool RealtimeStreamScreenState::allowsNavigation(const QUrl &url) const
{
    if (m_server && m_server->isListening() && url.scheme() == u"http" && url.host() == u"127.0.0.1"
        && url.port() == m_server->port())
        return true;
    qDebug().noquote() << QStringLiteral("[RealtimeScreen] Blocked navigation away from the stream page to ")
            + originOf(url);
    return false;
}

bool RealtimeStreamScreenState::allowsPermission(const QUrl &securityOrigin, bool camera, bool microphone)
{
    QStringList resources;
    if (camera)
        resources.append(QStringLiteral("camera"));
    if (microphone)
        resources.append(QStringLiteral("microphone"));
    const bool ownOrigin = m_server && m_server->isListening() && securityOrigin.scheme() == u"http"
        && securityOrigin.host() == u"127.0.0.1" && securityOrigin.port() == m_server->port();
    if (!ownOrigin || resources.isEmpty()) {
        qDebug().noquote() << QStringLiteral("[RealtimeScreen] Permission refused: %1 for %2")
                                  .arg(resources.isEmpty() ? QStringLiteral("a feature other than the camera")
                                                           : resources.join(QStringLiteral(", ")),
                                      originOf(securityOrigin));
        return false;
    }
    qDebug().noquote() << QStringLiteral("[RealtimeScreen] Permission: ") + resources.join(QStringLiteral(", "));
    return true;
}

void RealtimeStreamScreenState::refuseNewWindow(const QUrl &url) const
{
    qDebug().noquote() << QStringLiteral("[RealtimeScreen] Blocked a new window for ") + originOf(url);
}

void RealtimeStreamScreenState::logConsoleMessage(const QString &message) const
{
    qDebug().noquote() << QStringLiteral("[WebView] ") + redacted(message);
}

void RealtimeStreamScreenState::pageLoadingChanged(bool started, bool failed, int errorCode, const QString &errorString)
{
    if (started) {
        // A page that loads again streams nothing until its START.
        stopHeartbeat();
    } else if (failed) {
        qDebug().noquote() << QStringLiteral("[WebView] Load error %1: %2").arg(errorCode).arg(redacted(errorString));
    }
}

void RealtimeStreamScreenState::pageProcessEnded(int terminationStatus, int exitCode)
{
    if (m_phase != Ready)
        return;
    qDebug().noquote() << QStringLiteral("[RealtimeScreen] The page's process ended (status %1, exit code %2)")
                              .arg(terminationStatus)
                              .arg(exitCode);
    setPhase(Error, pageEndedMessage);
}

// ---- session ----------------------------------------------------------------

void RealtimeStreamScreenState::onSessionChanged()
{
    if (!m_auth)
        return;
    const bool signedIn = m_auth->isLoggedIn();
    if (m_wasSignedIn && !signedIn && !m_signedOut) {
        // No stream runs for nobody: the page stops, billing ends.
        m_signedOut = true;
        qDebug().noquote() << "[RealtimeScreen] Signed out: stopping the stream";
        stopHeartbeat();
        runScript(stopScript);
        setPhase(Error, signedOutMessage);
    }
    m_wasSignedIn = signedIn;
}

void RealtimeStreamScreenState::closeServer()
{
    if (m_server)
        m_server->closeNow();
}

QString RealtimeStreamScreenState::redacted(const QString &text) const
{
    QString out = text;
    for (const QString &token : m_tokensHeld) {
        if (token.size() >= 4)
            out.replace(token, QStringLiteral("[stream token]"));
    }
    return out;
}

} // namespace velmora
