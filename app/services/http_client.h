#pragma once

#include "services/http_response.h"

#include <QNetworkReply>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

class QHttpMultiPart;
class QNetworkAccessManager;

namespace velmora {

// Sends one HTTP request and waits for its answer. Every HTTP status is an
// answer; only the transport, a time-out or a cancelled request are failures.
class HttpClient
{
public:
    struct Options {
        // Give up after this long. With headOnly, the limit covers only the time
        // until the status and headers have arrived; the body is then read in full.
        std::optional<std::chrono::milliseconds> timeout;
        bool headOnly = false;
    };

    explicit HttpClient(QNetworkAccessManager *manager);

    QCoro::Task<ApiResult<HttpResponse>> send(
        QByteArray method, QUrl url, HeaderList headers, std::optional<QByteArray> body, Options options);
    // The multipart form is consumed (re-parented to the reply).
    QCoro::Task<ApiResult<HttpResponse>> sendMultipart(
        QUrl url, HeaderList headers, QHttpMultiPart *form, Options options);

    // How a transport error of Qt's network stack is reported.
    static ApiError::Kind classify(QNetworkReply::NetworkError error);

private:
    QCoro::Task<ApiResult<HttpResponse>> finish(QNetworkReply *reply, Options options);

    QNetworkAccessManager *m_manager;
};

} // namespace velmora
