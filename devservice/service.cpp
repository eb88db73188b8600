/*
 * Builds the service's parts, connects them and answers requests. open() must succeed before
 * handle() or listen() is used, because it creates the database, the logic objects, the shared
 * context and the router with its routes. listen() then starts an HTTP front end that passes
 * requests to handle(). There a request meets the maintenance check, the body limit and the router
 * in turn, and finishAnswer() adds the common headers and the log line, at once or when a delayed
 * answer arrives.
 */
#include "service.h"

#include "accounts.h"
#include "activity_routes.h"
#include "api_keys.h"
#include "authenticator.h"
#include "billing.h"
#include "billing_routes.h"
#include "body_limits.h"
#include "crypto.h"
#include "database.h"
#include "demo_seeder.h"
#include "http_frontend.h"
#include "idempotency_store.h"
#include "key_routes.h"
#include "keyed_queue.h"
#include "outbox.h"
#include "password_hasher.h"
#include "password_reset.h"
#include "password_routes.h"
#include "private_files.h"
#include "proof_store.h"
#include "rate_limiter.h"
#include "router.h"
#include "runtime_settings.h"
#include "service_context.h"
#include "session_routes.h"
#include "stream_routes.h"
#include "streaming.h"
#include "system_routes.h"
#include "token_issuer.h"
#include "usage_log.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

