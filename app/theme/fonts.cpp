#include "theme/fonts.h"

#include <QDebug>
#include <QDir>
#include <QFontDatabase>
#include <QStringList>

namespace velmora {

void registerApplicationFonts()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;

    const QDir dir(QStringLiteral(":/assets/fonts"));
    const QStringList files = dir.entryList({ QStringLiteral("*.ttf"), QStringLiteral("*.otf") }, QDir::Files);
    if (files.isEmpty())
        qDebug().noquote() << "[Theme] no bundled fonts found under :/assets/fonts";
    for (const QString &file : files) {
        if (QFontDatabase::addApplicationFont(dir.filePath(file)) < 0)
            qDebug().noquote() << "[Theme] could not load font" << file;
    }
}

} // namespace velmora
