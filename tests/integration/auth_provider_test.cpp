// The session against a scripted service: start-up, the profile retry schedule
// (with its exact log lines), maintenance, sign-out on a lost token, the balance
// poll, the lifecycle, and sign-in / registration errors. The session's clock
// runs at 10 ms per "second", so the real schedule runs in a fraction of a second.
#include "fixtures/fake_service.h"
#include "fixtures/test_support.h"
#include "services/api_service.h"
#include "services/auth_provider.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

using namespace velmora;
using namespace std::chrono_literals;
using velmora::test::FakeService;
using velmora::test::LogCapture;
using velmora::test::ScriptedReply;
using velmora::test::waitUntil;

namespace {
const QString mePath = QStringLiteral("/api/v1/auth/me/");
const QString pollPath = QStringLiteral("/api/v1/auth/poll/");
const QJsonObject profile{ { "id", 4 }, { "email", "ann@x.io" }, { "username", "ann" }, { "credits", 100 },
    { "plan", "pro" } };
} // namespace

class AuthProviderTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeService> service;
    MemoryTokenStore store;
    ApiService &api = ApiService::instance();
    std::unique_ptr<AuthProvider> auth;

    void start(FakeService &target, bool withTokens)
    {
        store.values.clear();
        if (withTokens)
            store.values = { { TokenStore::accessTokenKey, "access" }, { TokenStore::refreshTokenKey, "refresh" } };
        api.configure(QUrl(target.origin().toString() + "/api/v1"), &store);
        auth = std::make_unique<AuthProvider>(api, nullptr, SessionTiming{ 10ms });
    }
    void signInDirectly()
    {
        service->on("GET", mePath, ScriptedReply::json(200, profile));
        start(*service, true);
        QCoro::waitFor(auth->init());
        QVERIFY(auth->isLoggedIn());
    }

