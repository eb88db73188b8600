// The workspace pages' service calls against a scripted service: method, path
// and query, bearer token and body as sent, and how each call reads the answer
// (status kept, wrong body types, the revoke verdict with the service's reason).
#include "fixtures/fake_service.h"
#include "services/api_service.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace velmora;
using velmora::test::FakeService;
using velmora::test::ScriptedReply;

namespace {
// Full paths as the service receives them; they must agree with the base URL that init()
// configures. The query is recorded apart from the path.
const QString dashboardPath = QStringLiteral("/api/v1/auth/dashboard/");
const QString usagePath = QStringLiteral("/api/v1/auth/usage/");
const QString keysPath = QStringLiteral("/api/v1/keys/");
const QString refreshPath = QStringLiteral("/api/v1/auth/refresh/");
const QJsonObject maintenance{ { "maintenance", true }, { "message", "Back soon." } };
} // namespace

// Each test scripts replies on a fresh FakeService, runs one ApiService coroutine to its end with
// QCoro::waitFor, then inspects both the result and the request as recorded. An ApiService result
// is either a value or an ApiError, and much of what is tested here is which of the two an answer
// becomes.
class WorkspaceApiTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeService> service;
    // Handed to the ApiService by pointer, so it is a member and outlives the single test.
    MemoryTokenStore store;
    // One instance is shared by the whole process, so what a test leaves in it, such as a
    // refreshed token, carries over until init() sets it up again.
    ApiService &api = ApiService::instance();

