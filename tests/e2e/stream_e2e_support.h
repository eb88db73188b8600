#pragma once

// What the stream end-to-end tests share: the real client signed in to the
// reference service, finding its items in its window, and running script in
// the stream page's web view.

#include "fixtures/test_support.h"
#include "main/router.h"
#include "screens/stream/realtime_stream_screen.h"
#include "services/api_service.h"
#include "services/auth_provider.h"
#include "services/token_store.h"
#include "theme/fonts.h"

#include "accounts.h"
#include "testkit/service_client.h"
#include "testkit/service_harness.h"

#include <QDir>
#include <QJSEngine>
#include <QObject>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <memory>

namespace velmora::test {

// Screens live in loaders: walk the visual tree, and each item's own objects.
template <typename T> T *findInTree(QQuickItem *item, const QString &objectName = {})
{
    if (auto *found = qobject_cast<T *>(item); found && (objectName.isEmpty() || item->objectName() == objectName)) {
        if (!qobject_cast<QQuickItem *>(found) || item->isVisible())
            return found;
    }
    if (objectName.isEmpty()) {
        if (T *child = item->findChild<T *>(QString(), Qt::FindDirectChildrenOnly))
            return child;
    }
    for (QQuickItem *child : item->childItems()) {
        if (T *found = findInTree<T>(child, objectName))
            return found;
    }
    return nullptr;
}

inline QQuickItem *shown(QQuickWindow *window, const QString &objectName)
{
    return findInTree<QQuickItem>(window->contentItem(), objectName);
}

// Runs script in a WebEngineView and waits for what it returned.
class PageScript : public QObject
{
    Q_OBJECT
public:
    explicit PageScript(QQmlEngine *engine)
        : m_engine(engine)
    { }

    Q_INVOKABLE void take(const QVariant &value)
    {
        m_result = value;
        ++m_answers;
    }

    QVariant run(QObject *view, const QString &script)
    {
        if (!view)
            return QStringLiteral("<no web view>");
        const int before = m_answers;
        QJSValue callback
            = m_engine->evaluate(QStringLiteral("(function (sink) { return function (r) { sink.take(r); }; })"))
                  .call({ m_engine->newQObject(this) });
        QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
        QMetaObject::invokeMethod(view, "runJavaScript", Q_ARG(QString, script), Q_ARG(QJSValue, callback));
        if (!waitUntil([&] { return m_answers > before; }, 10000))
            return QStringLiteral("<no answer>");
        return m_result;
    }

    // Until the expression gives the expected value (or the view has gone).
    bool waitFor(QObject *view, const QString &expression, const QVariant &expected, int timeoutMs = 20000)
    {
        const QPointer<QObject> guarded(view);
        QVariant last;
        const bool ok = waitUntil(
            [&] {
                last = run(guarded, expression);
                return last == expected;
            },
            timeoutMs);
        if (!ok)
            qWarning().noquote() << expression << "stayed" << last << "instead of" << expected;
        return ok;
    }

private:
    QQmlEngine *m_engine;
    QVariant m_result;
    int m_answers = 0;
};

// Saves the window as a PNG under $VELMORA_SCREENSHOT_DIR (default ./screenshots).
inline QString saveScreenshot(QQuickWindow *window, const QString &name)
{
    QTest::qWait(300); // the web view's last frame reaches the window
    const QString folder = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR", QStringLiteral("screenshots"));
    QDir().mkpath(folder);
    const QString path = QDir(folder).absoluteFilePath(name + QStringLiteral(".png"));
    window->grabWindow().save(path);
    return path;
}

// The client's root view in this process, signed in to the reference service
// that runs beside it (its clock frozen: billing moves only when a test moves
// it), with a new account of its own holding the given credits. The relay
// takes any free port.
class SignedInClient
{
public:
    SignedInClient() = default;
    SignedInClient(const SignedInClient &) = delete;
    SignedInClient &operator=(const SignedInClient &) = delete;
    ~SignedInClient()
    {
        page.reset();
        engine.reset();
        router.reset();
        auth.reset();
        ApiService::instance().configure(QUrl(), nullptr);
        harness.reset();
    }

    // False, with the reason in *error, when any step fails.
    bool start(const QString &email, const QString &username, double credits, QString *error)
    {
        registerApplicationFonts();
        RealtimeStreamScreenState::setDefaultPreferredPort(0);
        harness = std::make_unique<service::testkit::ServiceHarness>();
        if (!harness->start(error))
            return false;
        harness->service().clock().freeze();
        service::testkit::ServiceClient client(harness->origin());
        const auto account = client.signUp(email, username);
        userId = account.id;
        setServiceCredits(credits);

        store = std::make_unique<MemoryTokenStore>();
        ApiService::instance().configure(QUrl(harness->origin().toString() + QStringLiteral("/api/v1")), store.get());
        auth = std::make_unique<AuthProvider>(ApiService::instance());
        router = std::make_unique<Router>(auth.get());
        AuthProvider::setQmlInstance(auth.get());
        Router::setQmlInstance(router.get());
        if (!QCoro::waitFor(auth->login(account.email, account.password)) || !auth->isLoggedIn()) {
            *error = QStringLiteral("the client could not sign in");
            return false;
        }
        engine = std::make_unique<QQmlApplicationEngine>();
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Velmora/main/VelmoraApp.qml")));
        window = engine->rootObjects().isEmpty() ? nullptr
                                                 : qobject_cast<QQuickWindow *>(engine->rootObjects().constFirst());
        if (!window) {
            *error = QStringLiteral("the root view did not load");
            return false;
        }
        page = std::make_unique<PageScript>(engine.get());
        return true;
    }

    double serviceCredits() { return double(harness->service().accounts().byId(userId)->creditsMilli) / 1000; }
    // The operator sets the account's balance.
    void setServiceCredits(double credits)
    {
        harness->service().accounts().addCredits(userId, qint64(credits * 1000) - qint64(serviceCredits() * 1000));
    }
    double sessionCredits() const { return auth->user() ? auth->user()->credits() : -1; }

    std::unique_ptr<service::testkit::ServiceHarness> harness;
    std::unique_ptr<MemoryTokenStore> store;
    std::unique_ptr<AuthProvider> auth;
    std::unique_ptr<Router> router;
    std::unique_ptr<QQmlApplicationEngine> engine;
    std::unique_ptr<PageScript> page;
    QQuickWindow *window = nullptr;
    qint64 userId = 0;
};

} // namespace velmora::test
