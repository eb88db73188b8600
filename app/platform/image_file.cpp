/*
 * Loads an image file into memory and tells its type from its first bytes. read() checks
 * existence, size, readability, emptiness and signature in that order, and the first failure
 * becomes the error text. The extension and MIME type come from the detected type, so a misleading
 * file name does not affect them.
 */
#include "platform/image_file.h"

#include <QFile>
#include <QFileInfo>

namespace velmora {

namespace {

// "12.4", "10", "1536": the size for a message, in MB of 1024 × 1024 bytes.
QString megabytes(qint64 bytes)
{
    const double mb = double(bytes) / (1024 * 1024);
    // 1572864 bytes give "1.5"; 10485760 give "10.0", which is cut to "10". From 100 MB up there
    // are no decimals.
    QString text = QString::number(mb, 'f', mb >= 100 ? 0 : 1);
    if (text.endsWith(QStringLiteral(".0")))
        text.chop(2);
    return text;
}

} // namespace

QString ImageFile::extension() const
{
    switch (type) {
    case Type::Jpeg:
        return QStringLiteral("jpg");
    case Type::Png:
        return QStringLiteral("png");
    case Type::Webp:
        return QStringLiteral("webp");
    }
    return {};
}

QString ImageFile::mimeType() const
{
    // JPEG is the exception because its extension is jpg but its MIME subtype is jpeg.
    return type == Type::Jpeg ? QStringLiteral("image/jpeg") : QStringLiteral("image/") + extension();
}

std::optional<ImageFile::Type> ImageFile::sniff(const QByteArray &head)
{
    if (head.startsWith("\xFF\xD8\xFF"))
        return Type::Jpeg;
    if (head.startsWith("\x89PNG\r\n\x1A\n"))
        return Type::Png;
    // RIFF is a container for other formats too, such as WAV, so bytes 8 to 11 must say WEBP.
    if (head.size() >= 12 && head.startsWith("RIFF") && head.mid(8, 4) == "WEBP")
        return Type::Webp;
    return std::nullopt;
}

ApiResult<ImageFile> ImageFile::read(const QUrl &url, qint64 maxBytes)
{
    // A plain path held in a QUrl has no file scheme, so its text is passed on as the path.
    return read(url.isLocalFile() ? url.toLocalFile() : url.toString(), maxBytes);
}

ApiResult<ImageFile> ImageFile::read(const QString &path, qint64 maxBytes)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists() || !info.isFile())
        return ApiError::other(QStringLiteral("The file could not be found."));
    // A file of exactly maxBytes is still accepted.
    if (info.size() > maxBytes) {
        return ApiError::other(QStringLiteral("The image is too large (%1 MB). Choose one of at most %2 MB.")
                                   .arg(megabytes(info.size()), megabytes(maxBytes)));
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return ApiError::other(QStringLiteral("The file could not be read: %1").arg(file.errorString()));
    // Read at most one byte past the limit: the file may have grown since.
    QByteArray bytes = file.read(maxBytes + 1);
    if (bytes.size() > maxBytes) {
        return ApiError::other(
            QStringLiteral("The image is too large. Choose one of at most %1 MB.").arg(megabytes(maxBytes)));
    }
    if (bytes.isEmpty())
        return ApiError::other(QStringLiteral("The file is empty."));
    // Sixteen bytes are enough: the longest test in sniff() looks at 12.
    const auto type = sniff(bytes.left(16));
    if (!type)
        return ApiError::other(QStringLiteral("This file is not a JPEG, PNG or WEBP image."));
    return ImageFile{ info.absoluteFilePath(), info.fileName(), *type, std::move(bytes) };
}

} // namespace velmora
