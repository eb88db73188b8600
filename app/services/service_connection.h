#pragma once

#include "services/api_notices.h"
#include "services/api_result.h"
#include "services/http_client.h"
#include "services/http_response.h"
#include "services/json_body.h"
#include "services/token_store.h"

#include <QNetworkAccessManager>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace velmora {

// The transport to the service: the login tokens and the ways a request goes
// out. HTTP statuses come back as answers; the caller reads them as its
// operation's contract says.
//
// Channels: the common path (request: bearer token, one refresh-and-repeat on
// 401, maintenance check), plain JSON calls (JSON content type only), bare
// calls (no headers) and the multipart upload.
class ServiceConnection
{
public:
    ServiceConnection();
    ServiceConnection(const ServiceConnection &) = delete;
    ServiceConnection &operator=(const ServiceConnection &) = delete;

    // The API base (origin + /api/v1) and where tokens persist. Forgets the
    // tokens held in memory.
    void configure(const QUrl &apiBase, TokenStore *store);
    QUrl apiBase() const { return m_apiBase; }
    // The API base followed by `path` (which starts with "/").
    QUrl url(const QString &path) const;

    HttpClient &http() { return m_http; }
    // Told of every maintenance reply, whichever channel met it.
    ApiNotices &notices() { return m_notices; }

    // Token store: memory first, then the persistent store.
    bool hasAccessToken() const { return m_accessToken.has_value(); }
    bool hasRefreshToken() const { return m_refreshToken.has_value(); }
    std::optional<QString> accessToken() const { return m_accessToken; }
    QCoro::Task<VoidResult> saveTokens(QString access, QString refresh);
    QCoro::Task<> loadTokens();
    // Fails when the persistent store could not remove them (they are gone
    // from memory all the same).
    QCoro::Task<VoidResult> clearTokens();

    // The common path. `extraHeaders` go out after the bearer and content-type
    // headers, on the first send and on the repeat after a refresh; `timeout`
    // limits each send.
    QCoro::Task<ApiResult<HttpResponse>> request(QString method, QString path,
        std::optional<JsonBody> body = std::nullopt, HeaderList extraHeaders = {},
        std::optional<std::chrono::milliseconds> timeout = std::nullopt);
    // The content type and, while one is held, the bearer token.
    HeaderList authHeaders() const;
    // Asks for a new access token with the refresh token; true when one was
    // received and stored.
    QCoro::Task<bool> tryRefresh();
    // The notice of a maintenance reply (503 with "maintenance": true); nullopt for
    // any other answer, including a 503 whose body is unreadable as a notice.
    static std::optional<MaintenanceInfo> maintenanceNotice(const HttpResponse &response);

    QCoro::Task<ApiResult<HttpResponse>> plainJson(QByteArray method, QString path,
        std::optional<JsonBody> body = std::nullopt, std::optional<std::chrono::milliseconds> timeout = std::nullopt);
    QCoro::Task<ApiResult<HttpResponse>> bare(
        QString path, std::optional<std::chrono::milliseconds> timeout = std::nullopt);

    // Builds the multipart form of one send afresh (files are read again for
    // every send), or says why it cannot.
    using FormFactory = std::function<ApiResult<QHttpMultiPart *>()>;
    // The multipart upload: the bearer token held at the moment of sending plus
    // `headers`; on 401 with a refresh token, one refresh and one repeat (same
    // headers), or the tokens are cleared and the 401 returned. `headTimeout`
    // limits the wait for the answer's status and headers once the body has
    // gone out: the clock starts again with every piece of the body sent, so a
    // slow upload is not a time-out but one that stalls is. The body of the
    // answer is then read without a limit. No maintenance check.
    QCoro::Task<ApiResult<HttpResponse>> multipart(
        QString path, HeaderList headers, FormFactory makeForm, std::chrono::milliseconds headTimeout);

private:
    QCoro::Task<ApiResult<HttpResponse>> send(QString method, QUrl url, HeaderList headers,
        std::optional<JsonBody> body, std::optional<std::chrono::milliseconds> timeout);

    QNetworkAccessManager m_network;
    HttpClient m_http{ &m_network };
    ApiNotices m_notices;
    QUrl m_apiBase;
    TokenStore *m_store = nullptr;
    std::optional<QString> m_accessToken;
    std::optional<QString> m_refreshToken;
};

} // namespace velmora
