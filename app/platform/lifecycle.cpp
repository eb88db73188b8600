/*
 * Turns application state and window visibility into one signal. Both sources lead to update(),
 * which reads the current values afresh, and m_inBackground makes a stay in the background count
 * once, however many changes arrive during it.
 */
#include "platform/lifecycle.h"

#include <QGuiApplication>

namespace velmora {

Lifecycle::Lifecycle(QObject *parent)
    : QObject(parent)
{
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &Lifecycle::update);
}

void Lifecycle::watchWindow(QWindow *window)
{
    m_window = window;
    connect(window, &QWindow::visibilityChanged, this, &Lifecycle::update);
}

void Lifecycle::update()
{
    const Qt::ApplicationState appState = QGuiApplication::applicationState();
    // The QPointer turns null when the window is destroyed; the application state then decides
    // alone.
    const bool windowHidden
        = m_window && (m_window->visibility() == QWindow::Minimized || m_window->visibility() == QWindow::Hidden);

    if (appState == Qt::ApplicationSuspended || appState == Qt::ApplicationHidden || windowHidden) {
        if (m_inBackground)
            return;
        m_inBackground = true;
        Q_EMIT stateChanged(appState == Qt::ApplicationSuspended ? LifecycleState::Paused : LifecycleState::Hidden);
        return;
    }
    // Coming back sends Resumed alone, even if the application is still without focus at that
    // moment.
    if (m_inBackground) {
        m_inBackground = false;
        Q_EMIT stateChanged(LifecycleState::Resumed);
        return;
    }
    if (appState == Qt::ApplicationInactive)
        Q_EMIT stateChanged(LifecycleState::Inactive);
}

} // namespace velmora
