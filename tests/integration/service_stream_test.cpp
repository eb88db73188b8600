// Streaming and activity over HTTP: stream tokens, heartbeat billing, API
// keys on the streaming calls, the usage log and the dashboard.
#include "accounts.h"
#include "streaming.h"
#include "testkit/service_client.h"
#include "testkit/service_harness.h"
#include "usage_log.h"

#include <QDateTime>
#include <QTimeZone>
#include <QtTest>

#include <memory>

using namespace velmora::service;
using namespace velmora::service::testkit;

// Streams over HTTP against a service whose clock stands still, and checks what is billed, logged
// and summed up. Each test starts with a new service and a signed-up account from init().
// setCredits() fixes the balance, token() opens a session, advanceSeconds() moves the clock, and
// beat() bills the time passed at 2 credits a second. Balances and log entries are kept in
// thousandths of a credit, while replies give credits. The usage and dashboard tests write their
// log entries straight into the service instead of streaming.
class ServiceStreamTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<ServiceHarness> m_harness;
    // Sends as the account signed up in init(); tests that need another login make a client of
    // their own.
    std::unique_ptr<ServiceClient> m_client;
    ServiceClient::Account m_account;

    // The service runs in this process, so tests can reach its clock, accounts and usage log
    // without a request.
    Service &service() { return m_harness->service(); }
    // The clock takes whole milliseconds: 10.5 seconds become 10500, and anything finer is cut
    // off.
    void advanceSeconds(double s) { service().clock().advance(qint64(s * 1000)); }
    // Sets the balance by adding the difference, which is negative when the target is lower. From
    // 5 credits to 25 it adds 25000 - 5000 = 20000 thousandths. The account must exist, so this
    // works only after the sign-up in init().
    void setCredits(double credits)
    {
        const qint64 current = service().accounts().byId(m_account.id)->creditsMilli;
        service().accounts().addCredits(m_account.id, qint64(credits * 1000) - current);
    }
    HttpReply token(const QJsonObject &body = QJsonObject{ { "model", "lucy-latest" } })
    {
        return m_client->post(QStringLiteral("/stream/token/"), body);
    }
    // Gives only the body. Tests that also need the status send the request themselves.
    QJsonObject beat() { return m_client->send("POST", QStringLiteral("/stream/heartbeat/"), QByteArray()).object(); }

