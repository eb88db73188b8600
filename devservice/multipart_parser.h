#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace velmora::service {

// One part of a multipart/form-data body.
struct MultipartPart {
    QString name;
    bool isFile = false; // the part carried a filename parameter
    QString fileName; // as sent; never used as a path
    QByteArray contentType; // as sent, may be empty
    QByteArray data;
};

// A strict reader of multipart/form-data bodies with hard limits on the number
// of parts and the size of each part's headers. Anything malformed is refused
// with a reason; nothing in the input can make it read out of bounds.
class MultipartParser
{
public:
    static constexpr int kMaxParts = 16;
    static constexpr int kMaxPartHeaderBytes = 8 * 1024;

    // The boundary parameter of a Content-Type header value, or empty when the
    // type is not multipart/form-data or has no valid boundary.
    static QByteArray boundaryOf(const QByteArray &contentType);

    static std::optional<QList<MultipartPart>> parse(
        const QByteArray &body, const QByteArray &boundary, QString *error);
};

} // namespace velmora::service
