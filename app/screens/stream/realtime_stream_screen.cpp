#include "screens/stream/realtime_stream_screen.h"

#include "models/stream_token.h"
#include "services/api_service.h"
#include "services/auth_provider.h"
#include "services/error_handler.h"
#include "stream/relay_server.h"
#include "utils/credit_display.h"
#include "utils/logging.h"

#include <QDebug>
#include <QFile>
#include <QSettings>

#include <QCoro/QCoroTimer>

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

// The whole seconds of streaming the credits buy at the rate (none below zero).
qint64 secondsLeft(double credits, double creditsPerSecond)
{
    const double seconds = creditsPerSecond > 0 ? std::floor(credits / creditsPerSecond) : 0;
    return seconds > 0 ? qint64(std::min(seconds, 1e15)) : 0;
}

// Streaming time as the client writes it everywhere (CreditDisplay::toTime),
// for seconds counted at the service's own rate.
QString streamingTime(qint64 seconds)
{
    return CreditDisplay::toTime(double(seconds) / 0.5);
}

// What the page's stream can be, as its state messages name it.
const QStringList pageStreamStates{ QStringLiteral("queued"), QStringLiteral("live"), QStringLiteral("reconnecting"),
    QStringLiteral("stalled"), QStringLiteral("failed"), QStringLiteral("ended") };

// A failed token request worth sending again: no answer in time, a lost
// connection, a busy service (429) or a failure on its side (5xx).
bool isPassingFailure(const ApiResult<QJsonObject> &reply)
{
    if (!reply)
        return reply.error().kind == ApiError::Kind::Network || reply.error().kind == ApiError::Kind::Timeout;
    const int status = reply->value(u"statusCode").toInt();
    return status == 429 || status >= 500;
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
{
    connect(&m_billing, &StreamBilling::runningChanged, this, &RealtimeStreamScreenState::heartbeatRunningChanged);
    connect(&m_billing, &StreamBilling::beatAnswered, this, &RealtimeStreamScreenState::heartbeatAnswered);
    connect(&m_billing, &StreamBilling::balanceChanged, this, &RealtimeStreamScreenState::onBalanceChanged);
    connect(&m_billing, &StreamBilling::stopOrdered, this, &RealtimeStreamScreenState::onStopOrdered);
}

RealtimeStreamScreenState::~RealtimeStreamScreenState()
{
    // In this order: the heartbeat, the open Motion-JPEG responses, the server.
    m_billing.blockSignals(true);
    m_billing.stop();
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
    if (m_billing.interval() == ms || ms <= 0)
        return;
    m_billing.setInterval(ms);
    Q_EMIT heartbeatIntervalChanged();
}

void RealtimeStreamScreenState::setReconnectLimit(int ms)
{
    if (m_reconnectLimitMs == ms || ms <= 0)
        return;
    m_reconnectLimitMs = ms;
    Q_EMIT limitsChanged();
}

void RealtimeStreamScreenState::setStallLimit(int ms)
{
    if (m_stallLimitMs == ms || ms <= 0)
        return;
    m_stallLimitMs = ms;
    Q_EMIT limitsChanged();
}

void RealtimeStreamScreenState::setRenewalRetryWait(int ms)
{
    if (m_renewalRetryWaitMs == ms || ms < 0)
        return;
    m_renewalRetryWaitMs = ms;
    Q_EMIT limitsChanged();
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
    values.creditsRemaining = m_billing.creditsRemaining();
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
    return streamingTime(secondsLeft(credits, creditsPerSecond)) + QStringLiteral(" left");
}

QString RealtimeStreamScreenState::lowBalanceText(double credits, double creditsPerSecond)
{
    if (creditsPerSecond <= 0)
        return {}; // nothing is billed: no time runs out
    const qint64 left = secondsLeft(credits, creditsPerSecond);
    return left < lowBalanceSeconds ? streamingTime(left) + QStringLiteral(" left") : QString();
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
        qCDebug(lcStream).noquote() << QStringLiteral("Using the realtime SDK module from %1: %2")
                                           .arg(QLatin1String(sdkOverrideVariable), sdkPath);
    }
    const bool bundled = sdkPath.isEmpty();
    QFile sdk(bundled ? sdkAsset : sdkPath);
    if (sdk.open(QIODevice::ReadOnly)) {
        m_sdk = sdk.readAll();
    } else {
        m_sdk.reset();
        qCDebug(lcStream).noquote() << QStringLiteral("WARNING: %1 not found: %2")
                                           .arg(bundled ? QStringLiteral("assets/js/rt.js") : sdkPath,
                                               sdk.errorString());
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

    const quint64 request = m_billing.tokenRequested();
    const auto reply = co_await ApiService::instance().getRealtimeToken(
        m_args.model, m_args.faceImageBase64, m_args.prompt, m_tokenTimeout);
    if (!self || bootRun != m_bootSequence || m_signedOut)
        co_return; // the screen has been closed, or a newer boot runs

    std::optional<StreamToken> granted;
    std::optional<ApiError> failure;
    QString formatError;
    if (!reply) {
        failure = reply.error();
    } else if (const QJsonObject &answer = reply.value(); answer.value(u"statusCode").toInt() != 200) {
        const QJsonValue error = answer.value(u"error");
        failure = ApiError::other(
            QStringLiteral("Exception: ") + (error.isString() ? error.toString() : tokenFallbackError));
    } else if (granted = StreamToken::fromJson(answer, &formatError); !granted) {
        failure = ApiError::decode(QStringLiteral("FormatException: ") + formatError);
    }
    if (failure) {
        setPhase(Error, ErrorHandler::sanitize(*failure));
        co_return;
    }
    m_token = granted->token();
    m_tokensHeld.append(*m_token);
    m_creditsPerSecond = granted->creditsPerSecond().value_or(defaultCreditsPerSecond);
    m_billing.tokenGranted(request);
    // This stream's balance, or none: never the one of an earlier stream.
    m_billing.reportBalance(request, granted->creditsRemaining());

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
        stopBilling(QStringLiteral("no stream page"));
        m_view = nullptr;
        m_ownedView.reset();
        m_webView = nullptr;
    }
    m_phase = phase;
    m_bootError = error;
    Q_EMIT phaseChanged();
}

