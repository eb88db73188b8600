#pragma once

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace velmora {

// Where the image file dialogs open: the user's Pictures folder the first
// time (the home folder where there is none), then the folder of the file
// last picked in this run. Kept in memory only.
class PickerFolder : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(QUrl startFolder READ startFolder NOTIFY startFolderChanged)

public:
    explicit PickerFolder(QObject *parent = nullptr);

    static QUrl startFolder();
    static QUrl picturesFolder();
    // Remembers the folder of a picked file (a file: URL); anything else is
    // ignored.
    Q_INVOKABLE void remember(const QUrl &file);
    // Back to the first-time folder (for tests).
    static void forget();

Q_SIGNALS:
    void startFolderChanged();
};

} // namespace velmora
