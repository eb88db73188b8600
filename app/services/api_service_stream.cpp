#include "services/api_service.h"

namespace velmora {

namespace {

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
    const auto response = co_await m_connection.request(
        QStringLiteral("POST"), QStringLiteral("/stream/token/"), body, HeaderList(), timeout);
    co_return toResultMap(response);
}

QCoro::Task<ApiResult<QJsonObject>> ApiService::streamHeartbeat(std::chrono::milliseconds timeout)
{
    const auto response = co_await m_connection.request(
        QStringLiteral("POST"), QStringLiteral("/stream/heartbeat/"), std::nullopt, HeaderList(), timeout);
    co_return toResultMap(response);
}

} // namespace velmora
