// The calls of the workspace pages: dashboard, usage history and API keys.
#include "services/api_service.h"
#include "services/url_path.h"

namespace velmora {

namespace {

// The text of a reply's "error", else of its "detail"; empty when neither is text.
QString serviceReason(const QJsonObject &body)
{
    for (const auto key : { u"error", u"detail" }) {
        const QJsonValue value = body.value(key);
        if (value.isString())
            return value.toString();
    }
    return {};
}

} // namespace

QCoro::Task<ApiResult<QJsonObject>> ApiService::getDashboard(int activityPage)
{
    const QString path
        = QStringLiteral("/auth/dashboard/?days=30&activity_page=%1&activity_page_size=8").arg(activityPage);
    const auto response = co_await m_connection.request(QStringLiteral("GET"), path);
    if (!response)
        co_return response.error();
    auto body = response->jsonObject();
    if (!body)
        co_return body.error();
    body->insert(QStringLiteral("statusCode"), response->status);
    co_return body;
}

QCoro::Task<ApiResult<QJsonArray>> ApiService::getUsageHistory()
{
    const auto response = co_await m_connection.request(QStringLiteral("GET"), QStringLiteral("/auth/usage/"));
    if (!response)
        co_return response.error();
    co_return response->jsonArray();
}

QCoro::Task<ApiResult<QJsonArray>> ApiService::getApiKeys()
{
    const auto response = co_await m_connection.request(QStringLiteral("GET"), QStringLiteral("/keys/"));
    if (!response)
        co_return response.error();
    co_return response->jsonArray();
}

QCoro::Task<ApiResult<QJsonObject>> ApiService::createApiKey(QString name)
{
    JsonBody body;
    body.insert(QStringLiteral("name"), name);
    const auto response = co_await m_connection.request(QStringLiteral("POST"), QStringLiteral("/keys/"), body);
    if (!response)
        co_return response.error();
    co_return response->jsonObject();
}

QCoro::Task<ApiResult<ApiService::KeyRevocation>> ApiService::revokeApiKey(qint64 id)
{
    // The id in decimal, as one path segment (a number is never a dot segment).
    const QString path = QStringLiteral("/keys/") + pathSegment(QString::number(id)) + u'/';
    const auto response = co_await m_connection.request(QStringLiteral("DELETE"), path);
    if (!response)
        co_return response.error();
    if (response->status == 200)
        co_return KeyRevocation{ true, {}, 200 };
    // Any other answer fails; its body, when it is an object, says why.
    const auto body = response->jsonObject();
    co_return KeyRevocation{ false, body ? serviceReason(body.value()) : QString(), response->status };
}

} // namespace velmora
