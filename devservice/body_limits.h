#pragma once

#include <QByteArray>
#include <QString>

namespace velmora::service {

struct ServiceConfig;

// The largest request body accepted for a path. The connection guard uses it
// to refuse an oversized request before buffering it, the service to check the
// body it was handed.
class BodyLimits
{
public:
    static constexpr qint64 kMaxHeadBytes = 64 * 1024; // request line and headers

    explicit BodyLimits(const ServiceConfig &config);

    qint64 forPath(const QString &path) const;

private:
    qint64 m_json;
    qint64 m_streamToken;
    qint64 m_proofUpload;
};

} // namespace velmora::service
