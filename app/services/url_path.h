#pragma once

#include <QString>

namespace velmora {

// A value from the service or the user placed in a URL path as exactly one
// segment: everything but unreserved characters is percent-encoded, so
// "a/b?c" stays one segment ("a%2Fb%3Fc") and cannot change the path.
QString pathSegment(const QString &value);

// "." and ".." stay dot segments whatever their encoding (URLs decode %2E),
// so they, like the empty text, cannot name a thing in a path: callers check
// an id with this before they build a path from it.
bool isPathSegment(const QString &value);

} // namespace velmora
