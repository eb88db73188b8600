#include "services/api_service.h"

#include "models/user_model.h"

#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QTimer>

#include <memory>

namespace velmora {

namespace {

const QByteArray jsonContentType = "application/json";

} // namespace

QJsonObject resultMap(int status, const QJsonObject &body)
{
    QJsonObject map{ { QStringLiteral("statusCode"), status } };
    for (auto it = body.begin(); it != body.end(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

ApiService &ApiService::instance()
{
    // Created at first use and kept for the whole run (never destroyed, so no
    // network object outlives the application object at exit).
    static ApiService *service = new ApiService;
    return *service;
}

ApiService::ApiService()
{
    // Every answer of every channel is looked at: whichever call meets the
    // maintenance reply, the session learns of it at once.
    m_http.setAnswerObserver([this](const HttpResponse &response) {
        if (const auto notice = _checkForMaintenance(response))
            Q_EMIT m_notices.maintenanceMet(*notice);
    });
}

void ApiService::configure(const QUrl &apiBase, TokenStore *store)
{
    m_apiBase = apiBase;
    m_store = store;
    m_accessToken.reset();
    m_refreshToken.reset();
}

QUrl ApiService::_url(const QString &path) const
{
    return QUrl(m_apiBase.toString() + path);
}

QString ApiService::pathSegment(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

bool ApiService::isPathSegment(const QString &value)
{
    return !value.isEmpty() && value != u"." && value != u"..";
}

// ---- token store ----------------------------------------------------------

QCoro::Task<VoidResult> ApiService::saveTokens(QString access, QString refresh)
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

QCoro::Task<> ApiService::loadTokens()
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

QCoro::Task<VoidResult> ApiService::clearTokens()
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

QCoro::Task<VoidResult> ApiService::logout()
{
    co_return co_await clearTokens();
}

// ---- channels -------------------------------------------------------------

HeaderList ApiService::_authHeaders() const
{
    HeaderList headers{ { "Content-Type", jsonContentType } };
    if (m_accessToken)
        headers.append({ "Authorization", "Bearer " + m_accessToken->toUtf8() });
    return headers;
}

std::optional<MaintenanceInfo> ApiService::_checkForMaintenance(const HttpResponse &response)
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

QCoro::Task<ApiResult<HttpResponse>> ApiService::send(
    QString method, QUrl url, HeaderList headers, std::optional<JsonBody> body)
{
    const bool withBody = method == u"POST" || method == u"PATCH";
    std::optional<QByteArray> payload;
    if (withBody)
        payload = body ? body->toJson() : QByteArray();
    co_return co_await m_http.send(method.toLatin1(), url, headers, payload, HttpClient::Options());
}

QCoro::Task<ApiResult<HttpResponse>> ApiService::_request(
    QString method, QString path, std::optional<JsonBody> body, HeaderList extraHeaders)
{
    static const QStringList knownMethods{ QStringLiteral("GET"), QStringLiteral("POST"), QStringLiteral("PATCH"),
        QStringLiteral("DELETE") };
    if (!knownMethods.contains(method))
        co_return ApiError::other(QStringLiteral("Unknown method: ") + method);
    const QUrl url = _url(path);

    // _authHeaders is read on every send, so the repeat carries the new token.
    auto first = co_await send(method, url, _authHeaders() + extraHeaders, body);
    if (!first)
        co_return first;
    if (auto notice = _checkForMaintenance(first.value()))
        co_return ApiError::maintenanceReply(*notice);
    if (first->status != 401 || !m_refreshToken)
        co_return first;

    if (!co_await _tryRefresh()) {
        co_await clearTokens();
        co_return first;
    }
    auto repeat = co_await send(method, url, _authHeaders() + extraHeaders, body);
    if (!repeat)
        co_return repeat;
    if (auto notice = _checkForMaintenance(repeat.value()))
        co_return ApiError::maintenanceReply(*notice);
    co_return repeat;
}

QCoro::Task<bool> ApiService::_tryRefresh()
{
    if (!m_refreshToken)
        co_return false;
    const QString refresh = *m_refreshToken;
    JsonBody body; // (built apart: GCC 12 cannot keep an initializer list across co_await)
    body.insert(QStringLiteral("refresh"), refresh);
    const auto response = co_await _plainJson(QByteArrayLiteral("POST"), QStringLiteral("/auth/refresh/"), body);
    if (!response || response->status != 200)
        co_return false;
    const auto answer = response->jsonObject();
    if (!answer || !answer->value(u"access").isString())
        co_return false;
    const VoidResult saved = co_await saveTokens(answer->value(u"access").toString(), refresh);
    co_return saved.ok();
}

QCoro::Task<ApiResult<HttpResponse>> ApiService::_plainJson(
    QByteArray method, QString path, std::optional<JsonBody> body, std::optional<std::chrono::milliseconds> timeout)
{
    std::optional<QByteArray> payload;
    if (body)
        payload = body->toJson();
    const HeaderList headers{ { "Content-Type", jsonContentType } };
    const HttpClient::Options options{ timeout };
    co_return co_await m_http.send(method, _url(path), headers, payload, options);
}

QCoro::Task<ApiResult<HttpResponse>> ApiService::_bare(QString path, std::optional<std::chrono::milliseconds> timeout)
{
    const HttpClient::Options options{ timeout };
    co_return co_await m_http.send(QByteArrayLiteral("GET"), _url(path), HeaderList(), std::nullopt, options);
}

namespace {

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

QCoro::Task<ApiResult<HttpResponse>> ApiService::_multipart(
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
        auto answer = m_http.sendMultipart(_url(path), sent, body, options);
        auto *reply = qobject_cast<QNetworkReply *>(body->parent());
        Q_ASSERT(reply);
        const auto expired = reply ? limitAnswerWait(reply, headTimeout) : std::make_shared<bool>(false);
        auto result = co_await std::move(answer);
        if (*expired) {
            const auto seconds = std::chrono::duration<double>(headTimeout).count();
            co_return ApiError::timeout(
                QStringLiteral("TimeoutException after %1 s: no answer from %2").arg(seconds).arg(_url(path).host()));
        }
        co_return result;
    };

    auto first = co_await sendOnce();
    if (!first || first->status != 401 || !m_refreshToken)
        co_return first;
    if (!co_await _tryRefresh()) {
        co_await clearTokens();
        co_return first;
    }
    co_return co_await sendOnce();
}

QCoro::Task<VoidResult> ApiService::healthCheck()
{
    const auto response
        = co_await _plainJson(QByteArrayLiteral("GET"), QStringLiteral("/health/"), std::nullopt, m_healthCheckTimeout);
    if (!response)
        co_return response.error();
    if (auto notice = _checkForMaintenance(response.value()))
        co_return ApiError::maintenanceReply(*notice);
    co_return Unit{};
}

// ---- account --------------------------------------------------------------

QCoro::Task<ApiResult<QJsonObject>> ApiService::signIn(QString path, JsonBody body, int successStatus)
{
    const auto response = co_await _plainJson(QByteArrayLiteral("POST"), path, body);
    if (!response)
        co_return response.error();
    auto object = response->jsonObject();
    if (!object)
        co_return object.error();
    if (response->status == successStatus) {
        const QJsonValue access = object->value(u"access");
        const QJsonValue refresh = object->value(u"refresh");
        if (!access.isString() || !refresh.isString())
            co_return ApiError::decode(QStringLiteral("FormatException: the answer holds no tokens"));
        // A session is kept only with the user it belongs to.
        const QJsonValue user = object->value(u"user");
        QString userError = QStringLiteral("not an object");
        if (!user.isObject() || !UserModel::fromJson(user.toObject(), &userError))
            co_return ApiError::decode(
                QStringLiteral("FormatException: the answer's user is unreadable: ") + userError);
        const VoidResult saved = co_await saveTokens(access.toString(), refresh.toString());
        if (!saved)
            co_return saved.error();
    }
    co_return resultMap(response->status, object.value());
}

QCoro::Task<ApiResult<QJsonObject>> ApiService::login(QString email, QString password)
{
    JsonBody body;
    body.insert(QStringLiteral("email"), email);
    body.insert(QStringLiteral("password"), password);
    co_return co_await signIn(QStringLiteral("/auth/login/"), body, 200);
}

QCoro::Task<ApiResult<QJsonObject>> ApiService::registerUser(QString email, QString username, QString password)
{
    JsonBody body;
    body.insert(QStringLiteral("email"), email);
    body.insert(QStringLiteral("username"), username);
    body.insert(QStringLiteral("password"), password);
    body.insert(QStringLiteral("password2"), password);
    co_return co_await signIn(QStringLiteral("/auth/register/"), body, 201);
}

QCoro::Task<ApiResult<QJsonObject>> ApiService::getMe()
{
    const auto response = co_await _request(QStringLiteral("GET"), QStringLiteral("/auth/me/"));
    if (!response)
        co_return response.error();
    auto body = response->jsonObject();
    if (!body)
        co_return body.error();
    // Any other answer (an error object, an expired session) is not a profile.
    if (response->status != 200)
        co_return ApiError::other(QStringLiteral("Profile request failed: ") + QString::number(response->status));
    co_return body;
}

QCoro::Task<ApiResult<QJsonObject>> ApiService::poll()
{
    const auto response = co_await _request(QStringLiteral("GET"), QStringLiteral("/auth/poll/"));
    if (!response)
        co_return response.error();
    if (response->status != 200)
        co_return ApiError::other(QStringLiteral("Poll failed: ") + QString::number(response->status));
    co_return response->jsonObject();
}

// ---- password reset -------------------------------------------------------

QCoro::Task<QJsonObject> ApiService::okOrError(QString path, JsonBody body, QString fallbackError)
{
    const auto response = co_await _plainJson(QByteArrayLiteral("POST"), path, body);
    const auto object = response ? response->jsonObject() : ApiResult<QJsonObject>(response.error());
    if (!object)
        co_return QJsonObject{ { QStringLiteral("ok"), false },
            { QStringLiteral("error"), QStringLiteral("Connection error.") } };
    if (response->status == 200)
        co_return QJsonObject{ { QStringLiteral("ok"), true }, { QStringLiteral("detail"), object->value(u"detail") } };
    const QJsonValue error = object->value(u"error");
    co_return QJsonObject{ { QStringLiteral("ok"), false },
        { QStringLiteral("error"), error.isUndefined() || error.isNull() ? QJsonValue(fallbackError) : error } };
}

QCoro::Task<QJsonObject> ApiService::desktopForgotPassword(QString email)
{
    JsonBody body;
    body.insert(QStringLiteral("email"), email);
    co_return co_await okOrError(
        QStringLiteral("/auth/desktop/forgot-password/"), body, QStringLiteral("Request failed."));
}

QCoro::Task<QJsonObject> ApiService::desktopVerifyOTP(
    QString code, QString confirmPassword, QString email, QString newPassword)
{
    JsonBody body;
    body.insert(QStringLiteral("email"), email);
    body.insert(QStringLiteral("code"), code);
    body.insert(QStringLiteral("new_password"), newPassword);
    body.insert(QStringLiteral("confirm_password"), confirmPassword);
    co_return co_await okOrError(
        QStringLiteral("/auth/desktop/verify-otp/"), body, QStringLiteral("Verification failed."));
}

} // namespace velmora
