#include "services/api_service.h"

namespace velmora {

namespace {

// One send of the common path with a time-out: the bearer token, the
// maintenance check, and on 401 one refresh and one repeat.
QCoro::Task<ApiResult<HttpResponse>> sendWithin(
    ApiService &api, QString path, std::optional<QByteArray> payload, std::chrono::milliseconds timeout)
{
    const QUrl url = api._url(path);
    const HttpClient::Options options{ timeout };
    auto first = co_await api.http().send(QByteArrayLiteral("POST"), url, api._authHeaders(), payload, options);
    if (!first)
        co_return first;
    if (auto notice = ApiService::_checkForMaintenance(first.value()))
        co_return ApiError::maintenanceReply(*notice);
    if (first->status != 401 || !api.hasRefreshToken())
        co_return first;
    if (!co_await api._tryRefresh()) {
        co_await api.clearTokens();
        co_return first;
    }
    // _authHeaders is read again: the repeat carries the new token.
    auto repeat = co_await api.http().send(QByteArrayLiteral("POST"), url, api._authHeaders(), payload, options);
    if (!repeat)
        co_return repeat;
    if (auto notice = ApiService::_checkForMaintenance(repeat.value()))
        co_return ApiError::maintenanceReply(*notice);
    co_return repeat;
}

ApiResult<QJsonObject> toResultMap(const ApiResult<HttpResponse> &response)
{
    if (!response)
        return response.error();
    const auto body = response->jsonObject();
    if (body)
        return resultMap(response->status, body.value());
    // An error status whose body is no JSON object (a gateway's error page)
    // is still that status: the caller can tell a refusal from a passing failure.
    if (response->status >= 400)
        return resultMap(response->status, QJsonObject());
    return body.error();
}

} // namespace

QCoro::Task<ApiResult<QJsonObject>> ApiService::getRealtimeToken(
    QString model, std::optional<QString> faceImage, std::optional<QString> prompt, std::chrono::milliseconds timeout)
{
    JsonBody body;
    body.insert(QStringLiteral("model"), model);
    if (faceImage)
        body.insert(QStringLiteral("face_image"), *faceImage);
    if (prompt && !prompt->isEmpty())
        body.insert(QStringLiteral("prompt"), *prompt);
    const auto response = co_await sendWithin(*this, QStringLiteral("/stream/token/"), body.toJson(), timeout);
    co_return toResultMap(response);
}

QCoro::Task<ApiResult<QJsonObject>> ApiService::streamHeartbeat(std::chrono::milliseconds timeout)
{
    const auto response = co_await sendWithin(*this, QStringLiteral("/stream/heartbeat/"), QByteArray(), timeout);
    co_return toResultMap(response);
}

} // namespace velmora
