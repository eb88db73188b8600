/*
 * Percent-encodes text for use in URL paths and rejects values that no encoding makes usable.
 */
#include "services/url_path.h"

#include <QUrl>

namespace velmora {

QString pathSegment(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

bool isPathSegment(const QString &value)
{
    return !value.isEmpty() && value != u"." && value != u"..";
}

} // namespace velmora
