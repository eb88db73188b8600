#include "theme/fonts.h"

#include "utils/logging.h"

#include <QDebug>
#include <QDir>
#include <QFontDatabase>
#include <QResource>
#include <QStringList>

namespace velmora {

namespace {

// A font stored uncompressed in the program (rcc leaves them so) is read where
// it is, instead of being copied into memory (about 3 MB for all of them).
int addFont(const QString &path)
{
    const QResource resource(path);
    if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression) {
        return QFontDatabase::addApplicationFontFromData(
            QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()), resource.size()));
    }
    return QFontDatabase::addApplicationFont(path);
}

} // namespace

void registerApplicationFonts()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;

    const QDir dir(QStringLiteral(":/assets/fonts"));
    const QStringList files = dir.entryList({ QStringLiteral("*.ttf"), QStringLiteral("*.otf") }, QDir::Files);
    if (files.isEmpty())
        qCDebug(lcTheme).noquote() << "no bundled fonts found under :/assets/fonts";
    for (const QString &file : files) {
        if (addFont(dir.filePath(file)) < 0)
            qCDebug(lcTheme).noquote() << "could not load font" << file;
    }
}

} // namespace velmora
