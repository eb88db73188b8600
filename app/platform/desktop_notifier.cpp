/*
 * Picks the notifier for the platform at compile time, with one run-time check on macOS, and falls
 * back to one that only logs. Callers get a working object in each case and need no null check.
 */
#include "platform/desktop_notifier.h"

#include "utils/logging.h"

#include <QDebug>

#if defined(Q_OS_MACOS)
#include "platform/desktop_notifier_macos.h"
#elif defined(Q_OS_UNIX)
#include "platform/desktop_notifier_dbus.h"
#endif

namespace velmora {

namespace {

// Where the desktop has no notifications the client knows how to reach.
class ConsoleOnlyNotifier : public DesktopNotifier
{
public:
    using DesktopNotifier::DesktopNotifier;

    void show(const Notice &) override
    {
        if (m_told)
            return;
        m_told = true;
        qCInfo(lcNotifications).noquote() << "No desktop notifications on this system: notices show in the window only";
    }

private:
    bool m_told = false;
};

} // namespace

DesktopNotifier *DesktopNotifier::createForPlatform(QObject *parent)
{
#if defined(Q_OS_MACOS)
    // macOS is tested before Q_OS_UNIX, which Qt defines there too.
    if (MacDesktopNotifier::available())
        return new MacDesktopNotifier(parent);
#elif defined(Q_OS_UNIX)
    // Made even without a session bus: show() finds that out and logs it.
    return new DBusDesktopNotifier(QDBusConnection::sessionBus(), parent);
#endif
    return new ConsoleOnlyNotifier(parent);
}

} // namespace velmora
