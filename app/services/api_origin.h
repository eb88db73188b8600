#pragma once

#include "services/api_result.h"

#include <QUrl>

namespace velmora {

// The service's origin as configured (build setting, or the VELMORA_API_ORIGIN
// environment variable at run time). Tokens must never travel in clear text,
// so plain http is accepted only for a loopback host.
class ApiOrigin
{
public:
    static inline const QString pathPrefix = QStringLiteral("/api/v1");

    // The API base (origin + "/api/v1") of an origin text, or why it is refused.
    static ApiResult<QUrl> apiBase(const QString &origin);

    // The origin the client should use: the environment's when set, else the build's.
    static QString configured();
};

} // namespace velmora
