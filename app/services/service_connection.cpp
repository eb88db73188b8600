#include "services/service_connection.h"

#include <QHttpMultiPart>
#include <QNetworkReply>
#include <QTimer>

#include <memory>

namespace velmora {

namespace {

const QByteArray jsonContentType = "application/json";

// Limits the wait for an upload's answer: the clock runs from the start, starts
// again with every piece of the body that goes out, and stops for good when the
// answer's status and headers arrive. Aborts the reply when it runs out.
std::shared_ptr<bool> limitAnswerWait(QNetworkReply *reply, std::chrono::milliseconds limit)
{
    auto expired = std::make_shared<bool>(false);
    auto answered = std::make_shared<bool>(false);
    auto *timer = new QTimer(reply);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, reply, [reply, expired] {
        *expired = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::uploadProgress, timer, [timer, answered] {
        if (!*answered)
            timer->start();
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, timer, [timer, answered] {
        *answered = true;
        timer->stop();
    });
    timer->start(limit);
    return expired;
}

} // namespace

ServiceConnection::ServiceConnection()
{
    // Every answer of every channel is looked at: whichever call meets the
    // maintenance reply, the session learns of it at once.
    m_http.setAnswerObserver([this](const HttpResponse &response) {
        if (const auto notice = maintenanceNotice(response))
            Q_EMIT m_notices.maintenanceMet(*notice);
    });
}

void ServiceConnection::configure(const QUrl &apiBase, TokenStore *store)
{
    m_apiBase = apiBase;
    m_store = store;
    m_accessToken.reset();
    m_refreshToken.reset();
}

QUrl ServiceConnection::url(const QString &path) const
{
    return QUrl(m_apiBase.toString() + path);
}

// ---- token store ----------------------------------------------------------

QCoro::Task<VoidResult> ServiceConnection::saveTokens(QString access, QString refresh)
{
    m_accessToken = access;
    m_refreshToken = refresh;
    if (!m_store)
        co_return Unit{};
    const VoidResult wroteAccess = co_await m_store->write(TokenStore::accessTokenKey, access);
    if (!wroteAccess)
        co_return wroteAccess;
    co_return co_await m_store->write(TokenStore::refreshTokenKey, refresh);
}

QCoro::Task<> ServiceConnection::loadTokens()
{
    m_accessToken.reset();
    m_refreshToken.reset();
    if (!m_store)
        co_return;
    const auto access = co_await m_store->read(TokenStore::accessTokenKey);
    const auto refresh = co_await m_store->read(TokenStore::refreshTokenKey);
    if (access)
        m_accessToken = access.value();
    if (refresh)
        m_refreshToken = refresh.value();
}

QCoro::Task<VoidResult> ServiceConnection::clearTokens()
{
    m_accessToken.reset();
    m_refreshToken.reset();
    if (!m_store)
        co_return Unit{};
    // Both removals are tried, whatever the first one came to.
    const VoidResult access = co_await m_store->remove(TokenStore::accessTokenKey);
    const VoidResult refresh = co_await m_store->remove(TokenStore::refreshTokenKey);
    co_return access ? refresh : access;
}

// ---- channels -------------------------------------------------------------

HeaderList ServiceConnection::authHeaders() const
{
    HeaderList headers{ { "Content-Type", jsonContentType } };
    if (m_accessToken)
        headers.append({ "Authorization", "Bearer " + m_accessToken->toUtf8() });
    return headers;
}

std::optional<MaintenanceInfo> ServiceConnection::maintenanceNotice(const HttpResponse &response)
{
    if (response.status != 503)
        return std::nullopt;
    const auto body = response.jsonObject();
    if (!body)
        return std::nullopt;
    const QJsonValue flag = body->value(u"maintenance");
    if (!flag.isBool() || !flag.toBool())
        return std::nullopt;
    return MaintenanceInfo::fromJson(body.value());
}

QCoro::Task<ApiResult<HttpResponse>> ServiceConnection::send(QString method, QUrl url, HeaderList headers,
    std::optional<JsonBody> body, std::optional<std::chrono::milliseconds> timeout)
{
    const bool withBody = method == u"POST" || method == u"PATCH";
    std::optional<QByteArray> payload;
    if (withBody)
        payload = body ? body->toJson() : QByteArray();
    const HttpClient::Options options{ timeout };
    co_return co_await m_http.send(method.toLatin1(), url, headers, payload, options);
}

QCoro::Task<ApiResult<HttpResponse>> ServiceConnection::request(QString method, QString path,
    std::optional<JsonBody> body, HeaderList extraHeaders, std::optional<std::chrono::milliseconds> timeout)
{
    static const QStringList knownMethods{ QStringLiteral("GET"), QStringLiteral("POST"), QStringLiteral("PATCH"),
        QStringLiteral("DELETE") };
    if (!knownMethods.contains(method))
        co_return ApiError::other(QStringLiteral("Unknown method: ") + method);
    const QUrl target = url(path);

    // authHeaders is read on every send, so the repeat carries the new token.
    auto first = co_await send(method, target, authHeaders() + extraHeaders, body, timeout);
    if (!first)
        co_return first;
    if (auto notice = maintenanceNotice(first.value()))
        co_return ApiError::maintenanceReply(*notice);
    if (first->status != 401 || !m_refreshToken)
        co_return first;

    if (!co_await tryRefresh()) {
        co_await clearTokens();
        co_return first;
    }
    auto repeat = co_await send(method, target, authHeaders() + extraHeaders, body, timeout);
    if (!repeat)
        co_return repeat;
    if (auto notice = maintenanceNotice(repeat.value()))
        co_return ApiError::maintenanceReply(*notice);
    co_return repeat;
}

QCoro::Task<bool> ServiceConnection::tryRefresh()
{
    if (!m_refreshToken)
        co_return false;
    const QString refresh = *m_refreshToken;
    JsonBody body; // (built apart: GCC 12 cannot keep an initializer list across co_await)
    body.insert(QStringLiteral("refresh"), refresh);
    const auto response = co_await plainJson(QByteArrayLiteral("POST"), QStringLiteral("/auth/refresh/"), body);
    if (!response || response->status != 200)
        co_return false;
    const auto answer = response->jsonObject();
    if (!answer || !answer->value(u"access").isString())
        co_return false;
    const VoidResult saved = co_await saveTokens(answer->value(u"access").toString(), refresh);
    co_return saved.ok();
}

QCoro::Task<ApiResult<HttpResponse>> ServiceConnection::plainJson(
    QByteArray method, QString path, std::optional<JsonBody> body, std::optional<std::chrono::milliseconds> timeout)
{
    std::optional<QByteArray> payload;
    if (body)
        payload = body->toJson();
    const HeaderList headers{ { "Content-Type", jsonContentType } };
    const HttpClient::Options options{ timeout };
    co_return co_await m_http.send(method, url(path), headers, payload, options);
}

QCoro::Task<ApiResult<HttpResponse>> ServiceConnection::bare(
    QString path, std::optional<std::chrono::milliseconds> timeout)
{
    const HttpClient::Options options{ timeout };
    co_return co_await m_http.send(QByteArrayLiteral("GET"), url(path), HeaderList(), std::nullopt, options);
}

QCoro::Task<ApiResult<HttpResponse>> ServiceConnection::multipart(
    QString path, HeaderList headers, FormFactory makeForm, std::chrono::milliseconds headTimeout)
{
    const auto sendOnce = [&]() -> QCoro::Task<ApiResult<HttpResponse>> {
        ApiResult<QHttpMultiPart *> form = makeForm();
        if (!form)
            co_return form.error();
        HeaderList sent = headers;
        if (m_accessToken)
            sent.prepend({ "Authorization", "Bearer " + m_accessToken->toUtf8() });
        QHttpMultiPart *body = form.value();
        // The client's own limit would run from the start of sending; this one
        // waits for the body to go out. The task starts at once: by the time it
        // is returned, the request is posted and the form belongs to its reply.
        // Qt's transfer time-out would fire while the service still works on
        // an answer it may take headTimeout to give: this request's outlasts it.
        HttpClient::Options options;
        options.transferTimeout = headTimeout + m_http.transferTimeout();
        auto answer = m_http.sendMultipart(url(path), sent, body, options);
        auto *reply = qobject_cast<QNetworkReply *>(body->parent());
        Q_ASSERT(reply);
        const auto expired = reply ? limitAnswerWait(reply, headTimeout) : std::make_shared<bool>(false);
        auto result = co_await std::move(answer);
        if (*expired) {
            const auto seconds = std::chrono::duration<double>(headTimeout).count();
            co_return ApiError::timeout(
                QStringLiteral("TimeoutException after %1 s: no answer from %2").arg(seconds).arg(url(path).host()));
        }
        co_return result;
    };

    auto first = co_await sendOnce();
    if (!first || first->status != 401 || !m_refreshToken)
        co_return first;
    if (!co_await tryRefresh()) {
        co_await clearTokens();
        co_return first;
    }
    co_return co_await sendOnce();
}

} // namespace velmora
