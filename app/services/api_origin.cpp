/*
 * Turns the configured origin text into the base URL for API calls, or into an error telling why
 * it was refused. apiBase() tests in order: an http(s) URL with a host, nothing beyond host and
 * port, then https unless the host is loopback.
 */
#include "services/api_origin.h"

#include "app_config.h"

#include <QHostAddress>

namespace velmora {

namespace {

bool isLoopbackHost(const QString &host)
{
    // The name needs its own test, since QHostAddress parses only numeric addresses and does no
    // lookup.
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

ApiResult<QUrl> ApiOrigin::apiBase(const QString &origin)
{
    const QUrl url(origin.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"https" && scheme != u"http"))
        return ApiError::other(QStringLiteral("The API origin \"%1\" is not an http(s) origin.").arg(origin));
    if (!url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment() || (url.path() != u"" && url.path() != u"/"))
        return ApiError::other(
            QStringLiteral("The API origin \"%1\" must be scheme://host[:port] with nothing after it.").arg(origin));
    if (scheme == u"http" && !isLoopbackHost(url.host()))
        return ApiError::other(QStringLiteral("The API origin \"%1\" uses plain http on a host that is not this "
                                              "computer; login tokens would travel unencrypted. Use https.")
                                   .arg(origin));
    // A lone trailing slash is dropped before the prefix is set, and a port stays: both host:8443
    // and host:8443/ end in host:8443/api/v1.
    QUrl base = url.adjusted(QUrl::RemovePath);
    base.setPath(pathPrefix);
    return base;
}

QString ApiOrigin::configured()
{
    const QString fromEnvironment = qEnvironmentVariable("VELMORA_API_ORIGIN");
    return fromEnvironment.isEmpty() ? QString::fromUtf8(config::apiOrigin) : fromEnvironment;
}

} // namespace velmora
