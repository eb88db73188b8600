// The service as a whole over HTTP: health and release checks, maintenance,
// exact paths, API keys, how bad requests are answered, and files only their
// owner can read.
#include "database.h"
#include "runtime_settings.h"
#include "testkit/service_client.h"
#include "testkit/service_harness.h"

#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace velmora::service;
using namespace velmora::service::testkit;

// Checks the service from outside, over HTTP, and from inside, through its settings, database and
// files. Each test, and each row of a data-driven test, gets a new service and a client already
// signed up, so settings changed in one never reach another. Most requests go through that client;
// rawExchange() writes bytes straight to a socket where a request has to be incomplete. The file
// permission test starts a second service of its own, because it has to prepare the folder first.
// Tests that need no session drop the token before they ask.
class ServicePlatformTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<ServiceHarness> m_harness;
    // Carries the session token from signUp(). Calling setToken({}) makes the requests that follow
    // anonymous.
    std::unique_ptr<ServiceClient> m_client;
    ServiceClient::Account m_account;

    // Reaches the running service directly, so a test can change a setting and see the effect on
    // the next request.
    Service &service() { return m_harness->service(); }

    // Sends raw bytes on one connection and returns what comes back within 10 s.
    // The service runs on this thread, so the wait spins the event loop.
    QByteArray rawExchange(const QByteArray &bytes)
    {
        QTcpSocket socket;
        QByteArray answer;
        // The bytes can only be sent once the connection stands, so the write waits for the
        // signal.
        QObject::connect(&socket, &QTcpSocket::connected, [&] { socket.write(bytes); });
        // TCP may deliver an answer in several pieces, so they are joined until the loop below
        // finds it complete.
        QObject::connect(&socket, &QTcpSocket::readyRead, [&] { answer += socket.readAll(); });
        socket.connectToHost(QHostAddress::LocalHost, m_harness->port());
        QElapsedTimer timer;
        timer.start();
        // An answer counts as complete when the headers have ended and the last byte closes a JSON
        // object. Without one the loop runs out and whatever arrived is returned, perhaps nothing,
        // which then fails the caller's check of the status line.
        while (timer.elapsed() < 10000 && !(answer.contains("\r\n\r\n") && answer.endsWith('}')))
            QTest::qWait(10);
        return answer;
    }

