#include "body_limits.h"

#include "service_config.h"

namespace velmora::service {

BodyLimits::BodyLimits(const ServiceConfig &config)
    : m_json(config.maxJsonBodyBytes)
    // The face image travels as Base64 (4 bytes for every 3) inside JSON.
    , m_streamToken(config.maxFaceImageBytes / 3 * 4 + 8 + config.maxJsonBodyBytes)
    // The image plus the text fields and the multipart framing.
    , m_proofUpload(config.maxProofImageBytes + config.maxJsonBodyBytes)
{ }

qint64 BodyLimits::forPath(const QString &path) const
{
    if (path == QLatin1String("/api/v1/stream/token/"))
        return m_streamToken;
    if (path.startsWith(QLatin1String("/api/v1/auth/payments/")) && path.endsWith(QLatin1String("/proof/")))
        return m_proofUpload;
    return m_json;
}

} // namespace velmora::service