private Q_SLOTS:
    void init() { service = std::make_unique<FakeService>(); }
    void cleanup() { auth.reset(); }

    void startWithoutTokens()
    {
        start(*service, false);
        QList<bool> initializing;
        connect(auth.get(), &AuthProvider::changed, this, [&] { initializing.append(auth->isInitializing()); });
        QCoro::waitFor(auth->init());
        QCOMPARE(initializing, (QList<bool>{ true, false }));
        QVERIFY(service->requests().isEmpty());
        QVERIFY(!auth->isLoggedIn());
    }

    void unreachableServiceRetriesThenGivesUp()
    {
        LogCapture log;
        service->refuse();
        start(*service, true);
        QCoro::waitFor(auth->init());
        QVERIFY(auth->isInitializing()); // the splash stays up while retrying
        QVERIFY(waitUntil([&] { return !auth->isInitializing(); }));
        QCOMPARE(log.linesStartingWith(QStringLiteral("[AuthProvider] ")),
            (QStringList{
                QStringLiteral("[AuthProvider] _loadProfile failed (network) — retry 1/4 in 2s"),
                QStringLiteral("[AuthProvider] _loadProfile failed (network) — retry 2/4 in 4s"),
                QStringLiteral("[AuthProvider] _loadProfile failed (network) — retry 3/4 in 8s"),
                QStringLiteral("[AuthProvider] _loadProfile failed (network) — retry 4/4 in 16s"),
                QStringLiteral("[AuthProvider] _loadProfile failed (network) after 4 retries — clearing session."),
            }));
        QVERIFY(!auth->isLoggedIn());
        QVERIFY(store.values.isEmpty());
        QVERIFY(!api.hasAccessToken());
    }

    void failureReasons_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("connection broken off") << "drop"
                                               << "network";
        QTest::newRow("tls handshake") << "tls"
                                       << "tls";
        QTest::newRow("not json") << "html"
                                  << "parse/server";
        QTest::newRow("field of the wrong type") << "badfield"
                                                 << "parse/server";
        QTest::newRow("server error object is not a profile") << "500"
                                                              << "parse/server";
    }
    void failureReasons()
    {
        QFETCH(QString, kind);
        FakeService tls(FakeService::Mode::BrokenTls);
        if (kind == u"drop")
            service->on("GET", mePath, ScriptedReply::dropped());
        else if (kind == u"html")
            service->on("GET", mePath, ScriptedReply::raw(200, "<html></html>", "text/html"));
        else if (kind == u"badfield")
            service->on("GET", mePath, ScriptedReply::json(200, QJsonObject{ { "credits", "lots" } }));
        else if (kind == u"500")
            service->on("GET", mePath, ScriptedReply::json(500, QJsonObject{ { "error", "db down" } }));
        LogCapture log;
        start(kind == u"tls" ? tls : *service, true);
        QCoro::waitFor(auth->init());
        QFETCH(QString, reason);
        QCOMPARE(log.linesStartingWith("[AuthProvider]").value(0),
            QStringLiteral("[AuthProvider] _loadProfile failed (%1) — retry 1/4 in 2s").arg(reason));
        QVERIFY(!auth->isLoggedIn());
        QVERIFY(auth->hasPendingProfileRetry());
    }

    void successOnThirdAttemptResetsTheCount()
    {
        service->enqueue("GET", mePath, ScriptedReply::dropped());
        service->enqueue("GET", mePath, ScriptedReply::dropped());
        service->on("GET", mePath, ScriptedReply::json(200, profile));
        start(*service, true);
        QCoro::waitFor(auth->init());
        QVERIFY(waitUntil([&] { return auth->isLoggedIn(); }));
        QCOMPARE(service->count(mePath), 3);
        QCOMPARE(auth->profileRetryCount(), 0);
        QVERIFY(!auth->isInitializing());
        QVERIFY(auth->isPolling());
        QCOMPARE(auth->user()->plan(), QStringLiteral("pro"));
    }

    void maintenanceAtStart()
    {
        LogCapture log;
        service->on("GET", mePath,
            ScriptedReply::json(503, QJsonObject{ { "maintenance", true }, { "message", "Upgrading storage" } }));
        start(*service, true);
        QCoro::waitFor(auth->init());
        QVERIFY(auth->maintenance());
        QCOMPARE(auth->maintenance()->message(), QStringLiteral("Upgrading storage"));
        QVERIFY(!auth->isInitializing());
        QVERIFY(!auth->hasPendingProfileRetry());
        QVERIFY(!auth->isPolling());
        QCOMPARE(store.values.size(), 2);
        QVERIFY(log.contains(QStringLiteral("[AuthProvider] Maintenance mode: Upgrading storage")));

        // Back: clearMaintenance goes through the splash to signed in.
        service->on("GET", mePath, ScriptedReply::json(200, profile));
        QList<bool> initializing;
        connect(auth.get(), &AuthProvider::changed, this, [&] { initializing.append(auth->isInitializing()); });
        QCoro::waitFor(auth->clearMaintenance());
        QCOMPARE(initializing, (QList<bool>{ true, false }));
        QVERIFY(!auth->maintenance());
        QVERIFY(auth->isLoggedIn());
    }

    void expiredSessionSignsOutAtOnce()
    {
        LogCapture log;
        service->on("GET", mePath, ScriptedReply::json(401, QJsonObject{ { "detail", "expired" } }));
        service->on("POST", "/api/v1/auth/refresh/", ScriptedReply::json(401, QJsonObject()));
        start(*service, true);
        QCoro::waitFor(auth->init());
        QVERIFY(!auth->isLoggedIn());
        QVERIFY(!auth->isInitializing());
        QVERIFY(!auth->hasPendingProfileRetry());
        QVERIFY(store.values.isEmpty());
        QVERIFY(log.linesStartingWith("[AuthProvider]").isEmpty());
    }

    void pollKeepsTheBalanceFresh()
    {
        signInDirectly();
        QSignalSpy changes(auth.get(), &AuthProvider::changed);

        // The same balance: no notification.
        service->on("GET", pollPath, ScriptedReply::json(200, QJsonObject{ { "credits", 100 } }));
        QVERIFY(waitUntil([&] { return service->count(pollPath) >= 2; }));
        QCOMPARE(changes.count(), 0);

        // A new balance: one notification, the rest of the user unchanged.
        service->on("GET", pollPath, ScriptedReply::json(200, QJsonObject{ { "credits", 42.5 } }));
        QVERIFY(waitUntil([&] { return changes.count() == 1; }));
        QCOMPARE(auth->user()->credits(), 42.5);
        QCOMPARE(auth->user()->username(), QStringLiteral("ann"));

        // A failing poll is ignored.
        service->on("GET", pollPath, ScriptedReply::json(500, QJsonObject()));
        const int before = service->count(pollPath);
        QVERIFY(waitUntil([&] { return service->count(pollPath) >= before + 2; }));
        QVERIFY(auth->isLoggedIn());

        // A lost session signs out.
        service->on("GET", pollPath, ScriptedReply::json(401, QJsonObject()));
        service->on("POST", "/api/v1/auth/refresh/", ScriptedReply::json(401, QJsonObject()));
        QVERIFY(waitUntil([&] { return !auth->isLoggedIn(); }));
        QVERIFY(!auth->isPolling());
    }

    void lifecycle()
    {
        // A pending retry is cancelled by going to the background...
        service->on("GET", mePath, ScriptedReply::dropped());
        start(*service, true);
        QCoro::waitFor(auth->init());
        QVERIFY(auth->hasPendingProfileRetry());
        auth->didChangeAppLifecycleState(LifecycleState::Hidden);
        QVERIFY(!auth->hasPendingProfileRetry());
        QVERIFY(auth->isInitializing());

        // ...and coming back starts a fresh fetch with the count reset.
        service->on("GET", mePath, ScriptedReply::json(200, profile));
        auth->didChangeAppLifecycleState(LifecycleState::Inactive);
        QVERIFY(!auth->isLoggedIn());
        auth->didChangeAppLifecycleState(LifecycleState::Resumed);
        QCOMPARE(auth->profileRetryCount(), 0);
        QVERIFY(waitUntil([&] { return auth->isLoggedIn(); }));

        // Signed in: a pause stops the poll, a resume starts a fresh period.
        QVERIFY(auth->isPolling());
        auth->didChangeAppLifecycleState(LifecycleState::Paused);
        QVERIFY(!auth->isPolling());
        auth->didChangeAppLifecycleState(LifecycleState::Resumed);
        QVERIFY(auth->isPolling());
    }

    void signInErrors_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");

        const QString login = QStringLiteral("/api/v1/auth/login/");
        const QString reg = QStringLiteral("/api/v1/auth/register/");
        const QString connection = AuthProvider::connectionErrorMessage;
        QTest::newRow("login: service error")
            << login << 401 << QByteArray(R"({"error":"Invalid credentials"})") << "Invalid credentials";
        QTest::newRow("login: no error key") << login << 400 << QByteArray("{}") << "Login failed.";
        QTest::newRow("login: not json") << login << 502 << QByteArray("<html>") << connection;
        QTest::newRow("login: 200 without user")
            << login << 200 << QByteArray(R"({"access":"a","refresh":"r"})") << connection;
        QTest::newRow("login: maintenance body")
            << login << 503 << QByteArray(R"({"maintenance":true})") << "Login failed.";
        QTest::newRow("register: email list wins")
            << reg << 400 << QByteArray(R"({"email":["Email taken","x"],"password":["Too short"],"error":"e"})")
            << "Email taken";
        QTest::newRow("register: password list")
            << reg << 400 << QByteArray(R"({"password":["Too short"]})") << "Too short";
        QTest::newRow("register: other keys fall to error")
            << reg << 400 << QByteArray(R"({"username":["Taken"],"error":"Invalid data"})") << "Invalid data";
        QTest::newRow("register: nothing")
            << reg << 400 << QByteArray(R"({"username":["Taken"]})") << "Registration failed.";
        QTest::newRow("register: email not a list") << reg << 400 << QByteArray(R"({"email":"bad"})") << connection;
    }
    void signInErrors()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        service->on("POST", path, ScriptedReply::raw(status, body, "application/json"));
        start(*service, false);
        QCoro::waitFor(auth->init());
        QList<bool> loading;
        connect(auth.get(), &AuthProvider::changed, this, [&] { loading.append(auth->isLoading()); });
        const bool ok = path.endsWith(u"login/")
            ? QCoro::waitFor(auth->login(QStringLiteral("ann@x.io"), QStringLiteral("pw")))
            : QCoro::waitFor(
                auth->registerUser(QStringLiteral("ann@x.io"), QStringLiteral("ann"), QStringLiteral("pw")));
        QVERIFY(!ok);
        QTEST(auth->error().value_or(QString()), "message");
        QCOMPARE(loading, (QList<bool>{ true, false }));
        QVERIFY(!auth->isLoggedIn());
    }

    void signInSucceeds()
    {
        service->on("POST", "/api/v1/auth/register/",
            ScriptedReply::json(201, QJsonObject{ { "access", "a" }, { "refresh", "r" }, { "user", profile } }));
        start(*service, false);
        QCoro::waitFor(auth->init());
        QVERIFY(QCoro::waitFor(auth->registerUser("ann@x.io", "ann", "password1")));
        QVERIFY(auth->isLoggedIn());
        QVERIFY(!auth->error());
        QVERIFY(auth->isPolling());

        // updateCredits while signed out changes nothing.
        QCoro::waitFor(auth->logout());
        QSignalSpy changes(auth.get(), &AuthProvider::changed);
        auth->updateCredits(5);
        QCOMPARE(changes.count(), 0);
    }
};

QTEST_GUILESS_MAIN(AuthProviderTest)
#include "auth_provider_test.moc"
