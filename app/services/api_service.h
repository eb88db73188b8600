#pragma once

#include "services/service_connection.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

namespace velmora {

// The one client of the service's REST API: the operations the pages call,
// each reading its answer as its contract says. The transport under them
// (tokens, request channels, refresh) is the ServiceConnection.
class ApiService
{
public:
    static ApiService &instance();

    // Set once at start-up (and by each test): the API base (origin + /api/v1)
    // and where tokens persist. Forgets the tokens held in memory.
    void configure(const QUrl &apiBase, TokenStore *store) { m_connection.configure(apiBase, store); }
    QUrl apiBase() const { return m_connection.apiBase(); }
    void setHealthCheckTimeout(std::chrono::milliseconds timeout) { m_healthCheckTimeout = timeout; }

    ServiceConnection &connection() { return m_connection; }

    bool hasAccessToken() const { return m_connection.hasAccessToken(); }
    bool hasRefreshToken() const { return m_connection.hasRefreshToken(); }
    std::optional<QString> accessToken() const { return m_connection.accessToken(); }

    // Told of every maintenance reply, whichever call met it.
    ApiNotices &notices() { return m_connection.notices(); }

    // Token store: memory first, then the persistent store.
    QCoro::Task<VoidResult> saveTokens(QString access, QString refresh)
    {
        return m_connection.saveTokens(std::move(access), std::move(refresh));
    }
    QCoro::Task<> loadTokens() { return m_connection.loadTokens(); }
    // Fails when the persistent store could not remove them (they are gone
    // from memory all the same).
    QCoro::Task<VoidResult> clearTokens() { return m_connection.clearTokens(); }
    // Only clears the tokens; nothing is sent.
    QCoro::Task<VoidResult> logout() { return m_connection.clearTokens(); }

    // Health: returns when the service answered anything but a maintenance reply.
    QCoro::Task<VoidResult> healthCheck();

    // Account. login/registerUser return the result map: "statusCode" and then
    // every key of the body (a body key of that name replaces it). The tokens are
    // stored first when the service accepts with an answer that can be read
    // whole (tokens and user); an accepting answer that cannot fails, and
    // nothing is stored.
    QCoro::Task<ApiResult<QJsonObject>> login(QString email, QString password);
    QCoro::Task<ApiResult<QJsonObject>> registerUser(QString email, QString username, QString password);
    // The profile. An answer other than 200 is not a profile: it fails (and a lost
    // token shows as hasAccessToken() false afterwards).
    QCoro::Task<ApiResult<QJsonObject>> getMe();
    QCoro::Task<ApiResult<QJsonObject>> poll();

    // Password reset by e-mailed code. Never fail: {"ok": true, "detail": ...}
    // or {"ok": false, "error": <the reply's "error" value, or the fallback>}.
    QCoro::Task<QJsonObject> desktopForgotPassword(QString email);
    QCoro::Task<QJsonObject> desktopVerifyOTP(
        QString code, QString confirmPassword, QString email, QString newPassword);

    // Workspace pages: dashboard, usage history, API keys, password change.
    // (Defined in api_service_workspace.cpp.)

    // The dashboard's figures with one page of recent activity (8 rows a page):
    // the reply's object with "statusCode" set to the HTTP status, whatever the
    // status. Fails on a body that is not a JSON object.
    QCoro::Task<ApiResult<QJsonObject>> getDashboard(int activityPage);
    // The whole usage log, as the service lists it. Fails on a body that is not
    // a JSON list, whatever the status.
    QCoro::Task<ApiResult<QJsonArray>> getUsageHistory();
    // The account's API keys. Fails on a body that is not a JSON list.
    QCoro::Task<ApiResult<QJsonArray>> getApiKeys();
    // Creates a key with the given name; the reply's object whatever the status
    // (a created key's full text is under "key"). Fails on a body that is not
    // a JSON object.
    QCoro::Task<ApiResult<QJsonObject>> createApiKey(QString name);
    // What a revoke request came to: revoked exactly when the service answered
    // 200; otherwise `reason` holds the reply's "error" (else "detail") text,
    // empty when it has neither.
    struct KeyRevocation {
        bool revoked = false;
        QString reason;
        int status = 0; // the HTTP status
    };
    QCoro::Task<ApiResult<KeyRevocation>> revokeApiKey(qint64 id);

    // Changes the signed-in user's password (common path). Never fails:
    // {"ok": true, "detail": ...} on 200, whatever the body; otherwise
    // {"ok": false, "error": <the reply's "error", or "Failed to change
    // password.">}, or "Connection error." when no JSON answer came.
    // (Defined in api_service_workspace_password.cpp.)
    QCoro::Task<QJsonObject> desktopChangePassword(
        QString currentPassword, QString newPassword, QString confirmPassword);

