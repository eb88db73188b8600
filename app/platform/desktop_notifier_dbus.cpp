/*
 * Sends each notice as an asynchronous Notify call and listens for two signals of the service. The
 * id in the reply goes into m_shown, which decides whether a later ActionInvoked is ours, and
 * NotificationClosed takes it out again. A missing bus or a failed call ends in a single log line,
 * guarded by m_told.
 */
#include "platform/desktop_notifier_dbus.h"

#include "utils/logging.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDebug>
#include <QGuiApplication>
#include <QVariantMap>

namespace velmora {

DBusDesktopNotifier::DBusDesktopNotifier(const QDBusConnection &connection, QObject *parent)
    : DesktopNotifier(parent)
    , m_connection(connection)
{
    if (!m_connection.isConnected())
        return;
    // QtDBus takes slots by the text of their signature, so the types named here must match the
    // slot declarations; a mismatch shows only at run time.
    m_connection.connect(
        service, path, interface, QStringLiteral("ActionInvoked"), this, SLOT(onActionInvoked(uint, QString)));
    m_connection.connect(
        service, path, interface, QStringLiteral("NotificationClosed"), this, SLOT(onNotificationClosed(uint, uint)));
}

void DBusDesktopNotifier::show(const Notice &notice)
{
    if (!m_connection.isConnected()) {
        tellUnavailable(QStringLiteral("no session bus"));
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
    const QString appName = QGuiApplication::applicationDisplayName().isEmpty()
        ? QStringLiteral("Velmora")
        : QGuiApplication::applicationDisplayName();
    // The urgency has to travel as a D-Bus byte, hence the uchar.
    const QVariantMap hints{
        { QStringLiteral("desktop-entry"), desktopEntry },
        { QStringLiteral("urgency"), QVariant::fromValue(uchar(1)) }, // normal
    };
    // Order and types follow Notify's signature: uint(0) replaces no earlier notice, actions come
    // as pairs of key and label, and -1 leaves the time-out to the desktop.
    call << appName << uint(0) << iconName << notice.title << notice.body
         << QStringList{ actionKey, notice.actionLabel } << hints << int(-1);
    auto *pending = new QDBusPendingCallWatcher(m_connection.asyncCall(call), this);
    // With this object as context, the callback cannot run once the notifier is gone.
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *finished) {
        finished->deleteLater();
        const QDBusPendingReply<uint> reply = *finished;
        if (reply.isError()) {
            tellUnavailable(reply.error().name());
            return;
        }
        m_shown.insert(reply.value());
    });
}

void DBusDesktopNotifier::onActionInvoked(uint id, const QString &key)
{
    if (m_shown.contains(id) && key == actionKey)
        Q_EMIT activated();
}

void DBusDesktopNotifier::onNotificationClosed(uint id, uint)
{
    m_shown.remove(id);
}

void DBusDesktopNotifier::tellUnavailable(const QString &why)
{
    if (m_told)
        return;
    m_told = true;
    qCInfo(lcNotifications).noquote() << QStringLiteral("No desktop notification service (%1): notices show in the "
                                                        "window only")
                                             .arg(why);
}

} // namespace velmora
