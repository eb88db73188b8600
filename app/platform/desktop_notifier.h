#pragma once

#include <QObject>
#include <QString>

namespace velmora {

// Notices outside the window: the desktop's own notifications, shown while
// the user looks elsewhere. Each platform has its own (the freedesktop
// notification service over D-Bus on Linux, the user notification centre on
// macOS); without one, show() does nothing but say so once on the console.
class DesktopNotifier : public QObject
{
    Q_OBJECT
public:
    struct Notice {
        QString title;
        QString body;
        // The one action offered with the notice (a click on the notice
        // itself where the desktop shows no buttons).
        QString actionLabel;
    };

    using QObject::QObject;

    // The notifier of the platform the client runs on.
    static DesktopNotifier *createForPlatform(QObject *parent = nullptr);

    virtual void show(const Notice &notice) = 0;

Q_SIGNALS:
    // The user chose the action of one of our notices.
    void activated();
};

} // namespace velmora
