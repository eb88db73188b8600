/*
 * Matches a version text against a pattern, and parses a download address to check its scheme and
 * host.
 */
#include "release_rules.h"

#include <QRegularExpression>
#include <QUrl>

namespace velmora::service {

bool ReleaseRules::isVersion(const QString &version)
{
    static const QRegularExpression pattern(QStringLiteral("^\\d{1,6}(\\.\\d{1,6}){0,3}$"));
    return pattern.match(version).hasMatch();
}

bool ReleaseRules::isDownloadUrl(const QString &url)
{
    // StrictMode rejects malformed addresses that the default mode would try to repair.
    const QUrl parsed(url, QUrl::StrictMode);
    return parsed.isValid() && parsed.scheme() == QLatin1String("https") && !parsed.host().isEmpty();
}

} // namespace velmora::service