namespace velmora::service {

Service::Service(ServiceConfig config, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
{ }

// Defined here because the header only forward-declares the types held by unique_ptr, and deleting
// them needs their full definitions.
Service::~Service() = default;

bool Service::open(QString *error)
{
    if (!Crypto::init()) {
        *error = QStringLiteral("libsodium could not be initialised");
        return false;
    }
    // The path is written back into the configuration, so dataFolder() and the parts built from
    // m_config below see the same value.
    if (m_config.dbPath.isEmpty())
        m_config.dbPath = QStringLiteral(":memory:");
    const bool inMemory = m_config.dbPath == QLatin1String(":memory:");

    m_dataDir = m_config.dataFolder();
    if (m_dataDir.isEmpty()) {
        // Nothing outlives an in-memory service, its files neither.
        m_tempDir = std::make_unique<QTemporaryDir>();
        if (!m_tempDir->isValid()) {
            *error = QStringLiteral("cannot create a temporary data folder");
            return false;
        }
        // The folder is removed when m_tempDir is destroyed, so it is kept as a member for the
        // service's lifetime.
        m_dataDir = m_tempDir->path();
    }
    if (!PrivateFiles::makeFolder(m_dataDir)) {
        *error = QStringLiteral("cannot create the data folder %1").arg(m_dataDir);
        return false;
    }
    // The database may lie outside the data folder, so its own folder is made separately;
    // ":memory:" is no file and has none.
    if (!inMemory && !PrivateFiles::makeFolder(QFileInfo(m_config.dbPath).absolutePath())) {
        *error = QStringLiteral("cannot create the folder of %1").arg(m_config.dbPath);
        return false;
    }

    m_db = std::make_unique<Database>(m_config.dbPath);
    if (!m_db->open(error))
        return false;

    // The order follows the dependencies: an object is created after the ones it is given, such as
    // PasswordReset, which needs the accounts, tokens and outbox.
    m_accounts = std::make_unique<Accounts>(*m_db, m_clock);
    m_tokens = std::make_unique<TokenIssuer>(*m_db, m_clock, m_config);
    m_keys = std::make_unique<ApiKeys>(*m_db, m_clock);
    m_auth = std::make_unique<Authenticator>(*m_tokens, *m_keys);
    m_usage = std::make_unique<UsageLog>(*m_db);
    m_billing = std::make_unique<Billing>(*m_db, m_clock, m_config);
    m_proofs = std::make_unique<ProofStore>(m_dataDir);
    m_idempotency = std::make_unique<IdempotencyStore>(*m_db, m_clock);
    m_streaming = std::make_unique<Streaming>(*m_db, m_clock, m_config, *m_usage);
    m_outbox = std::make_unique<Outbox>(*m_db, m_clock, m_dataDir);
    m_passwordReset = std::make_unique<PasswordReset>(*m_db, m_clock, m_config, *m_accounts, *m_tokens, *m_outbox);
    m_settings = std::make_unique<RuntimeSettings>(*m_db, m_clock, m_config.release);
    // The configuration counts seconds and the limiter milliseconds: 900 becomes 900000.
    const qint64 loginWindow = m_config.loginWindowSecs * 1000;
    m_loginByEmail = std::make_unique<RateLimiter>(m_config.loginMaxFailures, loginWindow);
    m_loginByAddress = std::make_unique<RateLimiter>(m_config.loginMaxFailuresPerAddress, loginWindow);
    m_resetRequests = std::make_unique<RateLimiter>(m_config.resetRequestsPerHour, 3600 * 1000);
    // A separate limiter with the login settings, so its counts do not mix with those of
    // m_loginByEmail.
    m_passwordChanges = std::make_unique<RateLimiter>(m_config.loginMaxFailures, loginWindow);
    m_hasher = std::make_unique<PasswordHasher>();
    m_attempts = std::make_unique<KeyedQueue>();

    // The values are matched to ServiceContext by position. The four limiters share a type, so
    // swapping two of them would still compile.
    m_context.reset(new ServiceContext{ m_config, m_clock, *m_db, *m_accounts, *m_tokens, *m_keys, *m_auth, *m_usage,
        *m_billing, *m_proofs, *m_idempotency, *m_streaming, *m_passwordReset, *m_outbox, *m_settings, *m_loginByEmail,
        *m_loginByAddress, *m_resetRequests, *m_passwordChanges, *m_hasher, *m_attempts });
    m_router = std::make_unique<Router>();
    SessionRoutes::install(*m_router, *m_context);
    PasswordRoutes::install(*m_router, *m_context);
    ActivityRoutes::install(*m_router, *m_context);
    KeyRoutes::install(*m_router, *m_context);
    BillingRoutes::install(*m_router, *m_context);
    StreamRoutes::install(*m_router, *m_context);
    SystemRoutes::install(*m_router, *m_context);

    // Seeding comes last because it works through the finished accounts, billing, usage and key
    // objects.
    if (m_config.seedDemo) {
        DemoSeeder seeder(*m_db, m_clock, m_config, *m_accounts, *m_billing, *m_usage, *m_keys);
        if (!seeder.seed(error))
            return false;
    }
    return true;
}

bool Service::listen(const QHostAddress &address, quint16 port, QString *error)
{
    ConnectionSettings connections;
    connections.maxConnections = m_config.maxConnections;
    connections.idleTimeoutMs = m_config.idleTimeoutMs;
    connections.headTimeoutMs = m_config.headTimeoutMs;
    m_http = new HttpFrontend(
        BodyLimits(m_config), connections, [this](const ApiRequest &request) { return handle(request); }, this);
    return m_http->listen(address, port, error);
}

quint16 Service::port() const
{
    // Zero until listen() has been called.
    return m_http ? m_http->port() : 0;
}

int Service::openConnections() const
{
    return m_http ? m_http->openConnections() : 0;
}

namespace {

// The headers every answer carries, and its log line: method, path and status
// only, never a query, header or body.
void finishAnswer(ApiResponse &response, const QByteArray &method, const QString &requestPath, qint64 elapsedMs)
{
    response.withHeader("Cache-Control", "no-store").withHeader("X-Content-Type-Options", "nosniff");
    QString path = requestPath.left(200);
    // Unprintable characters, line breaks among them, become '?', so a request path cannot start a
    // log line of its own.
    for (QChar &c : path) {
        if (!c.isPrint())
            c = u'?';
    }
    qInfo().noquote() << QStringLiteral("[Service] %1 %2 -> %3 (%4 ms)")
                             .arg(QString::fromLatin1(method.left(16)), path)
                             .arg(response.status)
                             .arg(elapsedMs);
}

} // namespace

ApiResponse Service::handle(const ApiRequest &request)
{
    QElapsedTimer timer;
    timer.start();
    ApiResponse response;
    const MaintenanceState maintenance = m_settings->maintenance();
    if (maintenance.enabled) {
        // Every call, the health check included: the client tells the end of
        // maintenance by its health check answering something else.
        response = ApiResponse::json(503, maintenance.toReplyJson())
                       .withHeader("Retry-After", QByteArray::number(maintenance.retryAfterSecs));
    } else if (request.body.size() > BodyLimits(m_config).forPath(request.path)) {
        // The size check comes before routing, so a body over the limit gets 413 even when no
        // route matches the path.
        response = ApiResponse::error(413, QStringLiteral("The request body is too large."));
    } else {
        response = m_router->dispatch(request);
    }
    if (response.isPending()) {
        // A pending answer has no final status yet, so the headers and the log line wait for the
        // real one. The callback is wrapped: start gets a deliver function that finishes the
        // answer before passing it on.
        const auto start = std::move(response.pending);
        // Method and path are copied because the request may be gone by then; the timer's copy
        // keeps its start, so the logged time includes the wait.
        return ApiResponse::later(
            [start, method = request.method, path = request.path, timer](ApiResponse::Deliver deliver) {
                start([deliver, method, path, timer](ApiResponse answer) {
                    finishAnswer(answer, method, path, timer.elapsed());
                    deliver(std::move(answer));
                });
            });
    }
    finishAnswer(response, request.method, request.path, timer.elapsed());
    return response;
}

} // namespace velmora::service
