// ApiService against a real HTTP server on loopback: the channels, the
// refresh-and-repeat rule, maintenance replies, transport failures and the
// account and password-reset calls.
#include "fixtures/fake_service.h"
#include "services/api_service.h"

#include <QCoro/QCoroTask>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace velmora;
using namespace std::chrono_literals;
using velmora::test::FakeService;
using velmora::test::ScriptedReply;

namespace {

// These constants hold the path as the server sees it, prefix included. The calls below pass only
// "/auth/me/", because the configured base address supplies "/api/v1".
const QString mePath = QStringLiteral("/api/v1/auth/me/");
const QString refreshPath = QStringLiteral("/api/v1/auth/refresh/");

// A body that is not a JSON object gives an empty object here, so a later value() lookup fails its
// comparison instead of crashing.
QJsonObject bodyOf(const velmora::test::RecordedRequest &request)
{
    return QJsonDocument::fromJson(request.body).object();
}

} // namespace

// Qt Test calls init before each test function and before each data row, so every row starts with
// a new server, an empty store and a reconfigured ApiService. A failed check returns from the
// function at once, which is why shared settings are put back in init and not left to the end of a
// test.
class ApiServiceTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeService> service;
    // The service gets the address of this object, so it is a member that outlives each test
    // function. Tests read values directly to tell what was persisted apart from what the service
    // reports through hasAccessToken().
    MemoryTokenStore store;
    // This is the process-wide instance, so whatever one test leaves in it is still there for the
    // next until init configures it again.
    ApiService &api = ApiService::instance();

    // Puts the service in a known signed-in state. An empty string leaves that key out of the
    // store altogether, which is how a test asks for "access token but no refresh token".
    void useTokens(const QString &access, const QString &refresh)
    {
        store.values.clear();
        if (!access.isEmpty())
            store.values.insert(TokenStore::accessTokenKey, access);
        if (!refresh.isEmpty())
            store.values.insert(TokenStore::refreshTokenKey, refresh);
        // The store has to be filled before this call, and the wait makes sure loading has
        // finished before the test sends its first request.
        QCoro::waitFor(api.loadTokens());
    }
    // The prefix is joined as plain text, so a request for "/x/" arrives at the server as
    // "/api/v1/x/".
    void configureFor(FakeService &target) { api.configure(QUrl(target.origin().toString() + "/api/v1"), &store); }

