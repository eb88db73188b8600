/*
 * Turns a requested location into the entry on the stack, running it through the redirect rule
 * until the rule has no objection. Navigation calls and session notifications both pass through
 * resolve, which reads the session afresh, and then through apply, which announces the outcome.
 * The constructor fills the stack first, because apply and the property getters read its top
 * entry. A separate saved entry bridges maintenance, since the stack itself is cut down to the
 * maintenance screen.
 */
#include "main/router.h"

#include "app_config.h"
#include "services/auth_provider.h"

#include <QJSEngine>
#include <QUrl>

namespace velmora {

namespace {
// A QPointer turns null when the router is destroyed, so create can't hand out a dangling address.
QPointer<Router> qmlRouter;

// A value of the argument map as optional text: absent or null give none.
std::optional<QString> optionalText(const QVariantMap &arguments, const QString &key)
{
    const QVariant value = arguments.value(key);
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return value.toString();
}
} // namespace

// The model ends up with a value in every case, while a missing prompt or image stays nullopt so
// the reader can tell it was not given. Values that aren't text are converted, so a number 5
// becomes "5".
StreamArguments StreamArguments::from(const QVariantMap &arguments)
{
    StreamArguments result;
    result.model = optionalText(arguments, QStringLiteral("model")).value_or(QString::fromUtf8(config::defaultModel));
    result.prompt = optionalText(arguments, QStringLiteral("prompt"));
    result.faceImageBase64 = optionalText(arguments, QStringLiteral("faceImageBase64"));
    return result;
}

const QList<Router::Route> &Router::routes()
{
    static const QList<Route> table{
        { QStringLiteral("/splash"), QStringLiteral("SplashScreen"), false, QStringLiteral("Starting") },
        { QStringLiteral("/maintenance"), QStringLiteral("MaintenanceScreen"), false, QStringLiteral("Maintenance") },
        { QStringLiteral("/login"), QStringLiteral("LoginScreen"), false, QStringLiteral("Sign in") },
        { QStringLiteral("/forgot-password"), QStringLiteral("ForgotPasswordScreen"), false,
            QStringLiteral("Reset password") },
        { QStringLiteral("/stream"), QStringLiteral("RealtimeStreamScreen"), false, QStringLiteral("Live stream") },
        { QStringLiteral("/dashboard"), QStringLiteral("DashboardScreen"), true, QStringLiteral("Dashboard") },
        { QStringLiteral("/playground"), QStringLiteral("PlaygroundScreen"), true, QStringLiteral("Playground") },
        { QStringLiteral("/keys"), QStringLiteral("ApiKeysScreen"), true, QStringLiteral("API Keys") },
        { QStringLiteral("/billing"), QStringLiteral("BillingScreen"), true, QStringLiteral("Billing") },
        { QStringLiteral("/usage"), QStringLiteral("UsageScreen"), true, QStringLiteral("Usage") },
        { QStringLiteral("/change-password"), QStringLiteral("ChangePasswordScreen"), true,
            QStringLiteral("Security") },
    };
    return table;
}

// Paths are compared whole and case-sensitively: "/keys" matches, "/keys/" does not and ends as an
// entry without a screen.
std::optional<Router::Route> Router::match(const QString &path)
{
    for (const Route &route : routes()) {
        if (route.path == path)
            return route;
    }
    return std::nullopt;
}

QString Router::pathOf(const QString &location)
{
    const QUrl url(location);
    // "/stream?model=x" gives "/stream". A location for which QUrl finds no path, such as "?x=1",
    // comes back unchanged.
    return url.path().isEmpty() ? location : url.path();
}

// The order of the checks is the priority: maintenance overrides start-up, and both override the
// stream, which otherwise passes even when signed out. Once settled, "/splash" leads to
// "/dashboard" when signed in and to "/login" when not.
std::optional<QString> Router::redirect(const QString &location, const Session &session)
{
    // Naming the current location as its own target would keep resolve looping up to its limit, so
    // being there already counts as passing.
    const auto stayOr = [&location](const QString &target) -> std::optional<QString> {
        return location == target ? std::nullopt : std::optional<QString>(target);
    };
    if (session.maintenance)
        return stayOr(QStringLiteral("/maintenance"));
    if (session.initializing)
        return stayOr(QStringLiteral("/splash"));
    if (location == u"/stream")
        return std::nullopt;
    if (!session.signedIn) {
        if (location == u"/login" || location == u"/forgot-password")
            return std::nullopt;
        return QStringLiteral("/login");
    }
    if (location == u"/login" || location == u"/forgot-password" || location == u"/splash")
        return QStringLiteral("/dashboard");
    return std::nullopt;
}

Router::Router(AuthProvider *auth, QObject *parent)
    : QObject(parent)
    , m_auth(auth)
{
    // Pushed straight onto the stack, since Router::push goes through apply, which needs an
    // existing top entry. Without an AuthProvider the session reads as signed out, so "/splash"
    // resolves to "/login".
    m_stack.push(resolve(initialLocation, {}));
    if (auth)
        connect(auth, &AuthProvider::changed, this, &Router::refresh);
}

void Router::setQmlInstance(Router *router)
{
    qmlRouter = router;
}

Router *Router::create(QQmlEngine *, QJSEngine *)
{
    Q_ASSERT_X(qmlRouter, "Router", "the entry point (or the test) sets the instance before QML uses it");
    // The QML engine would otherwise take ownership of the singleton and delete an object that C++
    // code owns.
    QJSEngine::setObjectOwnership(qmlRouter, QJSEngine::CppOwnership);
    return qmlRouter;
}

Router::Session Router::session() const
{
    if (!m_auth)
        return {};
    return { m_auth->maintenance().has_value(), m_auth->isInitializing(), m_auth->isLoggedIn() };
}

RouteEntry Router::resolve(const QString &location, const QVariantMap &arguments) const
{
    QString path = pathOf(location);
    bool redirected = false;
    // Five redirects are followed; if the rule still names a target on the sixth check, an entry
    // with no screen and an "error" argument is returned instead of looping on.
    for (int redirects = 0;; ++redirects) {
        const auto target = redirect(path, session());
        if (!target)
            break;
        if (redirects == maxRedirects)
            return { path, QString(), false, QString(),
                { { QStringLiteral("error"), QStringLiteral("Too many redirects") } } };
        path = pathOf(*target);
        redirected = true;
    }
    const auto route = match(path);
    if (!route)
        return { path, QString(), false, QString(), {} };
    // Arguments belong to the page that was asked for. When "/keys" is redirected to "/login",
    // they are dropped rather than handed to the wrong screen.
    return { path, route->screen, route->inShell, route->title, redirected ? QVariantMap() : arguments };
}

void Router::apply(const std::function<void()> &change)
{
    // Copied by value because the change may overwrite or remove that row. The depth is compared
    // as well: pushing an entry equal to the top leaves the top the same but changes canGoBack.
    // Several stack steps inside one change give a single locationChanged.
    const RouteEntry before = m_stack.top();
    const int depth = m_stack.count();
    change();
    if (!(m_stack.top() == before) || m_stack.count() != depth)
        Q_EMIT locationChanged();
}

void Router::replace(const QString &location, const QVariantMap &arguments)
{
    // Like going to an address: the location alone is shown (a screen pushed
    // over it is dropped, and the entry below is reused when it is the same).
    apply([&] { m_stack.resetTo(resolve(location, arguments)); });
}

void Router::push(const QString &location, const QVariantMap &arguments)
{
    apply([&] {
        const RouteEntry entry = resolve(location, arguments);
        // A redirected push lands on the redirect's target alone.
        if (entry.path == pathOf(location))
            m_stack.push(entry);
        else
            m_stack.resetTo(entry);
    });
}

void Router::back()
{
    apply([&] {
        m_stack.pop();
        // The session may have changed since the entry below was stacked, so it is checked again:
        // a sign-in form uncovered after signing in becomes "/dashboard". With a single entry
        // nothing is popped, but the check still runs.
        const RouteEntry entry = resolve(m_stack.top().path, m_stack.top().arguments);
        if (!(entry == m_stack.top()))
            m_stack.resetTo(entry);
    });
}

void Router::refresh()
{
    const Session now = session();
    const RouteEntry &shown = m_stack.top();
    // This must run before the redirect below replaces the page. Later notifications during
    // maintenance find "/maintenance" on top, which is in the list, so the saved page isn't
    // overwritten.
    if (now.maintenance && !m_beforeMaintenance) {
        // Pages the user chose; not the start-up screens, nor a stream,
        // which must not start again on its own.
        static const QStringList passing{ QStringLiteral("/splash"), QStringLiteral("/maintenance"),
            QStringLiteral("/stream") };
        if (!passing.contains(shown.path) && !shown.screen.isEmpty())
            m_beforeMaintenance = shown;
    }
    // Waits for initialising to end too; resolving earlier would give "/splash" and use up the
    // saved page.
    if (!now.maintenance && !now.initializing && m_beforeMaintenance) {
        const RouteEntry page = *m_beforeMaintenance;
        m_beforeMaintenance.reset();
        apply([&] { m_stack.resetTo(resolve(page.path, page.arguments)); });
        return;
    }
    apply([&] {
        const RouteEntry &top = m_stack.top();
        const RouteEntry entry = resolve(top.path, top.arguments);
        // Only the path is compared, so a notification that leaves the page allowed keeps the
        // whole stack, including screens below the top. A redirect drops them all.
        if (entry.path != top.path)
            m_stack.resetTo(entry);
    });
}

} // namespace velmora
