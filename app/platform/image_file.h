#pragma once

#include "services/api_result.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace velmora {

// An image the user picked from disk (a payment receipt, a face to stream):
// its bytes read whole, after the size was checked, and its type taken from
// the first bytes rather than from the file name.
struct ImageFile {
    enum class Type { Jpeg, Png, Webp };

    static constexpr qint64 defaultMaxBytes = 10 * 1024 * 1024;

    QString path;
    QString name; // the last component of the path
    Type type = Type::Jpeg;
    QByteArray bytes;

    // "jpg", "png" or "webp".
    QString extension() const;
    // "image/jpeg", "image/png" or "image/webp".
    QString mimeType() const;

    // Reads a local file. Refuses, with a message for the user, a file that
    // is missing, unreadable, empty, larger than maxBytes (told before any
    // byte is read) or not a JPEG, PNG or WEBP image.
    static ApiResult<ImageFile> read(const QString &path, qint64 maxBytes = defaultMaxBytes);
    // The same for what a file dialog returns (a file: URL or a plain path).
    static ApiResult<ImageFile> read(const QUrl &url, qint64 maxBytes = defaultMaxBytes);
    // The image type of a file that starts with these bytes, if any.
    static std::optional<Type> sniff(const QByteArray &head);
};

} // namespace velmora
