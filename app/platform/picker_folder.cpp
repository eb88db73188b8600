/*
 * Keeps the folder of the last picked file in a variable shared by the whole process and offers it
 * as the next start folder. While that is empty, startFolder() falls back to picturesFolder().
 */
#include "platform/picker_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace velmora {

namespace {
QUrl &lastFolder()
{
    static QUrl folder;
    return folder;
}
} // namespace

PickerFolder::PickerFolder(QObject *parent)
    : QObject(parent)
{ }

QUrl PickerFolder::picturesFolder()
{
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // The system can name a Pictures folder that does not exist, so it is checked first.
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir())
        return QUrl::fromLocalFile(pictures);
    return QUrl::fromLocalFile(QDir::homePath());
}

QUrl PickerFolder::startFolder()
{
    const QUrl &last = lastFolder();
    return last.isEmpty() ? picturesFolder() : last;
}

void PickerFolder::remember(const QUrl &file)
{
    if (!file.isLocalFile())
        return;
    const QString folder = QFileInfo(file.toLocalFile()).absolutePath();
    if (!QFileInfo(folder).isDir())
        return;
    const QUrl url = QUrl::fromLocalFile(folder);
    if (url == lastFolder())
        return;
    lastFolder() = url;
    Q_EMIT startFolderChanged();
}

void PickerFolder::forget()
{
    lastFolder().clear();
}

} // namespace velmora