    // Billing: packs, payment history, currencies, payment creation and status.
    // (Defined in api_service_billing.cpp.)
    //
    // The packs for sale: a bare call; the body, whatever the status, must be a
    // JSON list.
    QCoro::Task<ApiResult<QJsonArray>> getCreditPacks();
    // One page (from 1) of the user's payments, ten to a page. The body,
    // whatever the status, must be an object (returned as it is) or a list
    // (returned as one page: "results", "count", "total_pages" 1, "page" 1,
    // "page_size" 10).
    QCoro::Task<ApiResult<QJsonObject>> getPaymentHistory(int page);
    // The accepted currencies: the body of a 200 (an object), or
    // {"crypto": [], "fiat": []} for any other status.
    QCoro::Task<ApiResult<QJsonObject>> getCurrencies();
    // Creates a crypto payment for a pack. Returns "statusCode" (always the
    // HTTP status: a body key of that name never replaces it) and every other
    // key of the body, which must be an object whatever the status. Each call
    // carries a fresh Idempotency-Key (32 lowercase hex digits from the system's
    // secure random source), so the network stack's own repeat of a
    // request whose connection dropped cannot create a second payment.
    QCoro::Task<ApiResult<QJsonObject>> createCryptoPayment(QString currencyId, QString packId);
    // The status object of one payment; the id goes into the path as one
    // percent-encoded segment. An answer other than 200 (or a body that is not
    // an object) is a failure: an error reply never reads as a payment status.
    QCoro::Task<ApiResult<QJsonObject>> getPaymentStatus(QString paymentId);

    // Payment proof upload. (Defined in api_service_proof.cpp.)
    //
    // How one proof upload paces itself; tests shorten the waits.
    struct ProofUploadOptions {
        // The longest wait for the answer once the body has gone out (an upload
        // that stops making progress for this long counts as well).
        std::chrono::milliseconds answerTimeout{ 60000 };
        // The wait before a retry: once this after attempt 1, twice after attempt 2.
        std::chrono::milliseconds retryStep{ 600 };
        // Asked before every retry and after its wait: false stops the upload
        // (the dialog that started it has closed).
        std::function<bool()> keepGoing;
    };
    static constexpr int proofUploadAttempts = 3;
    // Sends a receipt image for a payment, with the transaction hash and the
    // note when they are not empty (both arrive trimmed). A lost connection or
    // a time-out is retried, up to three attempts in all, and every request of
    // the call (retries and the repeat after a token refresh) carries the same
    // Idempotency-Key, so the service stores one proof however many arrive.
    // The result map holds "statusCode", the HTTP status (0 when there was no
    // answer; a body key of that name never replaces it), then the keys of
    // safeParseBody, or "error" when nothing was answered. Nothing is sent for
    // a payment id that is empty or no path segment (isPathSegment: "." and
    // ".."), or for a file that is missing, over 10 MiB or not a
    // JPEG, PNG or WEBP image by its first bytes; the file part is named
    // "proof.<type>", never after the user's file.
    QCoro::Task<QJsonObject> submitPaymentProof(QString imagePath, QString notes, QString paymentId, QString txHash);
    QCoro::Task<QJsonObject> submitPaymentProof(
        QString imagePath, QString notes, QString paymentId, QString txHash, ProofUploadOptions options);
    // 32 lowercase hex digits from 16 bytes of the system's secure random source.
    static QString generateIdempotencyKey();
    // An answer's body as a map: a JSON object as it is; other JSON as
    // {"detail": its text}; anything else as {"error": a line naming the status}.
    static QJsonObject safeParseBody(const HttpResponse &response);

    // Live stream: stream token and heartbeat. (Defined in api_service_stream.cpp.)
    // Both answer the result map ("statusCode", then every key of the reply's
    // JSON object); a reply that is not a JSON object fails, unless its status
    // is an error (400 or more): then the map holds the status alone. The common path,
    // except that each send gives up after `timeout`: a stalled service must
    // not hold the stream screen's boot, nor let heartbeats pile up.
    static constexpr std::chrono::milliseconds realtimeTokenTimeout{ 60000 }; // a face image of up to 10 MiB goes up
    static constexpr std::chrono::milliseconds streamHeartbeatTimeout{ 8000 };
    // POST /stream/token/ with "model", "face_image" (when given) and "prompt"
    // (when given and not empty).
    QCoro::Task<ApiResult<QJsonObject>> getRealtimeToken(QString model, std::optional<QString> faceImage,
        std::optional<QString> prompt = std::nullopt, std::chrono::milliseconds timeout = realtimeTokenTimeout);
    // POST /stream/heartbeat/ without a body.
    QCoro::Task<ApiResult<QJsonObject>> streamHeartbeat(std::chrono::milliseconds timeout = streamHeartbeatTimeout);

private:
    ApiService() = default;
    QCoro::Task<ApiResult<QJsonObject>> signIn(QString path, JsonBody body, int successStatus);
    QCoro::Task<QJsonObject> okOrError(QString path, JsonBody body, QString fallbackError);

    ServiceConnection m_connection;
    std::chrono::milliseconds m_healthCheckTimeout{ 10000 };
};

// Puts "statusCode" first and then every key of the body.
QJsonObject resultMap(int status, const QJsonObject &body);

} // namespace velmora
