/*
 * Turns Qt's asynchronous network calls into plain function calls for tests. Each verb builds its
 * request with the current token and the caller's headers, hands it to the shared manager and
 * passes the reply to one wait routine, which copies status, error, body and headers into a value.
 * Signing up also stores the new access token, so calls made after it are authenticated as that
 * account.
 */
#include "testkit/service_client.h"

#include <QEventLoop>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QTimer>

namespace velmora::service::testkit {

QJsonObject HttpReply::object() const
{
    // Invalid JSON and a JSON array both give an empty object here; isJsonObject() tells them
    // apart from a real "{}".
    return QJsonDocument::fromJson(body).object();
}

QJsonArray HttpReply::array() const
{
    return QJsonDocument::fromJson(body).array();
}

bool HttpReply::isJsonObject() const
{
    return QJsonDocument::fromJson(body).isObject();
}

QByteArray HttpReply::header(const QByteArray &name) const
{
    for (const auto &h : headers) {
        // Header names match in any letter case, and the first match wins. An absent header reads
        // the same as an empty one.
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

ServiceClient::ServiceClient(QUrl origin)
    : m_origin(std::move(origin))
{ }

QUrl ServiceClient::url(const QString &path) const
{
    return QUrl(m_origin.toString() + QStringLiteral("/api/v1") + path);
}

QNetworkRequest ServiceClient::request(const QString &path, const Headers &headers) const
{
    QNetworkRequest r(url(path));
    if (!m_token.isEmpty())
        r.setRawHeader("Authorization", "Bearer " + m_token.toLatin1());
    // These come after the token, so an Authorization header from the caller replaces the stored
    // one for that call.
    for (const auto &h : headers)
        r.setRawHeader(h.first, h.second);
    return r;
}

HttpReply ServiceClient::wait(QNetworkReply *reply)
{
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Aborting also emits finished, so a timeout leaves the loop by the same path as an answer and
    // shows up in the error field.
    QObject::connect(&timeout, &QTimer::timeout, reply, &QNetworkReply::abort);
    timeout.start(60000);
    // A reply that is already finished will not signal again, and entering the loop would then
    // never return.
    if (!reply->isFinished())
        loop.exec();
    HttpReply result;
    // Without an HTTP answer the attribute is an invalid variant, which converts to 0.
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.error = reply->error();
    result.body = reply->readAll();
    for (const auto &pair : reply->rawHeaderPairs())
        result.headers.append(pair);
    reply->deleteLater();
    return result;
}

HttpReply ServiceClient::get(const QString &path, const Headers &headers)
{
    return wait(m_manager.get(request(path, headers)));
}

HttpReply ServiceClient::post(const QString &path, const QJsonObject &body, const Headers &headers)
{
    QNetworkRequest r = request(path, headers);
    r.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    return wait(m_manager.post(r, QJsonDocument(body).toJson(QJsonDocument::Compact)));
}

HttpReply ServiceClient::del(const QString &path, const Headers &headers)
{
    return wait(m_manager.deleteResource(request(path, headers)));
}

HttpReply ServiceClient::send(
    const QByteArray &method, const QString &path, const QByteArray &body, const Headers &headers)
{
    return wait(m_manager.sendCustomRequest(request(path, headers), method, body));
}

HttpReply ServiceClient::postMultipart(const QString &path, QHttpMultiPart *multipart, const Headers &headers)
{
    QNetworkReply *reply = m_manager.post(request(path, headers), multipart);
    // The body has to live until the upload is over; as a child of the reply it is deleted
    // together with it.
    multipart->setParent(reply);
    return wait(reply);
}

ServiceClient::Account ServiceClient::signUp(const QString &email, const QString &username, const QString &password)
{
    const HttpReply reply = post(QStringLiteral("/auth/register/"),
        QJsonObject{ { QStringLiteral("email"), email }, { QStringLiteral("username"), username },
            { QStringLiteral("password"), password }, { QStringLiteral("password2"), password } });
    Account account;
    account.email = email;
    account.password = password;
    const QJsonObject o = reply.object();
    account.access = o.value(QStringLiteral("access")).toString();
    account.refresh = o.value(QStringLiteral("refresh")).toString();
    account.id = o.value(QStringLiteral("user")).toObject().value(QStringLiteral("id")).toInteger();
    // A failed registration has no access token in its reply, so this also clears the token stored
    // before.
    m_token = account.access;
    return account;
}

} // namespace velmora::service::testkit
