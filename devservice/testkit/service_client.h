#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPair>
#include <QUrl>

class QHttpMultiPart;

namespace velmora::service::testkit {

// One answer as a test sees it.
struct HttpReply {
    int status = 0; // 0: no HTTP answer (see error)
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;

    QJsonObject object() const; // the body as a JSON object ({} when it is not one)
    QJsonArray array() const;
    bool isJsonObject() const;
    QByteArray header(const QByteArray &name) const;
};

// A blocking HTTP client for tests: each call spins the event loop until the
// answer has arrived (or 60 s). Paths are relative to the origin's /api/v1.
class ServiceClient
{
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    explicit ServiceClient(QUrl origin);

    // The bearer token sent with every call; empty for none.
    void setToken(const QString &token) { m_token = token; }
    QString token() const { return m_token; }

    HttpReply get(const QString &path, const Headers &headers = {});
    HttpReply post(const QString &path, const QJsonObject &body, const Headers &headers = {});
    HttpReply del(const QString &path, const Headers &headers = {});
    // Any method with a raw body (content type in headers when wanted).
    HttpReply send(const QByteArray &method, const QString &path, const QByteArray &body, const Headers &headers = {});
    // Takes ownership of the multipart body.
    HttpReply postMultipart(const QString &path, QHttpMultiPart *multipart, const Headers &headers = {});

    // Registers an account and keeps its access token for later calls.
    struct Account {
        QString email;
        QString password;
        QString access;
        QString refresh;
        qint64 id = 0;
    };
    Account signUp(
        const QString &email, const QString &username, const QString &password = QStringLiteral("correct-horse"));

    QUrl url(const QString &path) const;

private:
    HttpReply wait(QNetworkReply *reply);
    QNetworkRequest request(const QString &path, const Headers &headers) const;

    QUrl m_origin;
    QString m_token;
    QNetworkAccessManager m_manager;
};

} // namespace velmora::service::testkit
