#pragma once

#include <QObject>
#include <QPointer>
#include <QWindow>

namespace velmora {

enum class LifecycleState {
    Resumed, // back in the foreground after a pause
    Inactive, // visible but without focus
    Hidden, // the window is minimised or hidden
    Paused, // the system suspended the application
};

// Tells the session when the application goes to the background and comes back.
// On the desktop "background" means the window is minimised or hidden (or the
// system suspends the application); losing focus is only Inactive. Resumed is
// reported only after a Hidden or Paused, so start-up and focus changes do not
// count as coming back.
class Lifecycle : public QObject
{
    Q_OBJECT
public:
    explicit Lifecycle(QObject *parent = nullptr);

    // Follows the main window's visibility as well as the application state.
    void watchWindow(QWindow *window);

Q_SIGNALS:
    void stateChanged(velmora::LifecycleState state);

private:
    void update();

    QPointer<QWindow> m_window;
    bool m_inBackground = false;
};

} // namespace velmora
