#pragma once

#include "platform/desktop_notifier.h"

#include <QDBusConnection>
#include <QSet>
#include <QString>

namespace velmora {

// Desktop notifications through the freedesktop notification service
// (org.freedesktop.Notifications on the session bus), as GNOME, KDE, dunst
// and others serve it. Each notice carries the application's name and icon
// and one action, "default" (which the desktop runs on a click on the
// notice); when the user takes it, activated() follows. Without the service
// (or without a session bus) nothing breaks: one console line says so.
class DBusDesktopNotifier : public DesktopNotifier
{
    Q_OBJECT
public:
    static inline const QString service = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString path = QStringLiteral("/org/freedesktop/Notifications");
    static inline const QString interface = QStringLiteral("org.freedesktop.Notifications");
    // The installed icon and desktop entry (host/linux): the desktop shows
    // the client's own name and icon beside the notice.
    static inline const QString iconName = QStringLiteral("velmora");
    static inline const QString desktopEntry = QStringLiteral("velmora");
    static inline const QString actionKey = QStringLiteral("default");

    explicit DBusDesktopNotifier(const QDBusConnection &connection, QObject *parent = nullptr);

    void show(const Notice &notice) override;
    // Whether a notice of ours with this id is on the desktop.
    bool isShown(uint id) const { return m_shown.contains(id); }

private Q_SLOTS:
    void onActionInvoked(uint id, const QString &actionKey);
    void onNotificationClosed(uint id, uint reason);

private:
    void tellUnavailable(const QString &why);

    QDBusConnection m_connection;
    // Our notices still on the desktop: actions of anyone else's are not ours.
    QSet<uint> m_shown;
    bool m_told = false;
};

} // namespace velmora
