#pragma once

#include <QString>

namespace velmora::service {

// What a published desktop release must look like. The client opens the
// download address in the user's browser, so it is a web address the browser
// fetches over TLS: https with a host, nothing else.
struct ReleaseRules {
    // "1.2.3": one to four dot-separated numbers of at most six digits.
    static bool isVersion(const QString &version);
    static bool isDownloadUrl(const QString &url);
};

} // namespace velmora::service
