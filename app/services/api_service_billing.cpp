// ApiService: the billing calls (packs, payment history, currencies, payment
// creation and status).
#include "services/api_service.h"
#include "services/url_path.h"

#include <QRandomGenerator>

namespace velmora {

namespace {

// Serves as both the page_size sent and the page_size reported for a wrapped list, so the two
// cannot drift apart.
constexpr int historyPageSize = 10;

// The result is 32 lowercase hex digits: four 32-bit words make 16 bytes, and each byte is written
// as two digits. The bytes are taken in the machine's own order, which makes no difference for
// random data.
QByteArray newIdempotencyKey()
{
    // 128 bits from the system's cryptographically secure source.
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex();
}

} // namespace

QCoro::Task<ApiResult<QJsonArray>> ApiService::getCreditPacks()
{
    const auto response = co_await m_connection.bare(QStringLiteral("/auth/packs/"));
    if (!response)
        co_return response.error();
    co_return response->jsonArray();
}

QCoro::Task<ApiResult<QJsonObject>> ApiService::getPaymentHistory(int page)
{
    const QString path = QStringLiteral("/payments/?page=%1&page_size=%2").arg(page).arg(historyPageSize);
    const auto response = co_await m_connection.request(QStringLiteral("GET"), path);
    if (!response)
        co_return response.error();
    const auto body = response->json();
    if (!body)
        co_return body.error();
    // Both accepted shapes leave as an object: an object passes through unchanged, while a bare
    // list is wrapped below so that callers can read "results" either way.
    if (body->isObject())
        co_return body->toObject();
    if (body->isArray()) {
        const QJsonArray results = body->toArray();
        // A bare list counts as the whole history. Three payments give count 3, total_pages 1 and
        // page 1, whatever page was asked for; an empty list still gives total_pages 1.
        co_return QJsonObject{
            { QStringLiteral("results"), results },
            { QStringLiteral("count"), results.size() },
            { QStringLiteral("total_pages"), 1 },
            { QStringLiteral("page"), 1 },
            { QStringLiteral("page_size"), historyPageSize },
        };
    }
    co_return ApiError::decode(QStringLiteral("FormatException: the payment history is neither an object nor a list"));
}

QCoro::Task<ApiResult<QJsonObject>> ApiService::getCurrencies()
{
    const auto response
        = co_await m_connection.request(QStringLiteral("GET"), QStringLiteral("/auth/payments/currencies/"));
    if (!response)
        co_return response.error();
    // A status other than 200 becomes a successful result with two empty lists, so the caller sees
    // no currencies to offer instead of an error. Both keys are present even then.
    if (response->status != 200)
        co_return QJsonObject{ { QStringLiteral("crypto"), QJsonArray() }, { QStringLiteral("fiat"), QJsonArray() } };
    co_return response->jsonObject();
}

QCoro::Task<ApiResult<QJsonObject>> ApiService::createCryptoPayment(QString currencyId, QString packId)
{
    JsonBody body;
    body.insert(QStringLiteral("pack_id"), packId);
    body.insert(QStringLiteral("currency"), currencyId);
    HeaderList headers; // (built apart: GCC 12 cannot keep an initializer list across co_await)
    // The key is made anew for each call, so two calls for the same pack and currency carry
    // different keys and count as separate payments.
    headers.append({ QByteArrayLiteral("Idempotency-Key"), newIdempotencyKey() });
    const auto response = co_await m_connection.request(
        QStringLiteral("POST"), QStringLiteral("/auth/payments/create/"), body, headers);
    if (!response)
        co_return response.error();
    const auto object = response->jsonObject();
    if (!object)
        co_return object.error();
    // Success is the HTTP status's to say: a body key "statusCode" is dropped.
    QJsonObject result = resultMap(response->status, object.value());
    // Inserted after resultMap because insert replaces an existing value, which leaves the HTTP
    // status in place as a number.
    result.insert(QStringLiteral("statusCode"), response->status);
    co_return result;
}

QCoro::Task<ApiResult<QJsonObject>> ApiService::getPaymentStatus(QString paymentId)
{
    // The id becomes part of the path, so it is checked before the path is built; a refused id
    // ends here and no request goes out.
    if (!isPathSegment(paymentId))
        co_return ApiError::other(QStringLiteral("Not a payment id: ") + paymentId);
    const QString path = QStringLiteral("/auth/") + pathSegment(paymentId) + QStringLiteral("/status/");
    const auto response = co_await m_connection.request(QStringLiteral("GET"), path);
    if (!response)
        co_return response.error();
    // Unlike getCurrencies, this reports a status other than 200 as an error, so an error body is
    // not taken for the state of a payment.
    if (response->status != 200)
        co_return ApiError::other(
            QStringLiteral("Payment status request failed: ") + QString::number(response->status));
    co_return response->jsonObject();
}

} // namespace velmora