private Q_SLOTS:
    void init()
    {
        m_harness = std::make_unique<ServiceHarness>();
        QString error;
        QVERIFY2(m_harness->start(&error), qPrintable(error));
        // Billing is by the millisecond: only advance() may move time here.
        m_harness->service().clock().freeze();
        // The origin is read after start() has succeeded, when the service is listening.
        m_client = std::make_unique<ServiceClient>(m_harness->origin());
        m_account = m_client->signUp(QStringLiteral("streamer@example.com"), QStringLiteral("streamer"));
    }

    void cleanup()
    {
        // The client goes before the service it is connected to.
        m_client.reset();
        m_harness.reset();
    }

    void streamTokenNeedsTwentyCredits_data()
    {
        QTest::addColumn<double>("credits");
        QTest::addColumn<int>("status");
        QTest::newRow("none") << 0.0 << 402;
        // One thousandth below the limit, the smallest step a balance can take, so the limit is
        // tested with no gap on either side.
        QTest::newRow("19.999") << 19.999 << 402;
        QTest::newRow("exactly 20") << 20.0 << 200;
    }

    void streamTokenNeedsTwentyCredits()
    {
        QFETCH(double, credits);
        QFETCH(int, status);
        setCredits(credits);
        const HttpReply reply = token(QJsonObject{ { "model", "lucy-latest" },
            { "face_image", QString::fromLatin1(QByteArray("face").toBase64()) }, { "prompt", "a pirate" } });
        QCOMPARE(reply.status, status);
        const QJsonObject o = reply.object();
        // Asking for a token costs nothing, granted or refused: the balance in the reply is the
        // one just set.
        QCOMPARE(o.value("credits_remaining").toDouble(), credits);
        if (status == 200) {
            QVERIFY(o.value("token").toString().size() >= 32);
            QCOMPARE(o.value("credits_per_second").toDouble(), 2.0);
        } else {
            QCOMPARE(o.value("error").toString(),
                QStringLiteral("Not enough credits. You need at least 20 credits to start streaming."));
            QVERIFY(!o.contains("token"));
        }
    }

    void streamTokenChecksItsInput_data()
    {
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("face image not Base64")
            << QJsonObject{ { "model", "lucy-latest" }, { "face_image", "!!not base64!!" } } << 400;
        // This row names no model. The row further down with an empty body shows that this is
        // accepted, so the 400 comes from the image alone.
        QTest::newRow("face image a number") << QJsonObject{ { "face_image", 7 } } << 400;
        QTest::newRow("model with spaces") << QJsonObject{ { "model", "lucy latest" } } << 400;
        QTest::newRow("prompt a list") << QJsonObject{ { "prompt", QJsonArray{ "x" } } } << 400;
        QTest::newRow("no model: the default") << QJsonObject{} << 200;
        // Base64 adds a third, so these 3 MiB travel as 4 MiB of text and must still be accepted.
        QTest::newRow("a 3 MiB face image")
            << QJsonObject{ { "face_image", QString::fromLatin1(QByteArray(3 * 1024 * 1024, 'f').toBase64()) } } << 200;
        // Three bytes over 10 MiB make one more Base64 group: 13981020 characters instead of
        // 13981016. Size has its own status, 413, apart from the 400 for malformed input.
        QTest::newRow("a face image over 10 MiB")
            << QJsonObject{ { "face_image", QString::fromLatin1(QByteArray(10 * 1024 * 1024 + 3, 'f').toBase64()) } }
            << 413;
    }

    void streamTokenChecksItsInput()
    {
        QFETCH(QJsonObject, body);
        QFETCH(int, status);
        // Well above the 20 credits needed, so a refusal can only come from the input.
        setCredits(100);
        const HttpReply reply = token(body);
        QCOMPARE(reply.status, status);
        if (status == 200)
            QCOMPARE(reply.object().value("model").toString(), QStringLiteral("lucy-latest"));
        else
            QVERIFY(!reply.object().value("error").toString().isEmpty());
    }

    void heartbeatBillsTheTimeSinceTheLastBeat()
    {
        setCredits(1000);
        QCOMPARE(token().status, 200);
        advanceSeconds(10);
        QJsonObject o = beat();
        // 10 seconds at 2 credits make 20, and 1000 - 20 = 980.
        QCOMPARE(o.value("credits_remaining").toDouble(), 980.0);
        QCOMPARE(o.value("credits_billed").toDouble(), 20.0);
        // The default of true makes a reply without "stop" fail here instead of passing as false.
        QCOMPARE(o.value("stop").toBool(true), false);

        // Half seconds count too: 10.5 seconds cost 21, and 980 - 21 = 959.
        advanceSeconds(10.5);
        QCOMPARE(beat().value("credits_remaining").toDouble(), 959.0);
        // A late beat bills at most 15 seconds; an immediate one nothing.
        advanceSeconds(300);
        QCOMPARE(beat().value("credits_billed").toDouble(), 30.0);
        // The clock has not moved since the beat before. A result of 0 also shows that the 285
        // seconds above the limit are dropped, not carried over to the next beat.
        QCOMPARE(beat().value("credits_billed").toDouble(), 0.0);
        // 959 - 30 = 929, read through another call to show that the account itself was charged.
        QCOMPARE(m_client->get(QStringLiteral("/auth/poll/")).object().value("credits").toDouble(), 929.0);

        // One usage entry for the whole session.
        const QJsonArray usage = m_client->get(QStringLiteral("/auth/usage/")).array();
        QCOMPARE(usage.size(), 1);
        const QJsonObject entry = usage.first().toObject();
        QCOMPARE(entry.value("endpoint").toString(), QStringLiteral("realtime_token"));
        QCOMPARE(entry.value("model_used").toString(), QStringLiteral("lucy-latest"));
        // Later beats add to the entry of their session: 20 + 21 + 30 + 0 = 71, which is also 1000
        // - 929.
        QCOMPARE(entry.value("credits_used").toDouble(), 71.0);
        QVERIFY(entry.value("timestamp").toString().endsWith(u'Z'));
    }

    void firstBeatBillsAtMostOneInterval()
    {
        setCredits(1000);
        QCOMPARE(token().status, 200);
        advanceSeconds(90); // the page took its time before the stream started
        // The first beat after a token has a lower limit than later ones: 10 seconds, so 20
        // credits, against 15 seconds and 30 credits.
        QCOMPARE(beat().value("credits_billed").toDouble(), 20.0);
        // A new token starts a new session with its own usage entry.
        QCOMPARE(token().status, 200);
        advanceSeconds(4);
        // Counted from the new token: 4 seconds at 2 credits.
        QCOMPARE(beat().value("credits_billed").toDouble(), 8.0);
        QCOMPARE(m_client->get(QStringLiteral("/auth/usage/")).array().size(), 2);
    }

    void heartbeatStopsWhenTheBalanceIsSpent()
    {
        // Enough for the token and one full beat: 25 - 20 leaves 5.
        setCredits(25);
        QCOMPARE(token().status, 200);
        advanceSeconds(10);
        QJsonObject o = beat();
        QCOMPARE(o.value("credits_remaining").toDouble(), 5.0);
        QCOMPARE(o.value("stop").toBool(true), false);
        // Ten more seconds would cost 20, but only 5 are left. The beat takes those 5 and ends the
        // session.
        advanceSeconds(10);
        o = beat();
        QCOMPARE(o.value("credits_billed").toDouble(), 5.0); // never below zero
        QCOMPARE(o.value("credits_remaining").toDouble(), 0.0);
        QCOMPARE(o.value("stop").toBool(), true);
        // The session is over: later beats say stop and bill nothing.
        advanceSeconds(10);
        const HttpReply after = m_client->send("POST", QStringLiteral("/stream/heartbeat/"), QByteArray());
        // Once the session is over the status changes as well, from 200 with a stop flag to 409.
        QCOMPARE(after.status, 409);
        QCOMPARE(after.object().value("stop").toBool(), true);
        QCOMPARE(after.object().value("credits_remaining").toDouble(-1), 0.0);
        QCOMPARE(token().status, 402);
    }

    void heartbeatWithoutAStreamSaysStop()
    {
        setCredits(100);
        const HttpReply reply = m_client->send("POST", QStringLiteral("/stream/heartbeat/"), QByteArray());
        QCOMPARE(reply.status, 409);
        QCOMPARE(reply.object().value("stop").toBool(), true);
        // The refused beat still reports the balance, and nothing was taken from it.
        QCOMPARE(reply.object().value("credits_remaining").toDouble(), 100.0);
        m_client->setToken({});
        // Without a login the answer is 401, not the 409 for a missing stream.
        QCOMPARE(m_client->send("POST", QStringLiteral("/stream/heartbeat/"), QByteArray()).status, 401);
    }

    // A developer's own realtime key, from the config file or the
    // environment, is what the token call hands out; billing is unchanged.
    void ownRealtimeKeyIsTheStreamToken()
    {
        ServiceConfig config = ServiceHarness::testConfig();
        QString error;
        QVERIFY(config.applyJson(QJsonObject{ { "realtime_api_key", "from-file" } }, &error));
        QCOMPARE(config.realtimeApiKey, QStringLiteral("from-file"));
        // A key that is not text makes applyJson() return false.
        QVERIFY(!config.applyJson(QJsonObject{ { "realtime_api_key", 7 } }, &error));
        // The spaces around the value must be trimmed. The environment is applied after the file
        // and replaces its key.
        qputenv("VELMORA_REALTIME_API_KEY", " dev-key-123 ");
        config.applyEnvironment();
        // Unset as soon as it has been read, so the variable does not stay in the process for the
        // tests that follow.
        qunsetenv("VELMORA_REALTIME_API_KEY");
        QCOMPARE(config.realtimeApiKey, QStringLiteral("dev-key-123"));

        // A second service with its own configuration, running beside the one from init(). It
        // needs its own freeze(), because each service has its own clock.
        ServiceHarness own(config);
        QVERIFY2(own.start(&error), qPrintable(error));
        own.service().clock().freeze();
        ServiceClient client(own.origin());
        const auto account = client.signUp(QStringLiteral("dev@example.com"), QStringLiteral("dev"));
        // The amount is in thousandths, so this adds 100 credits.
        own.service().accounts().addCredits(account.id, 100 * 1000);
        const HttpReply reply
            = client.post(QStringLiteral("/stream/token/"), QJsonObject{ { "model", "lucy-latest" } });
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.object().value("token").toString(), QStringLiteral("dev-key-123"));
        own.service().clock().advance(10000);
        const QJsonObject beat = client.send("POST", QStringLiteral("/stream/heartbeat/"), QByteArray()).object();
        // 10000 ms cost 20 credits. A result of 80 also relies on a new account starting at zero.
        QCOMPARE(beat.value("credits_remaining").toDouble(), 80.0);
        // Without the setting, the service's own token.
        QVERIFY(token().object().value("token").toString() != QStringLiteral("dev-key-123"));
    }

    void apiKeysOpenTheStreamingCallsOnly()
    {
        setCredits(100);
        // The spaces around the name are there to be trimmed; those inside it stay.
        const HttpReply created = m_client->post(QStringLiteral("/keys/"), QJsonObject{ { "name", "  OBS rig  " } });
        QCOMPARE(created.status, 201);
        const QJsonObject key = created.object();
        QCOMPARE(key.value("name").toString(), QStringLiteral("OBS rig"));
        const QString secret = key.value("key").toString();
        QVERIFY(secret.startsWith(key.value("prefix").toString()));
        // isNull() is false for a field that is absent, so the reply must name the field and give
        // it as null until the key is used.
        QVERIFY(key.value("last_used_at").isNull());

        // A second client that holds only the key, as a program of the user would.
        ServiceClient program(m_harness->origin());
        program.setToken(secret);
        QCOMPARE(program.post(QStringLiteral("/stream/token/"), QJsonObject{}).status, 200);
        advanceSeconds(10);
        // 100 - 20 = 80: streaming with a key bills the account that made the key.
        QCOMPARE(program.send("POST", QStringLiteral("/stream/heartbeat/"), QByteArray())
                     .object()
                     .value("credits_remaining")
                     .toDouble(),
            80.0);
        // The same key opens no account page, although it is valid for streaming at this moment.
        QCOMPARE(program.get(QStringLiteral("/auth/me/")).status, 401);
        QVERIFY(m_client->get(QStringLiteral("/keys/")).array().first().toObject().value("last_used_at").isString());

        QCOMPARE(m_client->del(QStringLiteral("/keys/%1/").arg(key.value("id").toInteger())).status, 200);
        // Deleting a key takes effect with the next request; the program still holds the text, but
        // it no longer works.
        QCOMPARE(program.post(QStringLiteral("/stream/token/"), QJsonObject{}).status, 401);
    }

    void usageListsTheWholeLogNewestFirst()
    {
        // Entries lie one minute apart going back from now, so i = 0 is the newest. Even numbers
        // are realtime_token and odd ones queue_image, which lets the order be read off the
        // endpoint names.
        const qint64 now = service().clock().nowMs();
        for (int i = 0; i < 30; ++i)
            service().usage().record(m_account.id,
                i % 2 ? QStringLiteral("queue_image") : QStringLiteral("realtime_token"), QString(), 1500,
                now - i * 60000);
        const QJsonArray usage = m_client->get(QStringLiteral("/auth/usage/")).array();
        QCOMPARE(usage.size(), 30);
        QCOMPARE(usage.first().toObject().value("endpoint").toString(), QStringLiteral("realtime_token"));
        QCOMPARE(usage.at(1).toObject().value("endpoint").toString(), QStringLiteral("queue_image"));
        // An entry recorded with an empty model leaves the field out instead of sending empty
        // text.
        QVERIFY(!usage.at(1).toObject().contains("model_used"));
        QCOMPARE(usage.at(1).toObject().value("credits_used").toDouble(), 1.5);
        // Compared as text, so the timestamp format must sort in the order of time.
        QVERIFY(usage.first().toObject().value("timestamp").toString()
            > usage.last().toObject().value("timestamp").toString());
    }

    void dashboardSummarisesThirtyDays()
    {
        const QDateTime now = service().clock().now();
        // Counting from noon UTC keeps entries one and two hours earlier on the same date,
        // whatever the time at which the test runs. The frozen clock keeps that date the same
        // until the request.
        const qint64 todayNoon = QDateTime(now.date(), QTime(12, 0), QTimeZone::utc()).toMSecsSinceEpoch();
        const qint64 day = 24LL * 3600 * 1000;
        // Today (twice), 29 days ago, and 30 days ago (outside the window).
        service().usage().record(
            m_account.id, Streaming::kUsageEndpoint, QStringLiteral("lucy-latest"), 40000, todayNoon - 3600000);
        service().usage().record(m_account.id, QStringLiteral("queue_video"), QString(), 2500, todayNoon - 7200000);
        // With today as the first of 30 days, 29 days ago is the last one inside the window.
        service().usage().record(
            m_account.id, Streaming::kUsageEndpoint, QStringLiteral("lucy-latest"), 10000, todayNoon - 29 * day);
        // If this entry slipped in, the total would be 157.5 instead of 58.5.
        service().usage().record(
            m_account.id, Streaming::kUsageEndpoint, QStringLiteral("lucy-latest"), 99000, todayNoon - 30 * day);
        // One credit a day on six days, 10 to 15 days ago.
        for (int i = 0; i < 6; ++i)
            service().usage().record(
                m_account.id, QStringLiteral("queue_image"), QString(), 1000, todayNoon - (10 + i) * day);

        const HttpReply reply
            = m_client->get(QStringLiteral("/auth/dashboard/?days=30&activity_page=1&activity_page_size=8"));
        QCOMPARE(reply.status, 200);
        const QJsonObject o = reply.object();
        const QJsonArray daily = o.value("daily_usage").toArray();
        // Only eight of these days have any usage; the others are listed too. The list runs from
        // the oldest day to today.
        QCOMPARE(daily.size(), 30);
        QCOMPARE(daily.last().toObject().value("date").toString(), now.date().toString(Qt::ISODate));
        // Both entries of today: 40 + 2.5.
        QCOMPARE(daily.last().toObject().value("credits").toDouble(), 42.5);
        QCOMPARE(daily.first().toObject().value("credits").toDouble(), 10.0);
        // 42.5 for today, 10 for the first day and 6 for the days between make 58.5.
        QCOMPARE(o.value("total_credits_used").toDouble(), 58.5);
        QCOMPARE(o.value("plan").toString(), QStringLiteral("free"));
        // Ten entries at 8 a page make 2 pages. The ten include the one from 30 days ago: the
        // window limits the sums, not the activity list.
        QCOMPARE(o.value("activity_total_pages").toInt(), 2);
        QVERIFY(o.value("activity_total_pages").isDouble());
        const QJsonArray first = o.value("recent_activity").toArray();
        QCOMPARE(first.size(), 8);
        QCOMPARE(first.first().toObject().value("endpoint").toString(), QStringLiteral("realtime_token"));
        QCOMPARE(first.first().toObject().value("credits_used").toDouble(), 40.0);

        const QJsonObject second
            = m_client->get(QStringLiteral("/auth/dashboard/?days=30&activity_page=2&activity_page_size=8")).object();
        QCOMPARE(second.value("recent_activity").toArray().size(), 2);
        QCOMPARE(second.value("activity_page").toInt(), 2);
        // Pages count from 1. A page of 0 or a number of days that cannot be read is refused, not
        // replaced by a default.
        QCOMPARE(m_client->get(QStringLiteral("/auth/dashboard/?activity_page=0")).status, 400);
        QCOMPARE(m_client->get(QStringLiteral("/auth/dashboard/?days=abc")).status, 400);
    }

    void dashboardOfANewAccountIsEmpty()
    {
        const QJsonObject o
            = m_client->get(QStringLiteral("/auth/dashboard/?days=30&activity_page=1&activity_page_size=8")).object();
        // The chart has its 30 days even when nothing was ever used.
        QCOMPARE(o.value("daily_usage").toArray().size(), 30);
        QCOMPARE(o.value("total_credits_used").toDouble(-1), 0.0);
        QCOMPARE(o.value("recent_activity").toArray().size(), 0);
        // An empty list still counts as one page, so page 1 stays a valid request.
        QCOMPARE(o.value("activity_total_pages").toInt(), 1);
        QVERIFY(!o.contains("error") && !o.contains("detail"));
    }
};

QTEST_GUILESS_MAIN(ServiceStreamTest)
#include "service_stream_test.moc"
