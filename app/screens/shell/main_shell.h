#pragma once

#include "main/router.h"
#include "models/user_profile.h"
#include "services/auth_provider.h"
#include "services/update_service.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <optional>

namespace velmora {

// The state of the workspace shell: the frame around every signed-in page
// (sidebar with balance and menu, top bar with the user menu) and the page
// shown in its content area.
//
// One shell lives while the router moves between its pages; it starts one
// update check after its first frame and reads everything it shows from the
// session, following each of its notifications.
class MainShellState : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(velmora::AuthProvider *auth READ auth WRITE setAuth NOTIFY authChanged)
    Q_PROPERTY(velmora::Router *router READ router WRITE setRouter NOTIFY routerChanged)
    Q_PROPERTY(velmora::UpdateService *updates READ updates WRITE setUpdates NOTIFY updatesChanged)

    Q_PROPERTY(QVariantList navItems READ navItemList CONSTANT)
    // The current location and what it shows.
    Q_PROPERTY(QString location READ location NOTIFY locationChanged)
    Q_PROPERTY(QString title READ title NOTIFY locationChanged)
    Q_PROPERTY(QString activeRoute READ activeRoute NOTIFY locationChanged)
    Q_PROPERTY(QString screen READ screen NOTIFY locationChanged)
    Q_PROPERTY(QString pageName READ pageName NOTIFY locationChanged)
    // The signed-in user as the frame shows it.
    Q_PROPERTY(QString username READ username NOTIFY userChanged)
    Q_PROPERTY(QString email READ email NOTIFY userChanged)
    Q_PROPERTY(QString initial READ initial NOTIFY userChanged)
    Q_PROPERTY(QString plan READ plan NOTIFY userChanged)
    Q_PROPERTY(QString balance READ balance NOTIFY userChanged)
    Q_PROPERTY(bool updateCheckStarted READ updateCheckStarted NOTIFY updateCheckStartedChanged)

public:
    // One entry of the sidebar menu. The icon is a Material Icons name.
    struct NavItem {
        QString icon;
        QString label;
        QString route;
    };

    explicit MainShellState(QObject *parent = nullptr);

    AuthProvider *auth() const { return m_auth; }
    void setAuth(AuthProvider *auth);
    Router *router() const { return m_router; }
    void setRouter(Router *router);
    UpdateService *updates() const { return m_updates; }
    void setUpdates(UpdateService *updates);

    // The menu, in order. "/keys" belongs to the shell but has no entry.
    static const QList<NavItem> &navItems();
    // The top bar's title for a location: the first prefix that matches.
    static QString _titleFor(const QString &location);
    // Whether a menu entry is the active one: the location is its route, or
    // its route followed by "/" and more.
    static bool isActiveEntry(const QString &location, const QString &route);
    // The avatar's letter: the first character (code point) of the username,
    // else of the e-mail address, else "U", upper-cased.
    static QString initialLetter(const QString &username, const QString &email);
    // What the frame shows without a user: empty names, "FREE", 0 credits.
    static QString planBadge(const std::optional<UserProfile> &user);
    static QString balanceText(const std::optional<UserProfile> &user);

    QString location() const;
    QString title() const { return _titleFor(location()); }
    QString activeRoute() const;
    QString screen() const { return m_screen; }
    QString pageName() const { return m_pageName; }
    QString username() const;
    QString email() const;
    QString initial() const { return initialLetter(username(), email()); }
    QString plan() const;
    QString balance() const;
    bool updateCheckStarted() const { return m_updateCheckStarted; }

    // Goes to a location in place of the current one (menu, "Top Up").
    Q_INVOKABLE void navigate(const QString &location);
    // The "Go to address" box: a path typed by the user ("keys" means "/keys").
    Q_INVOKABLE void goTo(const QString &address);
    // Starts the update check once, after the window's next frame.
    Q_INVOKABLE void watchFirstFrame(QQuickWindow *window);
    // Starts this shell's one update check (later calls do nothing).
    Q_INVOKABLE void startUpdateCheck();
    // The user as the user menu shows it while open: read once.
    Q_INVOKABLE QVariantMap userSnapshot() const;

    // Signs out, then goes to the sign-in page if this shell is still there.
    QCoro::Task<> signOut();
    Q_INVOKABLE void requestSignOut();

Q_SIGNALS:
    void authChanged();
    void routerChanged();
    void updatesChanged();
    void locationChanged();
    void userChanged();
    void updateCheckStartedChanged();

private:
    QVariantList navItemList() const;
    std::optional<UserProfile> user() const;
    void followLocation();

    QPointer<AuthProvider> m_auth;
    QPointer<Router> m_router;
    QPointer<UpdateService> m_updates;
    QString m_screen;
    QString m_pageName;
    bool m_watchingFrame = false;
    bool m_updateCheckStarted = false;
};

} // namespace velmora
