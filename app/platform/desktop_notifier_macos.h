#pragma once

#include "platform/desktop_notifier.h"

namespace velmora {

// Desktop notifications through macOS's user notification centre
// (UserNotifications). Built only on Apple (desktop_notifier_macos.mm). The
// system asks the user once whether Velmora may show notices; until they
// agree, or when they refuse, nothing shows and one console line says so. A
// click on a notice, or its action, emits activated().
class MacDesktopNotifier : public DesktopNotifier
{
    Q_OBJECT
public:
    // The notification centre works only for a program inside an
    // application bundle (build/host/Velmora.app).
    static bool available();

    explicit MacDesktopNotifier(QObject *parent = nullptr);
    ~MacDesktopNotifier() override;

    void show(const Notice &notice) override;

    // From the notification centre's delegate.
    void tellRefused();

private:
    void *m_delegate = nullptr; // VelmoraNotificationDelegate, retained
    bool m_told = false;
};

} // namespace velmora
