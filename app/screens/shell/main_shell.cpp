/*
 * Supplies the frame around the signed-in pages from two sources: the session gives the names,
 * plan and balance, and the router gives the location, title and active menu entry. Those values
 * are worked out when read, while followLocation stores the screen and page name so that they can
 * outlast a move away from the shell. The update check runs one way, from watchFirstFrame through
 * a frame swap to startUpdateCheck. Signing out waits for the session before it navigates.
 */
#include "screens/shell/main_shell.h"

#include "services/auth_provider.h"
#include "services/update_service.h"
#include "utils/credit_display.h"

#include <QQuickWindow>

namespace velmora {

MainShellState::MainShellState(QObject *parent)
    : QObject(parent)
{ }

void MainShellState::setAuth(AuthProvider *auth)
{
    if (m_auth == auth)
        return;
    // Cuts every connection from the old session, whose later changes would otherwise still be
    // announced as userChanged.
    if (m_auth)
        disconnect(m_auth, nullptr, this, nullptr);
    m_auth = auth;
    if (auth)
        connect(auth, &AuthProvider::changed, this, &MainShellState::userChanged);
    Q_EMIT authChanged();
    Q_EMIT userChanged();
}

void MainShellState::setRouter(Router *router)
{
    if (m_router == router)
        return;
    if (m_router)
        disconnect(m_router, nullptr, this, nullptr);
    m_router = router;
    if (router)
        connect(router, &Router::locationChanged, this, &MainShellState::followLocation);
    Q_EMIT routerChanged();
    // The router may already be on a page, so its location is taken now and not at its next
    // change. With a null router the stored screen and page name stay, but locationChanged still
    // goes out because the location now reads as empty.
    followLocation();
}

void MainShellState::setUpdates(UpdateService *updates)
{
    if (m_updates == updates)
        return;
    m_updates = updates;
    Q_EMIT updatesChanged();
}

// ---- rules ----------------------------------------------------------------

const QList<MainShellState::NavItem> &MainShellState::navItems()
{
    static const QList<NavItem> items{
        { QStringLiteral("dashboard"), QStringLiteral("Dashboard"), QStringLiteral("/dashboard") },
        { QStringLiteral("videocam"), QStringLiteral("Playground"), QStringLiteral("/playground") },
        { QStringLiteral("account_balance_wallet"), QStringLiteral("Billing"), QStringLiteral("/billing") },
        { QStringLiteral("history"), QStringLiteral("Usage"), QStringLiteral("/usage") },
        { QStringLiteral("lock_reset"), QStringLiteral("Security"), QStringLiteral("/change-password") },
    };
    return items;
}

QString MainShellState::_titleFor(const QString &location)
{
    // No prefix here is the start of another, so the order does not matter yet. A longer route
    // under an existing one, such as "/billing/plans", would need its row placed before "/billing"
    // to get its own title.
    static const QList<std::pair<QString, QString>> titles{
        { QStringLiteral("/dashboard"), QStringLiteral("Dashboard") },
        { QStringLiteral("/playground"), QStringLiteral("Playground") },
        { QStringLiteral("/billing"), QStringLiteral("Billing") },
        { QStringLiteral("/usage"), QStringLiteral("Usage") },
        { QStringLiteral("/change-password"), QStringLiteral("Security") },
        { QStringLiteral("/keys"), QStringLiteral("API Keys") },
    };
    for (const auto &[prefix, title] : titles) {
        if (location.startsWith(prefix))
            return title;
    }
    return {};
}

bool MainShellState::isActiveEntry(const QString &location, const QString &route)
{
    // The added slash keeps "/usage-report" from marking the "/usage" entry, while "/usage/today"
    // does mark it.
    return location == route || location.startsWith(route + u'/');
}

QString MainShellState::initialLetter(const QString &username, const QString &email)
{
    const QString &source = !username.isEmpty() ? username : email;
    if (source.isEmpty())
        return QStringLiteral("U");
    // One code point: a character outside the basic plane is two UTF-16 units.
    const qsizetype length
        = source.size() > 1 && source.at(0).isHighSurrogate() && source.at(1).isLowSurrogate() ? 2 : 1;
    // The length is 2 only for a high surrogate followed by a low one; a stray half is taken
    // alone. The size test above keeps at(1) in range for a source of one unit. "anna" gives "A".
    return source.left(length).toUpper();
}

QString MainShellState::planBadge(const std::optional<UserProfile> &user)
{
    return user ? user->plan().toUpper() : QStringLiteral("FREE");
}

QString MainShellState::balanceText(const std::optional<UserProfile> &user)
{
    return CreditDisplay::toTime(user ? user->credits() : 0.0);
}

// ---- what the frame shows -------------------------------------------------

std::optional<UserProfile> MainShellState::user() const
{
    return m_auth ? m_auth->user() : std::nullopt;
}

QString MainShellState::location() const
{
    return m_router ? Router::pathOf(m_router->location()) : QString();
}

QString MainShellState::activeRoute() const
{
    const QString here = location();
    for (const NavItem &item : navItems()) {
        if (isActiveEntry(here, item.route))
            return item.route;
    }
    // Reached on "/keys", for example: the shell shows that page, but no menu entry is marked.
    return {};
}

QString MainShellState::username() const
{
    const auto u = user();
    return u ? u->username() : QString();
}

QString MainShellState::email() const
{
    const auto u = user();
    return u ? u->email() : QString();
}

QString MainShellState::plan() const
{
    return planBadge(user());
}

QString MainShellState::balance() const
{
    return balanceText(user());
}

QVariantList MainShellState::navItemList() const
{
    QVariantList list;
    for (const NavItem &item : navItems()) {
        list.append(QVariantMap{
            { QStringLiteral("icon"), item.icon },
            { QStringLiteral("label"), item.label },
            { QStringLiteral("route"), item.route },
        });
    }
    return list;
}

QVariantMap MainShellState::userSnapshot() const
{
    // The map holds copies, so a later change of user does not alter one already handed out.
    return {
        { QStringLiteral("username"), username() },
        { QStringLiteral("email"), email() },
        { QStringLiteral("initial"), initial() },
        { QStringLiteral("plan"), plan() },
    };
}

void MainShellState::followLocation()
{
    // Only the shell's own pages change the content; on the way out (to the
    // stream or the sign-in page) the last page stays until the shell goes.
    if (m_router) {
        if (const auto route = Router::match(location()); route && route->inShell) {
            m_screen = route->screen;
            m_pageName = route->title;
        }
    }
    // Sent even when the stored page was kept, because the location, title and active route depend
    // on it too. It comes last so that listeners read the new screen and page name.
    Q_EMIT locationChanged();
}

// ---- actions --------------------------------------------------------------

void MainShellState::navigate(const QString &location)
{
    if (m_router)
        m_router->replace(location);
}

void MainShellState::goTo(const QString &address)
{
    // Typing " keys " leads to "/keys", and input of nothing but spaces is ignored.
    QString path = address.trimmed();
    if (path.isEmpty())
        return;
    if (!path.startsWith(u'/'))
        path.prepend(u'/');
    navigate(path);
}

void MainShellState::watchFirstFrame(QQuickWindow *window)
{
    if (!window || m_watchingFrame || m_updateCheckStarted)
        return;
    // Raised before connecting, so that a repeated call, even with another window, adds no second
    // connection.
    m_watchingFrame = true;
    // frameSwapped comes from the render thread: queue it to this object.
    connect(window, &QQuickWindow::frameSwapped, this, &MainShellState::startUpdateCheck,
        Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    // An idle window may not swap another frame by itself, so one is requested to make the signal
    // arrive.
    window->update();
}

void MainShellState::startUpdateCheck()
{
    if (m_updateCheckStarted)
        return;
    // Set before the signal, so that a handler calling back into this method is turned away. The
    // update service has to be set by now: setting it later does not start a check.
    m_updateCheckStarted = true;
    Q_EMIT updateCheckStartedChanged();
    if (m_updates)
        m_updates->startCheck();
}

QCoro::Task<> MainShellState::signOut()
{
    // The shell can be destroyed while the logout is awaited. This guarded pointer lives in the
    // coroutine, so it can be tested afterwards without touching a member of a deleted object.
    QPointer<MainShellState> self(this);
    QPointer<AuthProvider> auth = m_auth;
    if (!auth)
        co_return;
    co_await auth->logout();
    // The session's own redirect usually takes the frame down first.
    if (!self)
        co_return;
    navigate(QStringLiteral("/login"));
}

void MainShellState::requestSignOut()
{
    // A QCoro task starts running when it is called and carries on after the returned object is
    // dropped, so QML can call this without awaiting anything.
    signOut();
}

} // namespace velmora