// ---- billing ----------------------------------------------------------------

void RealtimeStreamScreenState::stopBilling(const QString &reason)
{
    if (!m_billing.stop())
        return;
    qCDebug(lcStream).noquote() << QStringLiteral("Heartbeat stopped: ") + reason;
    pushLowBalance();
}

void RealtimeStreamScreenState::onStopOrdered()
{
    qCDebug(lcStream).noquote() << "The service stopped the stream";
    pushLowBalance();
    runScript(stopScript);
}

void RealtimeStreamScreenState::onBalanceChanged()
{
    const std::optional<double> credits = m_billing.creditsRemaining();
    if (credits && m_auth)
        m_auth->updateCredits(*credits);
    pushCreditsUpdate();
}

void RealtimeStreamScreenState::pushCreditsUpdate()
{
    const std::optional<double> credits = m_billing.creditsRemaining();
    if (!m_view || !credits)
        return;
    runScript(StreamPage::hudScript(creditsBadgeText(*credits), remainingBadgeText(*credits, m_creditsPerSecond)));
    pushLowBalance();
}

// The page's low-balance warning: shown while the stream is billed and less
// than a minute of it is left, hidden otherwise.
void RealtimeStreamScreenState::pushLowBalance()
{
    if (!m_view)
        return;
    const std::optional<double> credits = m_billing.creditsRemaining();
    const QString left = m_billing.isRunning() && credits ? lowBalanceText(*credits, m_creditsPerSecond) : QString();
    runScript(QStringLiteral("window.setLowBalance && window.setLowBalance('%1');").arg(StreamPage::escape(left)));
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
    setStreamState(QStringLiteral("live"), QString());
    m_billing.start();
    pushCreditsUpdate();
}

void RealtimeStreamScreenState::onError(const QString &message)
{
    const QString text = redacted(message.isEmpty() ? QStringLiteral("Stream error") : message);
    qCDebug(lcStream).noquote() << QStringLiteral("JS error: ") + text;
    stopBilling(QStringLiteral("the page shows an error"));
}

void RealtimeStreamScreenState::onStreamStopped()
{
    stopBilling(QStringLiteral("the stream stopped"));
    if (m_phase != Ready || m_signedOut)
        return;
    renewToken();
}

void RealtimeStreamScreenState::onStreamState(const QString &state, const QString &detail)
{
    if (!pageStreamStates.contains(state)) {
        qCDebug(lcStream).noquote() << "Ignoring an unknown stream state from the page";
        return;
    }
    if (m_phase != Ready)
        return;
    setStreamState(state, detail.left(maxStateDetailLength));
    // A stream that died is billed no more; a short reconnection or a stall
    // keeps its heartbeat, as the service may hold the session by it.
    if (state == u"failed" || state == u"ended")
        stopBilling(QStringLiteral("the stream has ended"));
}

void RealtimeStreamScreenState::setStreamState(const QString &state, const QString &detail)
{
    if (m_streamState == state)
        return;
    m_streamState = state;
    if (!state.isEmpty()) {
        const QString line = QStringLiteral("Stream ") + state;
        qCDebug(lcStream).noquote() << (detail.isEmpty() ? line : line + QStringLiteral(": ") + redacted(detail));
    }
    Q_EMIT streamStateChanged();
}

