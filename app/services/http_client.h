#pragma once

#include "services/http_response.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

class QHttpMultiPart;
class QNetworkAccessManager;

namespace velmora {

// Sends one HTTP request and waits for its answer. Every HTTP status is an
// answer; only the transport, a time-out, a cancelled request or a reply too
// large to read are failures.
//
// Every request gives up when nothing moves for the transfer time-out (no
// byte sent or received), and a reply body is read up to maxReplySize():
// past it the call fails as an unreadable reply and reading stops.
//
// Redirects are followed only within the origin of the request: requests
// carry the bearer token, which must never reach another host or port. A
// redirect elsewhere is not followed; the call fails.
class HttpClient
{
public:
    static constexpr std::chrono::milliseconds DefaultTransferTimeout{ 30000 };
    // The service's replies are JSON documents of a few KiB (a page of
    // history, a list of keys). 16 MiB is far beyond any of them, yet bounds
    // what a broken or hostile server can make the client hold: the body and
    // the JSON document built from it.
    static constexpr qint64 DefaultMaxReplySize = 16 * 1024 * 1024;

    struct Options {
        // Give up after this long. With headOnly, the limit covers only the time
        // until the status and headers have arrived; the body is then read in full.
        std::optional<std::chrono::milliseconds> timeout;
        bool headOnly = false;
        // This request's own transfer time-out instead of the client's (a
        // channel that waits longer for its answer than the client would).
        std::optional<std::chrono::milliseconds> transferTimeout{};
    };

    explicit HttpClient(QNetworkAccessManager *manager);

    void setTransferTimeout(std::chrono::milliseconds timeout) { m_transferTimeout = timeout; }
    std::chrono::milliseconds transferTimeout() const { return m_transferTimeout; }
    void setMaxReplySize(qint64 bytes) { m_maxReplySize = bytes; }
    qint64 maxReplySize() const { return m_maxReplySize; }
    // Shown every answer (whatever its status) before the caller gets it.
    void setAnswerObserver(std::function<void(const HttpResponse &)> observer) { m_observer = std::move(observer); }

    QCoro::Task<ApiResult<HttpResponse>> send(
        QByteArray method, QUrl url, HeaderList headers, std::optional<QByteArray> body, Options options);
    // The multipart form is consumed (re-parented to the reply).
    QCoro::Task<ApiResult<HttpResponse>> sendMultipart(
        QUrl url, HeaderList headers, QHttpMultiPart *form, Options options);

    // How a transport error of Qt's network stack is reported.
    static ApiError::Kind classify(QNetworkReply::NetworkError error);

private:
    QNetworkRequest makeRequest(const QUrl &url, const HeaderList &headers, const Options &options) const;
    QCoro::Task<ApiResult<HttpResponse>> finish(QNetworkReply *reply, Options options);

    QNetworkAccessManager *m_manager;
    std::chrono::milliseconds m_transferTimeout = DefaultTransferTimeout;
    qint64 m_maxReplySize = DefaultMaxReplySize;
    std::function<void(const HttpResponse &)> m_observer;
};

} // namespace velmora
