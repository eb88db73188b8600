#pragma once

#include "services/http_client.h"
#include "services/http_response.h"
#include "services/json_body.h"
#include "services/token_store.h"

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace velmora {

// The one client of the service's REST API and the holder of the login tokens.
//
// Channels: the common path (_request: bearer token, one refresh-and-repeat on
// 401, maintenance check), plain JSON calls (JSON content type only), bare calls
// (no headers) and the multipart upload. HTTP statuses come back as answers; each
// operation reads them as its contract says.
class ApiService
{
public:
    static ApiService &instance();

    // Set once at start-up (and by each test): the API base (origin + /api/v1)
    // and where tokens persist. Forgets the tokens held in memory.
    void configure(const QUrl &apiBase, TokenStore *store);
    QUrl apiBase() const { return m_apiBase; }
    void setHealthCheckTimeout(std::chrono::milliseconds timeout) { m_healthCheckTimeout = timeout; }

    bool hasAccessToken() const { return m_accessToken.has_value(); }
    bool hasRefreshToken() const { return m_refreshToken.has_value(); }
    std::optional<QString> accessToken() const { return m_accessToken; }

    // Token store: memory first, then the persistent store.
    QCoro::Task<VoidResult> saveTokens(QString access, QString refresh);
    QCoro::Task<> loadTokens();
    QCoro::Task<> clearTokens();
    QCoro::Task<> logout(); // only clears the tokens; nothing is sent

    // Channels.
    QCoro::Task<ApiResult<HttpResponse>> _request(
        QString method, QString path, std::optional<JsonBody> body = std::nullopt);
    HeaderList _authHeaders() const;
    QCoro::Task<bool> _tryRefresh();
    // The notice of a maintenance reply (503 with "maintenance": true); nullopt for
    // any other answer, including a 503 whose body is unreadable as a notice.
    static std::optional<MaintenanceInfo> _checkForMaintenance(const HttpResponse &response);
    QCoro::Task<ApiResult<HttpResponse>> _plainJson(QByteArray method, QString path,
        std::optional<JsonBody> body = std::nullopt, std::optional<std::chrono::milliseconds> timeout = std::nullopt);
    QCoro::Task<ApiResult<HttpResponse>> _bare(
        QString path, std::optional<std::chrono::milliseconds> timeout = std::nullopt);
    QUrl _url(const QString &path) const;
    // A value from the service or the user placed in a URL path as exactly one
    // segment: everything but unreserved characters is percent-encoded, so
    // "a/b?c" stays one segment ("a%2Fb%3Fc") and cannot change the path.
    // "." and ".." stay dot segments whatever their encoding (URLs decode %2E),
    // so they, like the empty text, cannot name a thing in a path: callers
    // check an id with this before they build a path from it.
    static QString pathSegment(const QString &value);
    static bool isPathSegment(const QString &value);
    HttpClient &http() { return m_http; }

    // Builds the multipart form of one send afresh (files are read again for
    // every send), or says why it cannot.
    using FormFactory = std::function<ApiResult<QHttpMultiPart *>()>;
    // The multipart upload: the bearer token held at the moment of sending plus
    // `headers`; on 401 with a refresh token, one refresh and one repeat (same
    // headers), or the tokens are cleared and the 401 returned. `headTimeout`
    // limits the wait for the answer's status and headers. No maintenance check.
    QCoro::Task<ApiResult<HttpResponse>> _multipart(
        QString path, HeaderList headers, FormFactory makeForm, std::chrono::milliseconds headTimeout);

    // Health: returns when the service answered anything but a maintenance reply.
    QCoro::Task<VoidResult> healthCheck();

    // Account. login/registerUser return the result map: "statusCode" and then
    // every key of the body (a body key of that name replaces it). The tokens are
    // stored first when the service accepts.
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

    // Billing: packs, payment history, currencies, payment creation and status.
    // (Defined in api_service_billing.cpp.)

    // Payment proof upload. (Defined in api_service_proof.cpp.)

    // Live stream: stream token and heartbeat. (Defined in api_service_stream.cpp.)
    // Both answer the result map ("statusCode", then every key of the reply's
    // JSON object); a reply that is not a JSON object fails. The common path,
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
    ApiService();
    QCoro::Task<ApiResult<HttpResponse>> send(
        QString method, QUrl url, HeaderList headers, std::optional<JsonBody> body);
    QCoro::Task<ApiResult<QJsonObject>> signIn(QString path, JsonBody body, int successStatus);
    QCoro::Task<QJsonObject> okOrError(QString path, JsonBody body, QString fallbackError);

    QNetworkAccessManager m_network;
    HttpClient m_http{ &m_network };
    QUrl m_apiBase;
    TokenStore *m_store = nullptr;
    std::optional<QString> m_accessToken;
    std::optional<QString> m_refreshToken;
    std::chrono::milliseconds m_healthCheckTimeout{ 10000 };
};

// Puts "statusCode" first and then every key of the body.
QJsonObject resultMap(int status, const QJsonObject &body);

} // namespace velmora