private Q_SLOTS:
    // The order matters: the service must exist before its origin is known, and the store must be
    // filled before loadTokens() reads it. Waiting for the tokens lets the first call of a test
    // already carry access-1.
    void init()
    {
        service = std::make_unique<FakeService>();
        store.values = { { TokenStore::accessTokenKey, "access-1" }, { TokenStore::refreshTokenKey, "refresh-1" } };
        api.configure(QUrl(service->origin().toString() + "/api/v1"), &store);
        QCoro::waitFor(api.loadTokens());
    }

    void dashboardKeepsTheStatus()
    {
        // The body has a statusCode of its own, as text. The HTTP status must win: toInt() on the
        // text would give 0, not 200.
        service->enqueue("GET", dashboardPath,
            ScriptedReply::json(200, QJsonObject{ { "plan", "pro" }, { "statusCode", "from the body" } }));
        service->enqueue("GET", dashboardPath, ScriptedReply::json(500, QJsonObject{ { "error", "Boom." } }));

        const auto ok = QCoro::waitFor(api.getDashboard(3));
        QVERIFY(ok);
        QCOMPARE(ok->value(u"statusCode").toInt(), 200);
        QCOMPARE(ok->value(u"plan").toString(), QStringLiteral("pro"));
        const auto request = service->requestsTo(dashboardPath).first();
        QCOMPARE(request.method, QByteArray("GET"));
        // Only the page comes from the caller; the 30 days and the page size of 8 are added by the
        // call.
        QCOMPARE(request.query.toString(), QStringLiteral("days=30&activity_page=3&activity_page_size=8"));
        QCOMPARE(request.header("authorization"), QByteArray("Bearer access-1"));

        // An error status is an answer, not a failure.
        const auto failed = QCoro::waitFor(api.getDashboard(1));
        QVERIFY(failed);
        QCOMPARE(failed->value(u"statusCode").toInt(), 500);
        QCOMPARE(failed->value(u"error").toString(), QStringLiteral("Boom."));
    }

    // A 401 is refreshed once and the call repeated with the new token, as on
    // every call of the common path.
    void listsRepeatAfterRefresh()
    {
        // The queued 401 is used up by the first request; the standing reply set next answers the
        // repeat.
        service->enqueue("GET", keysPath, ScriptedReply::json(401, QJsonObject{ { "detail", "expired" } }));
        service->on("GET", keysPath, ScriptedReply::json(200, QJsonArray{ QJsonObject{ { "id", 1 } } }));
        service->on("POST", refreshPath, ScriptedReply::json(200, QJsonObject{ { "access", "access-2" } }));
        service->on("GET", usagePath, ScriptedReply::json(200, QJsonArray{ QJsonObject{ { "endpoint", "x" } } }));

        const auto keys = QCoro::waitFor(api.getApiKeys());
        QVERIFY(keys);
        QCOMPARE(keys->size(), 1);
        // The last request is the repeat, so it must carry the token from the refresh reply and
        // not the expired access-1.
        QCOMPARE(service->requestsTo(keysPath).last().header("authorization"), QByteArray("Bearer access-2"));

        const auto usage = QCoro::waitFor(api.getUsageHistory());
        QVERIFY(usage);
        QCOMPARE(usage->size(), 1);
        QCOMPARE(service->requestsTo(usagePath).first().method, QByteArray("GET"));
        // The whole history is asked for at once, with no page parameters.
        QVERIFY(service->requestsTo(usagePath).first().query.isEmpty());
    }

    void createSendsTheNameAndReturnsAnyAnswer()
    {
        service->enqueue("POST", keysPath,
            ScriptedReply::json(201, QJsonObject{ { "id", 9 }, { "name", "CI" }, { "key", "vk_full" } }));
        service->enqueue("POST", keysPath, ScriptedReply::json(400, QJsonObject{ { "error", "Too many keys." } }));

        // Quotes in the name check that the body is built as JSON and not by joining strings.
        const auto created = QCoro::waitFor(api.createApiKey(QStringLiteral("CI \"runner\"")));
        QVERIFY(created);
        QCOMPARE(created->value(u"key").toString(), QStringLiteral("vk_full"));
        const auto request = service->requestsTo(keysPath).first();
        QCOMPARE(request.body, QByteArray("{\"name\":\"CI \\\"runner\\\"\"}"));
        QCOMPARE(request.header("content-type"), QByteArray("application/json"));

        // A null name is sent as an empty string, not as JSON null, and the 400 comes back as a
        // value whose error the caller can read.
        const auto refused = QCoro::waitFor(api.createApiKey(QString()));
        QVERIFY(refused);
        QCOMPARE(refused->value(u"error").toString(), QStringLiteral("Too many keys."));
        QCOMPARE(service->requestsTo(keysPath).last().body, QByteArray(R"({"name":""})"));
    }

    // Every body here comes with status 200, so the failure can come from its shape alone. A list
    // wrapped in an object, as in {"results":[]}, is not unwrapped.
    void wrongBodiesFail_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QByteArray>("body");

        QTest::newRow("dashboard: list") << "dashboard" << QByteArray("[]");
        QTest::newRow("dashboard: not JSON") << "dashboard" << QByteArray("<html>");
        QTest::newRow("usage: object") << "usage" << QByteArray(R"({"results":[]})");
        QTest::newRow("keys: object") << "keys" << QByteArray(R"({"detail":"nope"})");
        QTest::newRow("create: list") << "create" << QByteArray("[]");
    }
    void wrongBodiesFail()
    {
        QFETCH(QString, call);
        QFETCH(QByteArray, body);
        const ScriptedReply reply = ScriptedReply::raw(200, body, "application/json");
        // The same reply stands on all four routes, so a row needs to name just the call to make.
        service->on("GET", dashboardPath, reply);
        service->on("GET", usagePath, reply);
        service->on("GET", keysPath, reply);
        service->on("POST", keysPath, reply);

        ApiError error;
        // Names that match no branch end up at createApiKey(), so a row for another call needs a
        // branch here as well.
        if (call == u"dashboard")
            error = QCoro::waitFor(api.getDashboard(1)).error();
        else if (call == u"usage")
            error = QCoro::waitFor(api.getUsageHistory()).error();
        else if (call == u"keys")
            error = QCoro::waitFor(api.getApiKeys()).error();
        else
            error = QCoro::waitFor(api.createApiKey(QStringLiteral("k"))).error();
        // Text that is not JSON and JSON of the wrong type are reported as the same kind.
        QCOMPARE(error.kind, ApiError::Kind::Decode);
    }

    // The maintenance flag in a 503 body makes the call fail with a kind of its own, so callers
    // can tell it from a list they could not decode.
    void maintenanceFails()
    {
        service->on("GET", usagePath, ScriptedReply::json(503, maintenance));
        const auto usage = QCoro::waitFor(api.getUsageHistory());
        QVERIFY(!usage);
        QCOMPARE(usage.error().kind, ApiError::Kind::Maintenance);
    }

    // The verdict is true for status 200 alone, whatever the body; even 204 counts as not revoked.
    // The reason is taken from "error" or "detail" when the revoke was refused, and stays empty on
    // success or when the body is not JSON.
    void revoke_data()
    {
        QTest::addColumn<qint64>("id");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("revoked");
        QTest::addColumn<QString>("reason");

        QTest::newRow("200") << qint64(42) << 200 << QByteArray(R"({"detail":"Key revoked."})") << true << "";
        QTest::newRow("200 with an empty body") << qint64(7) << 200 << QByteArray() << true << "";
        QTest::newRow("204 is not 200") << qint64(7) << 204 << QByteArray() << false << "";
        QTest::newRow("404 with error") << qint64(7) << 404 << QByteArray(R"({"error":"Key not found."})") << false
                                        << "Key not found.";
        QTest::newRow("403 with detail") << qint64(7) << 403 << QByteArray(R"({"detail":"Not yours."})") << false
                                         << "Not yours.";
        QTest::newRow("500 not JSON") << qint64(7) << 500 << QByteArray("Internal error") << false << "";
    }
    void revoke()
    {
        QFETCH(qint64, id);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        // The id becomes the last path segment, for example /api/v1/keys/42/.
        const QString path = keysPath + QString::number(id) + u'/';
        service->on("DELETE", path, ScriptedReply::raw(status, body, "application/json"));

        const auto result = QCoro::waitFor(api.revokeApiKey(id));
        // Any status, even 500, gives a result; the refusal is told by its revoked field.
        QVERIFY(result);
        QTEST(result->revoked, "revoked");
        QTEST(result->reason, "reason");
        const auto request = service->requestsTo(path).first();
        QCOMPARE(request.method, QByteArray("DELETE"));
        QVERIFY(request.body.isEmpty());
        QCOMPARE(request.header("authorization"), QByteArray("Bearer access-1"));
    }

    // Without an HTTP answer there is no verdict to give, so a dropped connection is an error,
    // unlike the refusals in revoke().
    void revokeTransportFailureFails()
    {
        service->on("DELETE", keysPath + "5/", ScriptedReply::dropped());
        const auto result = QCoro::waitFor(api.revokeApiKey(5));
        QVERIFY(!result);
        QCOMPARE(result.error().kind, ApiError::Kind::Network);
    }
};

QTEST_GUILESS_MAIN(WorkspaceApiTest)
#include "workspace_api_test.moc"