private Q_SLOTS:
    void init()
    {
        // A new server also means no scripted replies and no recorded requests, so counts start
        // from zero. It must exist before configureFor, which reads its origin.
        service = std::make_unique<FakeService>();
        store.values.clear();
        // loginAndRegister turns this on and would leave it on if a check failed before its own
        // reset.
        store.failWrites = false;
        configureFor(*service);
        // healthCheck shortens this limit to 200 ms on the shared instance, so it is put back to a
        // generous value here.
        api.setHealthCheckTimeout(std::chrono::seconds(10));
    }

    // Each row describes one way a 401 on the profile call can go on. The expected call counts
    // matter as much as the status, since they show whether a refresh and a repeat took place.
    void refreshMatrix_data()
    {
        QTest::addColumn<bool>("refreshHeld");
        QTest::addColumn<QString>("refreshReply"); // "ok", "401", "drop", "no-access"
        // Zero means that no second reply is scripted, because the row expects no repeat.
        QTest::addColumn<int>("repeatStatus"); // status of the repeated call
        QTest::addColumn<int>("expectedStatus");
        QTest::addColumn<int>("expectedMeCalls");
        QTest::addColumn<int>("expectedRefreshCalls"); // -1: at least one
        QTest::addColumn<bool>("tokensKept");

        // With nothing to refresh with, the first 401 is the final answer: one profile call, no
        // refresh call, and the access token stays although the server refused it.
        QTest::newRow("no refresh token: 401 returned, tokens kept") << false << "" << 0 << 401 << 1 << 0 << true;
        QTest::newRow("refresh ok: repeated with the new token") << true << "ok" << 200 << 200 << 2 << 1 << true;
        // The rule repeats once and no more. The second 401 starts no further refresh, so the
        // counts stop at two and one, and the tokens survive because the refresh itself worked.
        QTest::newRow("refresh ok, repeat 401: second 401 returned") << true << "ok" << 401 << 401 << 2 << 1 << true;
        QTest::newRow("refresh refused: tokens cleared") << true << "401" << 0 << 401 << 1 << 1 << false;
        // (Qt's network stack sends a request again once when the connection drops
        // before any answer, so the refresh is tried once or twice.)
        QTest::newRow("refresh transport error: tokens cleared") << true << "drop" << 0 << 401 << 1 << -1 << false;
        // A 200 reply is not enough for the refresh to count as successful. Without an "access"
        // field it is treated like a refusal.
        QTest::newRow("refresh without access: tokens cleared") << true << "no-access" << 0 << 401 << 1 << 1 << false;
    }
    void refreshMatrix()
    {
        QFETCH(bool, refreshHeld);
        QFETCH(QString, refreshReply);
        QFETCH(int, repeatStatus);
        useTokens(QStringLiteral("old-access"), refreshHeld ? QStringLiteral("the-refresh") : QString());

        // Enqueued replies are used up in order, so the first profile call gets this 401 and a
        // repeat gets the next one. A reply set with on() stays in force for later calls.
        service->enqueue("GET", mePath, ScriptedReply::json(401, QJsonObject{ { "detail", "expired" } }));
        if (repeatStatus)
            service->enqueue("GET", mePath, ScriptedReply::json(repeatStatus, QJsonObject{ { "email", "a@b.c" } }));
        if (refreshReply == u"ok")
            service->on("POST", refreshPath,
                ScriptedReply::json(200, QJsonObject{ { "access", "new-access" }, { "refresh", "ignored" } }));
        else if (refreshReply == u"401")
            service->on("POST", refreshPath, ScriptedReply::json(401, QJsonObject{ { "detail", "bad" } }));
        else if (refreshReply == u"drop")
            service->on("POST", refreshPath, ScriptedReply::dropped());
        else if (refreshReply == u"no-access")
            service->on("POST", refreshPath, ScriptedReply::json(200, QJsonObject{ { "token", "x" } }));

        const auto response
            = QCoro::waitFor(api.connection().request(QStringLiteral("GET"), QStringLiteral("/auth/me/")));
        // A 401 is still an answer, so the result holds a value with a status. Errors are kept for
        // cases such as transport failures and maintenance.
        QVERIFY(response);
        QTEST(response->status, "expectedStatus");
        QTEST(int(service->count(mePath)), "expectedMeCalls");
        QFETCH(int, expectedRefreshCalls);
        // A dropped connection can lead to one or two refresh attempts, so an exact count would
        // make that row unreliable.
        if (expectedRefreshCalls < 0)
            QVERIFY(service->count(refreshPath) >= 1);
        else
            QCOMPARE(int(service->count(refreshPath)), expectedRefreshCalls);

        QFETCH(bool, tokensKept);
        // The service's own state and the store are checked separately, since clearing just one of
        // them would let the old token come back at the next load or linger until then.
        QCOMPARE(api.hasAccessToken(), tokensKept);
        QCOMPARE(store.values.contains(TokenStore::accessTokenKey), tokensKept);
        if (refreshReply == u"ok") {
            const auto calls = service->requestsTo(mePath);
            // The last profile call is the repeat, and it must carry the token from the refresh
            // reply instead of "old-access".
            QCOMPARE(calls.last().header("Authorization"), QByteArray("Bearer new-access"));
            QCOMPARE(bodyOf(service->requestsTo(refreshPath).first()).value("refresh").toString(),
                QStringLiteral("the-refresh"));
            // The refresh call identifies itself by the refresh token in its body, so the expired
            // access token must not go along as a header.
            QCOMPARE(service->requestsTo(refreshPath).first().header("Authorization"), QByteArray());
            QCOMPARE(store.values.value(TokenStore::accessTokenKey), QStringLiteral("new-access"));
            // The refresh reply also offered a refresh token, "ignored". Only the access token is
            // taken from it, and the stored refresh token stays as it was.
            QCOMPARE(store.values.value(TokenStore::refreshTokenKey), QStringLiteral("the-refresh"));
        }
    }

    // On the common path a maintenance reply becomes an error, whereas other statuses are returned
    // as answers. A refresh token is held throughout, so a missing refresh call is a decision and
    // not a lack of means.
    void maintenanceBeforeRefresh()
    {
        useTokens(QStringLiteral("a"), QStringLiteral("r"));
        service->on(
            "GET", mePath, ScriptedReply::json(503, QJsonObject{ { "maintenance", true }, { "retry_after", 30 } }));
        const auto response
            = QCoro::waitFor(api.connection().request(QStringLiteral("GET"), QStringLiteral("/auth/me/")));
        QVERIFY(!response);
        QCOMPARE(response.error().kind, ApiError::Kind::Maintenance);
        // The kind is compared first because a mismatch there leaves the function, so the
        // maintenance details are read only when they should be present.
        QCOMPARE(response.error().maintenance->retryAfter(), 30);
        QCOMPARE(service->count(refreshPath), 0);

        // The repeat after a refresh is checked too.
        service->enqueue("GET", mePath, ScriptedReply::json(401, QJsonObject()));
        service->on("POST", refreshPath, ScriptedReply::json(200, QJsonObject{ { "access", "b" } }));
        // The enqueued 401 is served first, the refresh yields "b", and the repeat then falls back
        // to the standing 503 set above, which must again come out as Maintenance.
        const auto repeated
            = QCoro::waitFor(api.connection().request(QStringLiteral("GET"), QStringLiteral("/auth/me/")));
        QVERIFY(!repeated);
        QCOMPARE(repeated.error().kind, ApiError::Kind::Maintenance);

        // A 503 that is no maintenance notice is an ordinary answer.
        service->on(
            "GET", mePath, ScriptedReply::json(503, QJsonObject{ { "maintenance", true }, { "retry_after", "soon" } }));
        // The retry_after here is text, not a number, and that alone disqualifies the notice.
        // Leaving the field out does not, as healthCheck shows with a notice that has only the
        // maintenance flag.
        const auto plain = QCoro::waitFor(api.connection().request(QStringLiteral("GET"), QStringLiteral("/auth/me/")));
        QVERIFY(plain);
        QCOMPARE(plain->status, 503);
    }

    void requestShape()
    {
        // Without an access token the common path sends no Authorization header.
        service->on("POST", "/api/v1/x/", ScriptedReply::json(200, QJsonObject()));
        // useTokens has not been called yet, so this also depends on configure() in init dropping
        // any token that an earlier test loaded.
        QVERIFY(QCoro::waitFor(api.connection().request(QStringLiteral("POST"), QStringLiteral("/x/"))));
        auto request = service->requestsTo("/api/v1/x/").last();
        QCOMPARE(request.header("Authorization"), QByteArray());
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        // A call without a body sends zero bytes, not "{}", although the content type still says
        // JSON.
        QVERIFY(request.body.isEmpty());

        useTokens(QStringLiteral("tok"), QStringLiteral("ref"));
        JsonBody body;
        body.insert(QStringLiteral("name"), QStringLiteral("My Key"));
        QVERIFY(QCoro::waitFor(api.connection().request(QStringLiteral("POST"), QStringLiteral("/x/"), body)));
        request = service->requestsTo("/api/v1/x/").last();
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer tok"));
        // The comparison is byte for byte: the JSON is compact, and the space inside the value is
        // kept.
        QCOMPARE(request.body, QByteArray(R"({"name":"My Key"})"));

        const auto put = QCoro::waitFor(api.connection().request(QStringLiteral("PUT"), QStringLiteral("/x/")));
        // An unsupported method comes back as an error result that names it, so callers handle it
        // like any other failed call.
        QVERIFY(!put);
        QCOMPARE(put.error().message, QStringLiteral("Unknown method: PUT"));
    }

    // Separates failures to get an answer by kind. A dropped connection and a refused one are both
    // Network, while a failed handshake has a kind of its own.
    void transportFailures()
    {
        service->on("GET", mePath, ScriptedReply::dropped());
        auto dropped = QCoro::waitFor(api.getMe());
        QVERIFY(!dropped);
        QCOMPARE(dropped.error().kind, ApiError::Kind::Network);

        // This server lives only until the end of the function, so the service is pointed back at
        // the main one as soon as the handshake case is done.
        FakeService tls(FakeService::Mode::BrokenTls);
        configureFor(tls);
        auto handshake = QCoro::waitFor(api.getMe());
        QVERIFY(!handshake);
        QCOMPARE(handshake.error().kind, ApiError::Kind::Tls);

        configureFor(*service);
        // From here on the main server accepts no connections, so this case comes last in the
        // function.
        service->refuse();
        auto refused = QCoro::waitFor(api.getMe());
        QVERIFY(!refused);
        QCOMPARE(refused.error().kind, ApiError::Kind::Network);
    }

    // The upload channel shares the refresh-and-repeat rule with the common path but differs in
    // its maintenance handling, its per-call time limit and its way of obtaining the body. The
    // steps build on each other's token state, so their order matters.
    void multipartUpload()
    {
        const QString path = QStringLiteral("/api/v1/auth/payments/p1/proof/");
        int formsBuilt = 0;
        // The channel takes a function instead of a finished form because a form's content is
        // consumed by sending, so a repeat needs a new one. The form has no parent and the lambda
        // keeps no pointer to it, which leaves its ownership to the caller. The counter shows how
        // often it was asked for.
        const auto makeForm = [&formsBuilt]() -> ApiResult<QHttpMultiPart *> {
            ++formsBuilt;
            auto *form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
            QHttpPart hash;
            hash.setHeader(QNetworkRequest::ContentDispositionHeader, QStringLiteral("form-data; name=\"tx_hash\""));
            hash.setBody("0xabc");
            form->append(hash);
            return form;
        };
        // The key is fixed outside the form builder, so both attempts of one upload carry the same
        // value and can be recognised as the same operation.
        const HeaderList key{ { "Idempotency-Key", "0123456789abcdef0123456789abcdef" } };

        // 401, refresh ok: repeated once with the new token and the same key.
        useTokens(QStringLiteral("old"), QStringLiteral("ref"));
        service->enqueue("POST", path, ScriptedReply::json(401, QJsonObject()));
        service->enqueue("POST", path, ScriptedReply::json(201, QJsonObject{ { "detail", "ok" } }));
        service->on("POST", refreshPath, ScriptedReply::json(200, QJsonObject{ { "access", "new" } }));
        auto uploaded
            = QCoro::waitFor(api.connection().multipart(QStringLiteral("/auth/payments/p1/proof/"), key, makeForm, 2s));
        QVERIFY(uploaded);
        QCOMPARE(uploaded->status, 201);
        // One form for the refused attempt and one for the repeat.
        QCOMPARE(formsBuilt, 2);
        const auto sent = service->requestsTo(path);
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent[0].header("Authorization"), QByteArray("Bearer old"));
        QCOMPARE(sent[1].header("Authorization"), QByteArray("Bearer new"));
        QCOMPARE(sent[0].header("Idempotency-Key"), sent[1].header("Idempotency-Key"));
        // The boundary is generated for each form, so only the fixed beginning of the header can
        // be compared.
        QVERIFY(sent[1].header("Content-Type").startsWith("multipart/form-data; boundary="));
        QVERIFY(sent[1].body.contains("name=\"tx_hash\"") && sent[1].body.contains("0xabc"));

        // 401, refresh refused: tokens cleared, the 401 returned.
        service->on("POST", path, ScriptedReply::json(401, QJsonObject()));
        service->on("POST", refreshPath, ScriptedReply::json(401, QJsonObject()));
        // The service still holds "new" and "ref" from the first upload, so this 401 does lead to
        // a refresh, which is now refused.
        QCOMPARE(
            QCoro::waitFor(api.connection().multipart(QStringLiteral("/auth/payments/p1/proof/"), key, makeForm, 2s))
                ->status,
            401);
        QVERIFY(!api.hasAccessToken() && store.values.isEmpty());

        // No maintenance check here; and the time limit covers the answer's head.
        service->on("POST", path, ScriptedReply::json(503, QJsonObject{ { "maintenance", true } }));
        // The common path would turn this same reply into a Maintenance error. The upload channel
        // hands the 503 back as a plain answer, so its callers must look at the status themselves.
        QCOMPARE(
            QCoro::waitFor(api.connection().multipart(QStringLiteral("/auth/payments/p1/proof/"), key, makeForm, 2s))
                ->status,
            503);
        service->on("POST", path, ScriptedReply::never());
        // The limit is cut from 2 s to 200 ms because the server never answers and the test has to
        // wait it out in full.
        const auto slow = QCoro::waitFor(
            api.connection().multipart(QStringLiteral("/auth/payments/p1/proof/"), key, makeForm, 200ms));
        QVERIFY(!slow);
        QCOMPARE(slow.error().kind, ApiError::Kind::Timeout);

        // A form that cannot be built fails without sending.
        const int before = service->count(path);
        // The count is compared with its earlier value, not with zero, since the uploads above
        // went to the same path. The builder's own error must come through unchanged.
        const auto unreadable = QCoro::waitFor(api.connection().multipart(
            QStringLiteral("/auth/payments/p1/proof/"), key,
            [] { return ApiResult<QHttpMultiPart *>(ApiError::other(QStringLiteral("file gone"))); }, 2s));
        QCOMPARE(unreadable.error().message, QStringLiteral("file gone"));
        QCOMPARE(service->count(path), before);
    }

    // The check asks whether the server can be reached, not whether it is well: a 500 passes, and
    // so does a 503 with plain text. A maintenance notice or silence fails it.
    void healthCheck()
    {
        const QString path = QStringLiteral("/api/v1/health/");
        service->enqueue("GET", path, ScriptedReply::json(500, QJsonObject{ { "error", "boom" } }));
        QVERIFY(QCoro::waitFor(api.healthCheck()));
        service->enqueue("GET", path, ScriptedReply::raw(503, "down", "text/plain"));
        QVERIFY(QCoro::waitFor(api.healthCheck()));
        service->enqueue("GET", path, ScriptedReply::json(503, QJsonObject{ { "maintenance", true } }));
        const auto maintenance = QCoro::waitFor(api.healthCheck());
        QVERIFY(!maintenance);
        QCOMPARE(maintenance.error().kind, ApiError::Kind::Maintenance);
        QCOMPARE(service->requestsTo(path).last().header("Content-Type"), QByteArray("application/json"));

        // Keeps the wait for the silent server short. The limit belongs to the service, not to the
        // single call.
        api.setHealthCheckTimeout(std::chrono::milliseconds(200));
        service->enqueue("GET", path, ScriptedReply::never());
        const auto timedOut = QCoro::waitFor(api.healthCheck());
        QVERIFY(!timedOut);
        QCOMPARE(timedOut.error().kind, ApiError::Kind::Timeout);
    }

    void loginAndRegister()
    {
        const QJsonObject user{ { "id", 1 }, { "email", "ann@x.io" } };
        service->on("POST", "/api/v1/auth/login/",
            ScriptedReply::json(200, QJsonObject{ { "access", "a" }, { "refresh", "r" }, { "user", user } }));
        // The spaces around the address and the password are deliberate: both must reach the
        // server untrimmed, as the body comparison below confirms.
        const auto login = QCoro::waitFor(api.login(QStringLiteral(" ann@x.io"), QStringLiteral(" pw ")));
        QVERIFY(login);
        // The result is the reply's JSON object with the HTTP status added under statusCode.
        QCOMPARE(login->value("statusCode").toInt(), 200);
        QCOMPARE(login->value("user").toObject(), user);
        QCOMPARE(store.values.value(TokenStore::accessTokenKey), QStringLiteral("a"));
        QCOMPARE(store.values.value(TokenStore::refreshTokenKey), QStringLiteral("r"));
        const auto sent = service->requestsTo("/api/v1/auth/login/").last();
        QCOMPARE(sent.body, QByteArray(R"({"email":" ann@x.io","password":" pw "})"));
        QCOMPARE(sent.header("Authorization"), QByteArray());

        // A body key named statusCode replaces the status.
        service->on("POST", "/api/v1/auth/login/",
            ScriptedReply::json(
                200, QJsonObject{ { "access", "a" }, { "refresh", "r" }, { "user", user }, { "statusCode", 418 } }));
        // The HTTP status is 200, but the body's own 418 wins, so statusCode can be trusted as the
        // real status only when the body has no such key.
        QCOMPARE(QCoro::waitFor(api.login("x", "y"))->value("statusCode").toInt(), 418);

        // Refused: the map, nothing stored. Success without tokens: a failure, nothing stored.
        store.values.clear();
        service->on("POST", "/api/v1/auth/login/", ScriptedReply::json(400, QJsonObject{ { "error", "Invalid" } }));
        // A refused sign-in is not an error result. The caller gets the server's object and has to
        // look at its "error" or statusCode.
        QCOMPARE(QCoro::waitFor(api.login("x", "y"))->value("error").toString(), QStringLiteral("Invalid"));
        service->on("POST", "/api/v1/auth/login/", ScriptedReply::json(200, QJsonObject{ { "access", "a" } }));
        // A 200 with an access token but no refresh token counts as a failure, so a half-complete
        // pair is never accepted.
        QVERIFY(!QCoro::waitFor(api.login("x", "y")));
        service->on("POST", "/api/v1/auth/login/", ScriptedReply::raw(502, "<html>Bad gateway</html>", "text/html"));
        QCOMPARE(QCoro::waitFor(api.login("x", "y")).error().kind, ApiError::Kind::Decode);
        // Tokens without a readable user: a failure, nothing stored.
        for (const QJsonValue &unreadable :
            { QJsonValue(), QJsonValue("ann"), QJsonValue(QJsonObject{ { "id", "1" } }) }) {
            // A user that is null, a bare string, or an object whose id is the text "1" instead of
            // a number makes the whole reply undecodable, even though both tokens are there.
            QJsonObject body{ { "access", "a" }, { "refresh", "r" } };
            if (!unreadable.isUndefined())
                body.insert("user", unreadable);
            service->on("POST", "/api/v1/auth/login/", ScriptedReply::json(200, body));
            const auto answer = QCoro::waitFor(api.login("x", "y"));
            QVERIFY(!answer);
            QCOMPARE(answer.error().kind, ApiError::Kind::Decode);
        }
        // The store was emptied before the refused sign-in, so this single check covers every
        // failed attempt since then. It shows that the reply is judged before its tokens are
        // written.
        QVERIFY(store.values.isEmpty());

        // A store that cannot write makes the sign-in fail.
        store.failWrites = true;
        service->on("POST", "/api/v1/auth/login/",
            ScriptedReply::json(200, QJsonObject{ { "access", "a" }, { "refresh", "r" }, { "user", user } }));
        QVERIFY(!QCoro::waitFor(api.login("x", "y")));
        // Registration below has to store its tokens, so writing must work again first.
        store.failWrites = false;

        service->on("POST", "/api/v1/auth/register/",
            ScriptedReply::json(201, QJsonObject{ { "access", "a2" }, { "refresh", "r2" }, { "user", user } }));
        const auto registered = QCoro::waitFor(api.registerUser("ann@x.io", "ann", "password1"));
        QVERIFY(registered);
        QCOMPARE(registered->value("statusCode").toInt(), 201);
        // The single password argument is sent twice, as password and password2. The keys are not
        // in alphabetical order, so this exact comparison also pins the order in which they are
        // inserted; a QJsonObject would have sorted them.
        QCOMPARE(service->requestsTo("/api/v1/auth/register/").last().body,
            QByteArray(R"({"email":"ann@x.io","username":"ann","password":"password1","password2":"password1"})"));
        QCOMPARE(store.values.value(TokenStore::accessTokenKey), QStringLiteral("a2"));
    }

    // The bearer token never reaches another origin: a redirect to another
    // port or host is not followed (the call fails and says why); one within
    // the origin still is.
    void bearerTokenStaysWithItsOrigin_data()
    {
        QTest::addColumn<QString>("target"); // "elsewhere" or "same origin"
        QTest::addColumn<QString>("channel");
        QTest::newRow("common path, another port") << "elsewhere"
                                                   << "common";
        QTest::newRow("upload, another port") << "elsewhere"
                                              << "multipart";
        QTest::newRow("common path, same origin") << "same origin"
                                                  << "common";
    }
    void bearerTokenStaysWithItsOrigin()
    {
        QFETCH(QString, target);
        QFETCH(QString, channel);
        // A second server on the same machine has another port, and a different port is enough to
        // make it a different origin.
        FakeService elsewhere;
        useTokens(QStringLiteral("secret-token"), QStringLiteral("ref"));
        const bool away = target == u"elsewhere";
        // Replies are scripted per method, and the two channels use different ones: the common
        // call below is a GET, the upload a POST.
        const QByteArray method = channel == u"common" ? "GET" : "POST";
        const QString landing = QStringLiteral("/api/v1/landing/");
        // The landing path is absolute, so resolving it keeps only the scheme, host and port of
        // the chosen server.
        const QUrl location = (away ? elsewhere.origin() : service->origin()).resolved(QUrl(landing));
        service->on(method, "/api/v1/keys/",
            ScriptedReply::raw(302, QByteArray()).withHeader("Location", location.toEncoded()));
        // Both servers would answer the landing page with 200, so a redirect that was wrongly
        // followed would show up as a success and a recorded request instead of failing for some
        // unrelated reason.
        service->on(method, landing, ScriptedReply::json(200, QJsonArray()));
        elsewhere.on(method, landing, ScriptedReply::json(200, QJsonArray()));

        const auto answer = channel == u"common"
            ? QCoro::waitFor(api.connection().request(QStringLiteral("GET"), QStringLiteral("/keys/")))
            : QCoro::waitFor(api.connection().multipart(
                QStringLiteral("/keys/"), {},
                [] { return ApiResult<QHttpMultiPart *>(new QHttpMultiPart(QHttpMultiPart::FormDataType)); }, 2s));
        // Checked for every row and before anything else: the other server must not have seen any
        // request, with or without a token.
        QVERIFY(elsewhere.requests().isEmpty());
        if (away) {
            QVERIFY(!answer);
            QVERIFY2(answer.error().message.contains(u"redirected"), qPrintable(answer.error().message));
            QCOMPARE(service->count(landing), 0);
            return;
        }
        // The message is read from the error only when there is no answer, since a successful
        // result has no error to read.
        QVERIFY2(answer, qPrintable(answer ? QString() : answer.error().message));
        QCOMPARE(answer->status, 200);
        // value(0) gives an empty request if nothing was recorded, so a missing call fails the
        // comparison instead of reading past the end of the list.
        QCOMPARE(service->requestsTo(landing).value(0).header("authorization"), QByteArray("Bearer secret-token"));
    }

    // Unlike the raw channel, these calls turn a bad status into a failure, so their callers never
    // receive an error object in place of data.
    void profileAndPoll()
    {
        useTokens(QStringLiteral("a"), QString());
        service->on("GET", mePath, ScriptedReply::json(200, QJsonObject{ { "email", "ann@x.io" } }));
        QCOMPARE(QCoro::waitFor(api.getMe())->value("email").toString(), QStringLiteral("ann@x.io"));
        // An error object is not a profile.
        service->on("GET", mePath, ScriptedReply::json(500, QJsonObject{ { "error", "db down" } }));
        QVERIFY(!QCoro::waitFor(api.getMe()));
        service->on("GET", mePath, ScriptedReply::json(200, QJsonArray{ 1 }));
        // The status is 200 and the body is valid JSON, but an array cannot be a profile, so the
        // shape alone causes the decode failure.
        QCOMPARE(QCoro::waitFor(api.getMe()).error().kind, ApiError::Kind::Decode);

        service->on("GET", "/api/v1/auth/poll/", ScriptedReply::json(200, QJsonObject{ { "credits", 12.5 } }));
        QCOMPARE(QCoro::waitFor(api.poll())->value("credits").toDouble(), 12.5);
        service->on("GET", "/api/v1/auth/poll/", ScriptedReply::json(500, QJsonObject()));
        // The reply has no error text of its own, so the message is built from the status code.
        QCOMPARE(QCoro::waitFor(api.poll()).error().message, QStringLiteral("Poll failed: 500"));
    }

    void passwordReset_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("ok");
        // The column holds a JSON value and not a string, because one row expects the number 5 to
        // come through with its type intact.
        QTest::addColumn<QJsonValue>("text"); // detail on success, error on failure

        QTest::newRow("accepted") << 200 << QByteArray(R"({"detail":"Code sent"})") << true << QJsonValue("Code sent");
        QTest::newRow("refused with error")
            << 400 << QByteArray(R"({"error":"Invalid code"})") << false << QJsonValue("Invalid code");
        QTest::newRow("refused without error")
            << 400 << QByteArray("{}") << false << QJsonValue("Verification failed.");
        QTest::newRow("error of another type is passed on")
            << 400 << QByteArray(R"({"error":5})") << false << QJsonValue(5);
        // The server did answer here, yet a body that cannot be parsed is reported with the same
        // text as a lost connection.
        QTest::newRow("not json") << 500 << QByteArray("Internal error") << false << QJsonValue("Connection error.");
    }
    void passwordReset()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        service->on("POST", "/api/v1/auth/desktop/verify-otp/", ScriptedReply::raw(status, body, "application/json"));
        // The argument order differs from the order in the body: code, confirmation, address, new
        // password. So "pw2" must arrive as confirm_password and "pw1" as new_password; two
        // different values are used so that a swap is noticed.
        const QJsonObject result = QCoro::waitFor(api.desktopVerifyOTP("123456", "pw2", "ann@x.io", "pw1"));
        QTEST(result.value("ok").toBool(), "ok");
        QFETCH(QJsonValue, text);
        // The text is under "detail" on success and under "error" otherwise, so the key is chosen
        // by the result's own ok flag, which was checked just above.
        QCOMPARE(result.value(result.value("ok").toBool() ? "detail" : "error"), text);
        QCOMPARE(service->requestsTo("/api/v1/auth/desktop/verify-otp/").last().body,
            QByteArray(R"({"email":"ann@x.io","code":"123456","new_password":"pw1","confirm_password":"pw2"})"));
    }

    // This call returns a plain object even when it fails, so both an unexplained refusal and a
    // lost connection must be told apart by the "error" text.
    void forgotPassword()
    {
        service->on("POST", "/api/v1/auth/desktop/forgot-password/", ScriptedReply::json(404, QJsonObject()));
        const QJsonObject result = QCoro::waitFor(api.desktopForgotPassword("ann@x.io"));
        QCOMPARE(result.value("error").toString(), QStringLiteral("Request failed."));
        service->refuse();
        QCOMPARE(QCoro::waitFor(api.desktopForgotPassword("ann@x.io")).value("error").toString(),
            QStringLiteral("Connection error."));
    }
};

// Runs the tests under a QCoreApplication, which provides the event loop that networking and the
// waits need, without requiring a display.
QTEST_GUILESS_MAIN(ApiServiceTest)
#include "api_service_test.moc"
