/*
 * Carries out the health, account and password-reset calls on top of ServiceConnection. getMe()
 * and poll() go through its request(), the others through plainJson(). login() and registerUser()
 * share signIn(), which checks an accepting answer before it stores the tokens. The two reset
 * calls share okOrError(), which folds each outcome into a map with "ok".
 */
#include "services/api_service.h"

#include "models/user_profile.h"

namespace velmora {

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

QCoro::Task<VoidResult> ApiService::healthCheck()
{
    const auto response = co_await m_connection.plainJson(
        QByteArrayLiteral("GET"), QStringLiteral("/health/"), std::nullopt, m_healthCheckTimeout);
    if (!response)
        co_return response.error();
    if (auto notice = ServiceConnection::maintenanceNotice(response.value()))
        co_return ApiError::maintenanceReply(*notice);
    co_return Unit{};
}

// ---- account --------------------------------------------------------------

QCoro::Task<ApiResult<QJsonObject>> ApiService::signIn(QString path, JsonBody body, int successStatus)
{
    const auto response = co_await m_connection.plainJson(QByteArrayLiteral("POST"), path, body);
    if (!response)
        co_return response.error();
    // The body is parsed before the status is looked at, so a refusal with a JSON object still
    // reaches the caller as a result map, while one with an unreadable body fails.
    auto object = response->jsonObject();
    if (!object)
        co_return object.error();
    // A refused login, say with status 401, skips this block: nothing is stored and the caller
    // finds 401 under "statusCode".
    if (response->status == successStatus) {
        const QJsonValue access = object->value(u"access");
        const QJsonValue refresh = object->value(u"refresh");
        if (!access.isString() || !refresh.isString())
            co_return ApiError::decode(QStringLiteral("FormatException: the answer holds no tokens"));
        // A session is kept only with the user it belongs to.
        const QJsonValue user = object->value(u"user");
        // This text stands when the user is not an object, because fromJson() is then not called;
        // otherwise fromJson() gets its address to report through.
        QString userError = QStringLiteral("not an object");
        if (!user.isObject() || !UserProfile::fromJson(user.toObject(), &userError))
            co_return ApiError::decode(
                QStringLiteral("FormatException: the answer's user is unreadable: ") + userError);
        // Awaited before the map is returned, so a caller that sees success can rely on the tokens
        // having been saved; a failed save fails the whole sign-in.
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
    // The one password fills both fields, so this call cannot notice a mistyped confirmation.
    body.insert(QStringLiteral("password2"), password);
    // Registration counts as accepted at 201, where login expects 200; with another status no
    // tokens are stored.
    co_return co_await signIn(QStringLiteral("/auth/register/"), body, 201);
}

QCoro::Task<ApiResult<QJsonObject>> ApiService::getMe()
{
    const auto response = co_await m_connection.request(QStringLiteral("GET"), QStringLiteral("/auth/me/"));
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
    const auto response = co_await m_connection.request(QStringLiteral("GET"), QStringLiteral("/auth/poll/"));
    if (!response)
        co_return response.error();
    // Here the status is tested before the body, unlike in getMe(): a 500 with an unreadable body
    // reports "Poll failed: 500", not a parsing error.
    if (response->status != 200)
        co_return ApiError::other(QStringLiteral("Poll failed: ") + QString::number(response->status));
    co_return response->jsonObject();
}

// ---- password reset -------------------------------------------------------

QCoro::Task<QJsonObject> ApiService::okOrError(QString path, JsonBody body, QString fallbackError)
{
    const auto response = co_await m_connection.plainJson(QByteArrayLiteral("POST"), path, body);
    // Joins a failed request and an unreadable body into one result. Once the test below has
    // passed, the response is known to hold a value, so its status can be read.
    const auto object = response ? response->jsonObject() : ApiResult<QJsonObject>(response.error());
    if (!object)
        co_return QJsonObject{ { QStringLiteral("ok"), false },
            { QStringLiteral("error"), QStringLiteral("Connection error.") } };
    // When the reply has no "detail", the map holds "ok" alone, because QJsonObject does not store
    // undefined values.
    if (response->status == 200)
        co_return QJsonObject{ { QStringLiteral("ok"), true }, { QStringLiteral("detail"), object->value(u"detail") } };
    const QJsonValue error = object->value(u"error");
    // The fallback replaces only a missing or null "error"; an empty string or a nested object is
    // passed on as it came.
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

// All four parameters are strings, with confirmPassword ahead of email and newPassword last, so
// the compiler cannot catch swapped arguments.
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