private Q_SLOTS:
    // Runs before every test and every data row, so each row starts with a new service and
    // account.
    void init()
    {
        m_harness = std::make_unique<ServiceHarness>();
        QString error;
        QVERIFY2(m_harness->start(&error), qPrintable(error));
        m_client = std::make_unique<ServiceClient>(m_harness->origin());
        m_account = m_client->signUp(QStringLiteral("ops@example.com"), QStringLiteral("ops"));
    }

    void cleanup()
    {
        // The client is dropped before the service it is connected to.
        m_client.reset();
        m_harness.reset();
    }

    // The database (e-mail addresses, password hashes), its "-wal" and "-shm"
    // files and the folders the service makes are the owner's alone, even in
    // a folder others can read; a database made earlier is narrowed when
    // opened. Folders that were there already are not changed.
    void filesArePrivate_data()
    {
        // The two rows differ in who makes the folders: the service, which must make them private,
        // or the test, whose folder permissions must then be kept.
        QTest::addColumn<bool>("existing");
        QTest::newRow("new database in new folders") << false;
        QTest::newRow("database made before, readable by all") << true;
    }
    void filesArePrivate()
    {
        QFETCH(bool, existing);
        // A mask of every group and other bit. A file is private when none of them is set; the
        // owner's bits are left out of the comparison.
        constexpr QFileDevice::Permissions othersMay = QFileDevice::ReadGroup | QFileDevice::WriteGroup
            | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
        // Mode 0755: everyone may read and enter, only the owner may write.
        constexpr QFileDevice::Permissions shared = QFileDevice::ReadOwner | QFileDevice::WriteOwner
            | QFileDevice::ExeOwner | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
            | QFileDevice::ExeOther;
        QTemporaryDir base;
        QVERIFY(QFile::setPermissions(base.path(), shared)); // like /tmp or a shared project folder
        const QString folder = base.filePath(QStringLiteral("data/velmora"));
        const QString db = folder + QStringLiteral("/service.db");
        if (existing) {
            QVERIFY(QDir().mkpath(folder));
            // mkpath() creates folders under the process umask, so both levels are set explicitly
            // to make the later comparison exact.
            QVERIFY(QFile::setPermissions(base.filePath(QStringLiteral("data")), shared));
            QVERIFY(QFile::setPermissions(folder, shared));
            // An empty file is enough, because SQLite treats a file of zero length as a new
            // database.
            QFile file(db);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.close();
            // Mode 0644, so the read bits of group and others must be gone after the service has
            // opened the file.
            QVERIFY(QFile::setPermissions(db,
                QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        }

        ServiceConfig config = ServiceHarness::testConfig();
        config.dbPath = db;
        // Separate from m_harness: this one uses the prepared path and stops at the end of the
        // function.
        ServiceHarness harness(config);
        QString error;
        QVERIFY2(harness.start(&error), qPrintable(error));
        ServiceClient client(harness.origin());
        client.signUp(QStringLiteral("ann@example.com"), QStringLiteral("ann")); // the WAL fills

        // Has to run while the service is still up, because SQLite normally removes the "-wal" and
        // "-shm" files when the last connection closes.
        for (const QString &file : { db, db + QStringLiteral("-wal"), db + QStringLiteral("-shm") }) {
            QVERIFY2(QFile::exists(file), qPrintable(file));
            QVERIFY2(!(QFile::permissions(file) & othersMay), qPrintable(file));
        }
        for (const QString &created : { folder, base.filePath(QStringLiteral("data")) }) {
            const QFileDevice::Permissions mode = QFile::permissions(created);
            // Folders made by the test must still be 0755, while those made by the service must
            // give group and others nothing.
            if (existing)
                QCOMPARE(mode & othersMay, shared & othersMay);
            else
                QVERIFY2(!(mode & othersMay), qPrintable(created));
        }
        // The base folder exists in both rows, so it must keep its permissions in both.
        QCOMPARE(QFile::permissions(base.path()) & othersMay, shared & othersMay);
    }

    void healthAnswersOk()
    {
        // Health must answer without a session, so the token from init() is dropped.
        m_client->setToken({});
        const HttpReply reply = m_client->get(QStringLiteral("/health/"));
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.object().value("status").toString(), QStringLiteral("ok"));
        QVERIFY(reply.header("Content-Type").startsWith("application/json"));
        QCOMPARE(reply.header("Cache-Control"), QByteArray("no-store"));
    }

    void latestVersionComesFromTheSettings()
    {
        m_client->setToken({});
        QJsonObject o = m_client->get(QStringLiteral("/app/latest-version/?platform=macos")).object();
        QCOMPARE(o.value("version").toString(), QStringLiteral("1.0.5"));
        QVERIFY(o.value("download_url").toString().startsWith(QStringLiteral("https://")));
        // The default of true makes a missing field fail, since it would then not compare equal to
        // false.
        QCOMPARE(o.value("mandatory").toBool(true), false);
        QCOMPARE(o.value("platform").toString(), QStringLiteral("macos"));

        // Stored for macos alone. The running service must use it on the next request, while linux
        // further down still gets 1.0.5.
        QVERIFY(service().settings().setRelease(QStringLiteral("macos"),
            { QStringLiteral("1.1.0"), QStringLiteral("https://example.com/v1.1.0"), QStringLiteral("Faster streams."),
                true }));
        o = m_client->get(QStringLiteral("/app/latest-version/?platform=macos")).object();
        QCOMPARE(o.value("version").toString(), QStringLiteral("1.1.0"));
        QCOMPARE(o.value("download_url").toString(), QStringLiteral("https://example.com/v1.1.0"));
        QCOMPARE(o.value("release_notes").toString(), QStringLiteral("Faster streams."));
        QCOMPARE(o.value("mandatory").toBool(), true);
        QCOMPARE(
            m_client->get(QStringLiteral("/app/latest-version/?platform=linux")).object().value("version").toString(),
            QStringLiteral("1.0.5"));
        // A missing platform and one that is not a known name are both refused with 400, rather
        // than answered with a default release.
        QCOMPARE(m_client->get(QStringLiteral("/app/latest-version/")).status, 400);
        QCOMPARE(m_client->get(QStringLiteral("/app/latest-version/?platform=../../x")).status, 400);
    }

    // The config file's default release is opened by clients in the browser:
    // an https address with a host, nothing else.
    void configReleaseNeedsAnHttpsAddress_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("https") << "https://velmora.app/download" << true;
        QTest::newRow("http") << "http://velmora.app/download" << false;
        QTest::newRow("file") << "file:///tmp/setup.sh" << false;
        QTest::newRow("custom scheme") << "velmora://update" << false;
        // Has the right scheme but nothing between the second and third slash, so the scheme alone
        // is not enough to be accepted.
        QTest::newRow("no host") << "https:///download" << false;
    }
    void configReleaseNeedsAnHttpsAddress()
    {
        QFETCH(QString, url);
        QFETCH(bool, accepted);
        ServiceConfig config = ServiceConfig::defaults();
        QString error;
        const QJsonObject file{ { "release", QJsonObject{ { "version", "1.2.0" }, { "download_url", url } } } };
        // applyJson() works on the configuration alone, so no request is made. The error text must
        // be filled exactly when the file is refused.
        QCOMPARE(config.applyJson(file, &error), accepted);
        QCOMPARE(error.isEmpty(), accepted);
    }

    void maintenanceAnswers503Everywhere_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::newRow("health") << QByteArray("GET") << "/health/";
        QTest::newRow("profile") << QByteArray("GET") << "/auth/me/";
        QTest::newRow("login") << QByteArray("POST") << "/auth/login/";
        QTest::newRow("packs") << QByteArray("GET") << "/auth/packs/";
        QTest::newRow("heartbeat") << QByteArray("POST") << "/stream/heartbeat/";
        // Outside maintenance an unknown path gives 404, so a 503 here shows that maintenance is
        // decided before the path is looked up.
        QTest::newRow("unknown path") << QByteArray("GET") << "/nothing/here/";
    }

    void maintenanceAnswers503Everywhere()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        // Neither a message nor a start time is set, which is why the checks below expect the
        // standard message and a null scheduled_start.
        MaintenanceState state;
        state.enabled = true;
        state.title = QStringLiteral("Upgrade");
        state.retryAfterSecs = 120;
        state.scheduledEnd = QStringLiteral("2030-01-01T10:00:00Z");
        QVERIFY(service().settings().setMaintenance(state));

        // Only POST rows carry a body, an empty JSON object.
        const HttpReply reply = m_client->send(method, path, method == "POST" ? QByteArray("{}") : QByteArray(),
            { { "Content-Type", "application/json" } });
        QCOMPARE(reply.status, 503);
        QCOMPARE(reply.header("Retry-After"), QByteArray("120"));
        const QJsonObject o = reply.object();
        // Compares with a JSON boolean, so a text "true" or a missing field would fail.
        QCOMPARE(o.value("maintenance"), QJsonValue(true));
        QCOMPARE(o.value("message").toString(), QStringLiteral("We are under maintenance. Please check back soon."));
        // The wait must be a JSON number here, while the Retry-After header above carries the same
        // 120 as text.
        QVERIFY(o.value("retry_after").isDouble());
        QCOMPARE(o.value("retry_after").toInteger(), 120);
        QVERIFY(o.value("scheduled_start").isNull());
        QCOMPARE(o.value("scheduled_end").toString(), state.scheduledEnd);
        QCOMPARE(o.value("title").toString(), QStringLiteral("Upgrade"));

        // Switching it off must take effect at once, without a restart.
        state.enabled = false;
        QVERIFY(service().settings().setMaintenance(state));
        QCOMPARE(m_client->get(QStringLiteral("/health/")).status, 200);
    }

    void pathsAndMethodsAreExact_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        // The 404 rows have a path that matches nothing, or an id that is not a number. The 405
        // rows have a known path and a method it does not take.
        QTest::addColumn<int>("status");
        QTest::newRow("no trailing slash") << QByteArray("GET") << "/auth/me" << 404;
        QTest::newRow("double slash") << QByteArray("GET") << "/auth//me/" << 404;
        QTest::newRow("unknown") << QByteArray("GET") << "/admin/" << 404;
        QTest::newRow("PUT on me") << QByteArray("PUT") << "/auth/me/" << 405;
        QTest::newRow("GET on login") << QByteArray("GET") << "/auth/login/" << 405;
        QTest::newRow("PATCH on keys") << QByteArray("PATCH") << "/keys/" << 405;
        QTest::newRow("DELETE key, not a number") << QByteArray("DELETE") << "/keys/abc/" << 404;
        QTest::newRow("status of nothing") << QByteArray("GET") << "/auth/nothing/status/" << 404;
    }

    void pathsAndMethodsAreExact()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(int, status);
        // The client is signed in, so a missing session cannot be what decides the status.
        const HttpReply reply = m_client->send(method, path, QByteArray());
        QCOMPARE(reply.status, status);
        QVERIFY(!reply.object().value("error").toString().isEmpty());
        // HTTP requires a 405 answer to list the permitted methods in Allow.
        if (status == 405)
            QVERIFY(!reply.header("Allow").isEmpty());
    }

    void malformedBodiesGetAClearError_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        const QStringList paths{ "/auth/login/", "/auth/register/", "/auth/refresh/", "/auth/desktop/forgot-password/",
            "/auth/desktop/verify-otp/", "/auth/desktop/change-password/", "/auth/payments/create/", "/keys/",
            "/stream/token/" };
        // Every field any of them reads, each with a wrong type.
        const QByteArray wrongTypes = R"({"email": {"$ne": 1}, "password": [1], "username": 5, "password2": false,
            "refresh": 1, "code": 123456, "new_password": [], "confirm_password": {}, "current_password": 1,
            "pack_id": 1, "currency": [], "name": 5, "model": [], "face_image": 1, "prompt": {}})";
        // Six bodies for each of the nine paths give 54 rows. The list, the text and null are
        // valid JSON but not objects, so parsing alone does not catch them.
        const QList<QPair<const char *, QByteArray>> bodies{ { "cut off", "{" }, { "a list", "[1,2]" },
            { "a text", "\"text\"" }, { "null", "null" }, { "wrong types", wrongTypes },
            { "not UTF-8", QByteArray("\xff\xfe{}", 4) } };
        for (const QString &path : paths) {
            for (const auto &[label, body] : bodies)
                QTest::addRow("%s %s", qPrintable(path), label) << path << body;
        }
    }

    void malformedBodiesGetAClearError()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        const HttpReply reply = m_client->send("POST", path, body, { { "Content-Type", "application/json" } });
        // Every path must answer 400, also those that would otherwise judge credentials or codes:
        // the shape of the body is checked before its meaning.
        QCOMPARE(reply.status, 400);
        const QJsonObject o = reply.object();
        QVERIFY2(o.value("error").isString() && !o.value("error").toString().isEmpty(), reply.body.constData());
        // Still serving, and the session still works.
        QCOMPARE(m_client->get(QStringLiteral("/auth/me/")).status, 200);
    }

    void oversizedRequestsAreRefusedBeforeTheyAreRead()
    {
        // A JSON body over 64 KiB.
        const QByteArray big = "{\"email\":\"" + QByteArray(70 * 1024, 'a') + "\"}";
        const HttpReply tooBig
            = m_client->send("POST", QStringLiteral("/auth/login/"), big, { { "Content-Type", "application/json" } });
        QCOMPARE(tooBig.status, 413);
        QVERIFY(!tooBig.object().value("error").toString().isEmpty());

        // A declared length far over the limit is answered at once, without the body.
        const QByteArray declared
            = rawExchange("POST /api/v1/auth/login/ HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                          "Content-Length: 999999999\r\n\r\n{");
        // Only one byte of the promised 999999999 was sent. A service that waited for the rest
        // would leave the answer empty when rawExchange() gives up.
        QVERIFY2(declared.startsWith("HTTP/1.1 413"), declared.constData());
        // Headers without an end.
        const QByteArray head = rawExchange("GET /api/v1/health/ HTTP/1.1\r\nX-Fill: " + QByteArray(80 * 1024, 'h'));
        QVERIFY2(head.startsWith("HTTP/1.1 431"), head.left(100).constData());

        // And the next request on a fresh connection is served as usual.
        QCOMPARE(m_client->get(QStringLiteral("/health/")).status, 200);
    }

    void apiKeysAreListedWithoutTheirSecret()
    {
        // An empty name is accepted and replaced with "My Key".
        const HttpReply created = m_client->post(QStringLiteral("/keys/"), QJsonObject{ { "name", "" } });
        QCOMPARE(created.status, 201);
        const QJsonObject key = created.object();
        QCOMPARE(key.value("name").toString(), QStringLiteral("My Key"));
        QVERIFY(key.value("id").isDouble());
        QVERIFY(key.value("created_at").toString().endsWith(u'Z'));
        // The answer to the creation is where the full key is handed out; the checks below make
        // sure the list does not repeat it.
        const QString secret = key.value("key").toString();
        QVERIFY(secret.size() > 40);
        // The prefix is the first 11 characters of the key, enough for its owner to recognise it
        // in the list.
        QCOMPARE(key.value("prefix").toString(), secret.left(11));

        const QJsonArray listed = m_client->get(QStringLiteral("/keys/")).array();
        QCOMPARE(listed.size(), 1);
        QVERIFY(!listed.first().toObject().contains("key"));
        // Searching the raw body also finds the key under another field name, which the check
        // above would miss.
        QVERIFY(!m_client->get(QStringLiteral("/keys/")).body.contains(secret.toUtf8()));
        // The database holds no key either.
        QVERIFY(!service()
                     .database()
                     .scalar(QStringLiteral("SELECT COUNT(*) FROM api_keys WHERE key_hash = ? OR prefix = ?"),
                         { secret, secret })
                     .toInt());

        ServiceClient other(m_harness->origin());
        other.signUp(QStringLiteral("nosy@example.com"), QStringLiteral("nosy"));
        const QString path = QStringLiteral("/keys/%1/").arg(key.value("id").toInteger());
        // Another user gets the same 404 as for a key that does not exist, so the answer does not
        // reveal that the id is in use.
        QCOMPARE(other.del(path).status, 404);
        // The owner's 200 also shows that the stranger's attempt left the key in place.
        QCOMPARE(m_client->del(path).status, 200);
        // Revoking twice is not repeated quietly: once the key is gone, its path gives 404.
        QCOMPARE(m_client->del(path).status, 404);
        QCOMPARE(m_client->get(QStringLiteral("/keys/")).array().size(), 0);
    }
};

QTEST_GUILESS_MAIN(ServicePlatformTest)
#include "service_platform_test.moc"