QCoro::Task<> RealtimeStreamScreenState::renewToken()
{
    QPointer self(this);
    const int renewal = ++m_renewalSequence;
    for (int attempt = 0;; ++attempt) {
        const quint64 request = m_billing.tokenRequested();
        // The renewal carries no prompt.
        const auto reply = co_await ApiService::instance().getRealtimeToken(
            m_args.model, m_args.faceImageBase64, std::nullopt, m_tokenTimeout);
        if (!self)
            co_return;
        if (renewal != m_renewalSequence || m_phase != Ready || m_signedOut) {
            Q_EMIT renewalFinished();
            co_return; // a later stop renews instead, or the page is gone
        }
        if (isPassingFailure(reply) && attempt < renewalRetries) {
            const auto wait = std::chrono::milliseconds(qint64(m_renewalRetryWaitMs) << attempt);
            qCDebug(lcStream).noquote()
                << QStringLiteral("No new stream token yet; trying again in %1 ms").arg(wait.count());
            co_await QCoro::sleepFor(wait);
            if (!self)
                co_return;
            if (renewal != m_renewalSequence || m_phase != Ready || m_signedOut) {
                Q_EMIT renewalFinished();
                co_return;
            }
            continue;
        }
        if (!reply) {
            // No answer, after every try: a page with the ended stream's
            // token would only fail later.
            setPhase(Error, ErrorHandler::sanitize(reply.error()));
            Q_EMIT renewalFinished();
            co_return;
        }
        const QJsonObject &answer = reply.value();
        const int status = answer.value(u"statusCode").toInt();
        if (status != 200) {
            // The service will not run another stream (typically: the balance
            // is spent), or kept failing: say why, with a way back.
            const QJsonValue error = answer.value(u"error");
            qCDebug(lcStream).noquote() << "The service refused a new stream token: status" << status;
            setPhase(Error, error.isString() && !error.toString().isEmpty() ? error.toString() : tokenFallbackError);
            Q_EMIT renewalFinished();
            co_return;
        }
        if (const auto granted = StreamToken::fromJson(answer)) {
            m_token = granted->token();
            m_tokensHeld.append(*m_token);
            m_billing.tokenGranted(request);
        } else {
            // An answer without a usable token: the page comes back with the one it had.
            qCDebug(lcStream).noquote() << "The new stream token could not be read; keeping the last one";
        }
        if (m_view)
            m_view->reload();
        Q_EMIT renewalFinished();
        co_return;
    }
}

void RealtimeStreamScreenState::onGoBack()
{
    goBack();
}

void RealtimeStreamScreenState::goBack()
{
    stopBilling(QStringLiteral("leaving the stream"));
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
        qCDebug(lcStream).noquote() << "Ignoring an unreadable camera choice from the page";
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
    qCDebug(lcStream).noquote() << QStringLiteral("Blocked navigation away from the stream page to ") + originOf(url);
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
        qCDebug(lcStream).noquote() << QStringLiteral("Permission refused: %1 for %2")
                                           .arg(resources.isEmpty() ? QStringLiteral("a feature other than the camera")
                                                                    : resources.join(QStringLiteral(", ")),
                                               originOf(securityOrigin));
        return false;
    }
    if (microphone) {
        // The page asks for the camera alone: a request that takes the
        // microphone too is not the page's, and is refused as a whole.
        qCDebug(lcStream).noquote() << QStringLiteral("Permission refused: %1 (the page asks for no audio)")
                                           .arg(resources.join(QStringLiteral(", ")));
        return false;
    }
    qCDebug(lcStream).noquote() << QStringLiteral("Permission: ") + resources.join(QStringLiteral(", "));
    return true;
}

void RealtimeStreamScreenState::refuseNewWindow(const QUrl &url) const
{
    qCDebug(lcStream).noquote() << QStringLiteral("Blocked a new window for ") + originOf(url);
}

void RealtimeStreamScreenState::logConsoleMessage(const QString &message) const
{
    qCDebug(lcWebView).noquote() << redacted(message);
}

void RealtimeStreamScreenState::pageLoadingChanged(bool started, bool failed, int errorCode, const QString &errorString)
{
    if (started) {
        // A page that loads again streams nothing until its START.
        stopBilling(QStringLiteral("the page loads again"));
        setStreamState(QString(), QString());
    } else if (failed) {
        qCDebug(lcWebView).noquote() << QStringLiteral("Load error %1: %2").arg(errorCode).arg(redacted(errorString));
    } else {
        // The page shows the balance and the time left from the start.
        pushCreditsUpdate();
    }
}

void RealtimeStreamScreenState::pageProcessEnded(int terminationStatus, int exitCode)
{
    if (m_phase != Ready)
        return;
    qCDebug(lcStream).noquote()
        << QStringLiteral("The page's process ended (status %1, exit code %2)").arg(terminationStatus).arg(exitCode);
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
        qCDebug(lcStream).noquote() << "Signed out: stopping the stream";
        stopBilling(QStringLiteral("signed out"));
        runScript(stopScript);
        setPhase(Error, signedOutMessage);
    }
    m_wasSignedIn = signedIn;

    // The session's balance moved without this stream (a payment confirmed
    // while streaming, the profile read again): the page's badges follow it.
    // The stream's own answers reach the session as the same number, so they
    // do not come back here.
    const std::optional<double> billed = m_billing.creditsRemaining();
    if (signedIn && billed && m_auth->user()->credits() != *billed)
        m_billing.takeBalance(m_auth->user()->credits());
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
