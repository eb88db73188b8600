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
// How much of a reply Qt may hold before the client takes it: the body is
// taken as it arrives, so the network stack never piles up more than this.
constexpr qint64 ReplyReadBufferSize = 256 * 1024;

// The body as it is taken from the reply, up to the size limit.
struct ReplyBody {
    QByteArray bytes;
    bool tooLarge = false;
};

ApiError tooLargeError(qint64 maxSize, const QUrl &url)
{
    constexpr qint64 mebibyte = 1024 * 1024;
    const QString size = maxSize % mebibyte == 0 ? QStringLiteral("%1 MiB").arg(maxSize / mebibyte)
                                                 : QStringLiteral("%1 bytes").arg(maxSize);
    return ApiError::decode(QStringLiteral("FormatException: response from %1 larger than %2").arg(url.host(), size));
}

} // namespace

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
    case QNetworkReply::InsecureRedirectError:
        return ApiError::Kind::Other;
    default:
        // Refused, closed, host not found, temporary failure, proxy errors and
        // any other error of the transport: the connection failed.
        return ApiError::Kind::Network;
    }
}

QNetworkRequest HttpClient::makeRequest(const QUrl &url, const HeaderList &headers, const Options &options) const
{
    QNetworkRequest request(url);
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    // Qt would follow a redirect to any https address with every header,
    // the bearer token among them.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    // Restarts with every piece of the body sent or received: only a
    // transfer that stands still for this long is given up. (Bytes of the
    // reply's head do not restart it: a head must arrive within the time.)
    request.setTransferTimeout(int(options.transferTimeout.value_or(m_transferTimeout).count()));
    return request;
}

QCoro::Task<ApiResult<HttpResponse>> HttpClient::send(
    QByteArray method, QUrl url, HeaderList headers, std::optional<QByteArray> body, Options options)
{
    const QNetworkRequest request = makeRequest(url, headers, options);
    QNetworkReply *reply
        = body ? m_manager->sendCustomRequest(request, method, *body) : m_manager->sendCustomRequest(request, method);
    co_return co_await finish(reply, options);
}

QCoro::Task<ApiResult<HttpResponse>> HttpClient::sendMultipart(
    QUrl url, HeaderList headers, QHttpMultiPart *form, Options options)
{
    const QNetworkRequest request = makeRequest(url, headers, options);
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

    // The body is taken as it arrives and counted; past the limit (announced
    // or reached) the reply is aborted, so a huge or endless reply costs no
    // more memory than the limit.
    const qint64 maxSize = m_maxReplySize;
    const auto body = std::make_shared<ReplyBody>();
    const auto refuse = [rawReply, body] {
        body->tooLarge = true;
        body->bytes = QByteArray();
        rawReply->abort();
    };
    rawReply->setReadBufferSize(ReplyReadBufferSize);
    QObject::connect(rawReply, &QNetworkReply::metaDataChanged, rawReply, [rawReply, maxSize, body, refuse] {
        const QVariant length = rawReply->header(QNetworkRequest::ContentLengthHeader);
        if (!body->tooLarge && length.isValid() && length.toLongLong() > maxSize)
            refuse();
    });
    QObject::connect(rawReply, &QNetworkReply::readyRead, rawReply, [rawReply, maxSize, body, refuse] {
        if (body->tooLarge)
            return;
        if (body->bytes.size() + rawReply->bytesAvailable() > maxSize)
            return refuse();
        body->bytes += rawReply->readAll();
    });

    co_await rawReply;

    if (body->tooLarge)
        co_return tooLargeError(maxSize, rawReply->url());

    const QNetworkReply::NetworkError error = rawReply->error();
    // The call's own limit, or Qt's transfer time-out: Qt reports the latter
    // as a cancellation, and nothing else cancels a request of ours.
    const bool ownLimit = rawReply->property(timedOutProperty).toBool();
    if (ownLimit || error == QNetworkReply::OperationCanceledError) {
        const auto transferLimit = options.transferTimeout.value_or(m_transferTimeout);
        const auto seconds = std::chrono::duration<double>(ownLimit ? *options.timeout : transferLimit).count();
        co_return ApiError::timeout(
            QStringLiteral("TimeoutException after %1 s: no answer from %2").arg(seconds).arg(rawReply->url().host()));
    }
    const QVariant status = rawReply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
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
            if (error == QNetworkReply::InsecureRedirectError)
                co_return ApiError::other(
                    QStringLiteral("The service at %1 redirected the request to another address; it was not followed.")
                        .arg(rawReply->url().host()));
            co_return ApiError::other(description);
        default:
            co_return ApiError::network(QStringLiteral("SocketException: ") + description);
        }
    }

    HttpResponse response;
    response.status = status.toInt();
    response.headers = rawReply->rawHeaderPairs();
    if (body->bytes.size() + rawReply->bytesAvailable() > maxSize)
        co_return tooLargeError(maxSize, rawReply->url());
    response.body = std::move(body->bytes);
    response.body += rawReply->readAll();
    if (m_observer)
        m_observer(response);
    co_return response;
}

} // namespace velmora
