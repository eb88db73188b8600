#pragma once

#include "main/route_stack.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QQmlEngine;
class QJSEngine;

namespace velmora {

class AuthProvider;

// What the stream route hands its screen, with the defaults of a navigation
// that gave less.
struct StreamArguments {
    QString model;
    std::optional<QString> prompt;
    std::optional<QString> faceImageBase64;

    static StreamArguments from(const QVariantMap &arguments);
};

// Decides which screen is shown. Every location goes through the redirect rule,
// which looks only at the session; the rule runs again on every notification
// of the AuthProvider, and the shown route follows. When maintenance takes
// over a page, the router keeps that page and goes back to it (through the
// rule again) once the session is settled after maintenance; a live stream
// is not started again.
class Router : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString location READ location NOTIFY locationChanged)
    Q_PROPERTY(QVariantMap arguments READ arguments NOTIFY locationChanged)
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY locationChanged)
    Q_PROPERTY(velmora::RouteStack *stack READ stack CONSTANT)

public:
    struct Route {
        QString path;
        QString screen;
        bool inShell = false;
        QString title; // what a stand-in view calls the page
    };
    struct Session {
        bool maintenance = false;
        bool initializing = false;
        bool signedIn = false;
    };

    static inline const QString initialLocation = QStringLiteral("/splash");
    static constexpr int maxRedirects = 5;

    // The route table, in matching order.
    static const QList<Route> &routes();
    static std::optional<Route> match(const QString &path);
    // The location to go to instead of `location`, or nullopt to let it through.
    static std::optional<QString> redirect(const QString &location, const Session &session);
    // The path of a location (without query or fragment).
    static QString pathOf(const QString &location);

    explicit Router(AuthProvider *auth, QObject *parent = nullptr);

    static void setQmlInstance(Router *router);
    static Router *create(QQmlEngine *, QJSEngine *);

    QString location() const { return m_stack.top().path; }
    QVariantMap arguments() const { return m_stack.top().arguments; }
    bool canGoBack() const { return m_stack.count() > 1; }
    RouteStack *stack() { return &m_stack; }

    // Shows a location in place of the current stack.
    Q_INVOKABLE void replace(const QString &location, const QVariantMap &arguments = {});
    // Shows a location above the current one; back() returns to it.
    Q_INVOKABLE void push(const QString &location, const QVariantMap &arguments = {});
    Q_INVOKABLE void back();
    // Runs the redirect rule on the current location again.
    void refresh();

Q_SIGNALS:
    void locationChanged();

private:
    Session session() const;
    // The location the redirect rule finally lets through (or an error entry).
    RouteEntry resolve(const QString &location, const QVariantMap &arguments) const;
    void apply(const std::function<void()> &change);

    QPointer<AuthProvider> m_auth;
    RouteStack m_stack;
    std::optional<RouteEntry> m_beforeMaintenance;
};

} // namespace velmora
