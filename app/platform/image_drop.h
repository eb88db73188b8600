#pragma once

#include "services/api_result.h"

#include <QList>
#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace velmora {

// What an image dropped on the client carries: one file of this computer,
// which then goes through the same checks as a picked one (ImageFile::read).
// Used by ImageDropArea and whoever handles its drops.
class ImageDrop : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static inline const QString oneAtATimeMessage = QStringLiteral("Drop one image at a time.");
    static inline const QString notAFileMessage = QStringLiteral("Only a file from this computer can be dropped here.");

    explicit ImageDrop(QObject *parent = nullptr);

    // Whether a drag carries anything a drop could take: a local file.
    Q_INVOKABLE static bool acceptable(const QList<QUrl> &urls);
    // The one local file of a drop, or why it cannot be taken.
    static ApiResult<QUrl> fileFrom(const QList<QUrl> &urls);
};

} // namespace velmora
