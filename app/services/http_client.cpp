#include "services/http_client.h"

#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <QCoro/QCoroNetworkReply>

#include <memory>

namespace velmora {

namespace {
const char timedOutProperty[] = "velmoraTimedOut";
}

HttpClient::HttpClient(QNetworkAccessManager *manager)
    : m_manager(manager)
{ }

ApiError::Kind HttpClient::classify(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::SslHandshakeFailedError:
        return ApiError::Kind::Tls;
    case QNetworkReply::TimeoutError:
        return ApiError::Kind::Timeout;
    case QNetworkReply::OperationCanceledError:
        return ApiError::Kind::Other;
    default:
        // Refused, closed, host not found, temporary failure, proxy errors and
        // any other error of the transport: the connection failed.
        return ApiError::Kind::Network;
    }
}

QCoro::Task<ApiResult<HttpResponse>> HttpClient::send(
    QByteArray method, QUrl url, HeaderList headers, std::optional<QByteArray> body, Options options)
{
    QNetworkRequest request(url);
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    QNetworkReply *reply
        = body ? m_manager->sendCustomRequest(request, method, *body) : m_manager->sendCustomRequest(request, method);
    co_return co_await finish(reply, options);
}

QCoro::Task<ApiResult<HttpResponse>> HttpClient::sendMultipart(
    QUrl url, HeaderList headers, QHttpMultiPart *form, Options options)
{
    QNetworkRequest request(url);
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    QNetworkReply *reply = m_manager->post(request, form);
    form->setParent(reply);
    co_return co_await finish(reply, options);
}

QCoro::Task<ApiResult<HttpResponse>> HttpClient::finish(QNetworkReply *rawReply, Options options)
{
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(
        rawReply, [](QNetworkReply *r) { r->deleteLater(); });
    if (options.timeout) {
        auto *timer = new QTimer(rawReply);
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, rawReply, [rawReply] {
            rawReply->setProperty(timedOutProperty, true);
            rawReply->abort();
        });
        if (options.headOnly)
            QObject::connect(rawReply, &QNetworkReply::metaDataChanged, timer, &QTimer::stop);
        timer->start(*options.timeout);
    }

    co_await rawReply;

    if (rawReply->property(timedOutProperty).toBool()) {
        const auto seconds = std::chrono::duration<double>(*options.timeout).count();
        co_return ApiError::timeout(
            QStringLiteral("TimeoutException after %1 s: no answer from %2").arg(seconds).arg(rawReply->url().host()));
    }
    const QVariant status = rawReply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = rawReply->error();
    // Qt numbers connection and proxy errors below 200; the ones above come with
    // an HTTP status and are answers. A status with a connection error means the
    // answer broke off half-way.
    const bool brokenOff = error != QNetworkReply::NoError && int(error) < 200;
    if (!status.isValid() || brokenOff) {
        const QString description = rawReply->errorString();
        switch (classify(error)) {
        case ApiError::Kind::Tls:
            co_return ApiError::tls(QStringLiteral("HandshakeException: ") + description);
        case ApiError::Kind::Timeout:
            co_return ApiError::timeout(QStringLiteral("TimeoutException: ") + description);
        case ApiError::Kind::Other:
            co_return ApiError::other(description);
        default:
            co_return ApiError::network(QStringLiteral("SocketException: ") + description);
        }
    }

    HttpResponse response;
    response.status = status.toInt();
    response.headers = rawReply->rawHeaderPairs();
    response.body = rawReply->readAll();
    co_return response;
}

} // namespace velmora
