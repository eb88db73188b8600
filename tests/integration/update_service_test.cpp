// The update check against a scripted service: the bare request it sends, one
// check at a time, what a newer release changes, and failures that change
// nothing and say nothing.
#include "fixtures/test_session.h"
#include "fixtures/test_support.h"
#include "services/api_service.h"
#include "services/update_service.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <QTest>

using namespace velmora;
using namespace std::chrono_literals;
using velmora::test::LogCapture;
using velmora::test::ScriptedReply;
using velmora::test::TestSession;
using velmora::test::waitUntil;

// Makes a scripted reply usable as a column of test data, which is how one test walks through many
// bad answers. Each test scripts what the service answers on versionPath, lets UpdateService run a
// check through the shared ApiService, and then looks at the release kept, the dismissal and the
// number of changed signals. init() makes the session before the update object, and cleanup()
// takes them down in reverse. A check is either awaited with QCoro::waitFor() or started with
// startCheck() and left running.
Q_DECLARE_METATYPE(velmora::test::ScriptedReply)

namespace {
const QString versionPath = TestSession::apiPath(QStringLiteral("/app/latest-version/"));

// A complete answer that the check accepts whenever the version is newer. Tests of incomplete
// answers build their own JSON.
ScriptedReply release(const QString &version, bool mandatory = false)
{
    return ScriptedReply::json(200,
        QJsonObject{ { "platform", "linux" }, { "version", version }, { "download_url", "https://velmora.app/dl" },
            { "release_notes", "Faster streams." }, { "mandatory", mandatory } });
}
} // namespace

class UpdateServiceTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestSession> session;
    std::unique_ptr<UpdateService> updates;

private Q_SLOTS:
    void init()
    {
        session = std::make_unique<TestSession>();
        updates = std::make_unique<UpdateService>(ApiService::instance());
    }
    void cleanup()
    {
        // The update object goes first, while the session it works with is still there.
        updates.reset();
        session.reset();
    }

    // GET with the platform of this build, no headers of ours (no token even
    // when one is held), and a newer release becomes `latest`.
    void newerReleaseIsKept()
    {
        // A token has to be held and loaded first; otherwise the missing authorization header
        // checked below would prove nothing.
        session->store().values = { { TokenStore::accessTokenKey, "acc" } };
        QCoro::waitFor(ApiService::instance().loadTokens());
        // Versions compare number by number: 1.0.10 is newer than 1.0.5 because 10 is greater than
        // 5, although as text it would sort before it.
        session->service().on("GET", versionPath, release(QStringLiteral("1.0.10"), true));
        QSignalSpy changed(updates.get(), &UpdateService::changed);

        QCoro::waitFor(updates->checkForUpdate());
        QCOMPARE(session->service().count(versionPath), 1);
        const auto sent = session->service().requestsTo(versionPath).first();
        QCOMPARE(sent.method, QByteArray("GET"));
        // The whole query is compared, so any further parameter would fail here.
        QCOMPARE(sent.query.toString(), QStringLiteral("platform=linux"));
        QVERIFY(sent.header("authorization").isEmpty());
        QVERIFY(sent.header("content-type").isEmpty());

        QVERIFY(updates->hasUpdate());
        QCOMPARE(updates->latest()->version(), QStringLiteral("1.0.10"));
        QCOMPARE(updates->latest()->downloadUrl(), QStringLiteral("https://velmora.app/dl"));
        QVERIFY(updates->latest()->mandatory());
        QCOMPARE(changed.count(), 1);
        QVERIFY(!updates->isChecking());
    }

    void oneCheckAtATime()
    {
        // The delay keeps the first check in flight while the next two are tried.
        session->service().on("GET", versionPath, release(QStringLiteral("1.1")).after(200));
        auto first = updates->checkForUpdate();
        // The check is under way as soon as it is called, before anything waits for it.
        QVERIFY(updates->isChecking());
        QCoro::waitFor(updates->checkForUpdate()); // returns at once
        updates->startCheck();
        QCoro::waitFor(std::move(first));
        // Neither the awaited call nor startCheck() sent a request while the first was open.
        QCOMPARE(session->service().count(versionPath), 1);
        QVERIFY(updates->hasUpdate());
        // Once over, the next check goes out.
        QCoro::waitFor(updates->checkForUpdate());
        QCOMPARE(session->service().count(versionPath), 2);
    }

    // A dismissed notice comes back with the next check that finds a newer release.
    void dismissalLastsUntilTheNextFind()
    {
        session->service().on("GET", versionPath, release(QStringLiteral("1.1")));
        QCoro::waitFor(updates->checkForUpdate());
        // Made after the first find, so it counts only the dismissal and the second find.
        QSignalSpy changed(updates.get(), &UpdateService::changed);
        updates->dismiss();
        QVERIFY(updates->dismissed());
        QCOMPARE(changed.count(), 1);
        QCoro::waitFor(updates->checkForUpdate());
        // The service still offers the same 1.1. Finding it again is enough to lift the dismissal
        // and to signal once more.
        QVERIFY(!updates->dismissed());
        QCOMPARE(changed.count(), 2);
    }

    void failuresChangeNothing_data()
    {
        QTest::addColumn<ScriptedReply>("reply");

        QTest::newRow("same version") << release(QStringLiteral("1.0.5"));
        QTest::newRow("four positions") << release(QStringLiteral("1.0.5.1"));
        QTest::newRow("older") << release(QStringLiteral("1.0.4"));
        QTest::newRow("404") << ScriptedReply::json(404, QJsonObject{ { "error", "none" } });
        // The body would pass as a newer release, so it is the status alone that rules it out.
        QTest::newRow("500 with a release body") << ScriptedReply::json(
            500, QJsonObject{ { "version", "9.0" }, { "download_url", "https://velmora.app/dl" } });
        QTest::newRow("no download_url") << ScriptedReply::json(200, QJsonObject{ { "version", "9.0" } });
        // Version and address are in order here; one field of the wrong type is enough to drop the
        // whole answer.
        QTest::newRow("platform not text") << ScriptedReply::json(
            200, QJsonObject{ { "platform", 1 }, { "version", "9.0" }, { "download_url", "https://velmora.app/dl" } });
        QTest::newRow("not JSON") << ScriptedReply::raw(200, "<html>", "text/html");
        QTest::newRow("a list") << ScriptedReply::raw(200, "[]", "application/json");
        QTest::newRow("maintenance") << ScriptedReply::json(503, QJsonObject{ { "maintenance", true } });
        QTest::newRow("connection dropped") << ScriptedReply::dropped();
        QTest::newRow("no answer in time") << ScriptedReply::never();
    }
    void failuresChangeNothing()
    {
        QFETCH(ScriptedReply, reply);
        // A release found earlier stays whatever later checks meet.
        session->service().enqueue("GET", versionPath, release(QStringLiteral("1.2")));
        QCoro::waitFor(updates->checkForUpdate());
        // Dismissed on purpose: a later check that took its answer for a find would lift this, as
        // the test above shows.
        updates->dismiss();
        // Shortened for the row that never answers, which ends only through this timeout.
        updates->setTimeout(300ms);

        session->service().on("GET", versionPath, reply);
        QSignalSpy changed(updates.get(), &UpdateService::changed);
        LogCapture log;
        QCoro::waitFor(updates->checkForUpdate());
        // (Qt's network layer itself resends a GET once when the connection drops.)
        QVERIFY(session->service().count(versionPath) >= 2);
        QCOMPARE(changed.count(), 0);
        // Even a valid answer with a lower version, such as 1.0.4, does not withdraw the 1.2 found
        // before.
        QCOMPARE(updates->latest()->version(), QStringLiteral("1.2"));
        QVERIFY(updates->dismissed());
        QVERIFY(!updates->isChecking());
        // (A maintenance reply also reaches the session, which says so itself.)
        QStringList lines = log.lines();
        // Only lines with the session's own beginning are taken out. Anything else logged during
        // the check fails the test.
        lines.removeIf([](const QString &line) { return line.startsWith(u"velmora.session: Maintenance mode: "); });
        QVERIFY2(lines.isEmpty(), qPrintable(lines.join('\n')));
    }

    void firstFailureLeavesNoNotice()
    {
        // A newer version without a download address, and no earlier find to fall back on.
        session->service().on("GET", versionPath, ScriptedReply::json(200, QJsonObject{ { "version", "2.0" } }));
        QCoro::waitFor(updates->checkForUpdate());
        QVERIFY(!updates->hasUpdate());
    }

    // The service object goes away with a check in flight: nothing is touched.
    void deletedWhileChecking()
    {
        session->service().on("GET", versionPath, release(QStringLiteral("1.1")).after(150));
        updates->startCheck();
        // Waits until the request has arrived, so the object is deleted between request and answer
        // and not before anything was sent.
        QVERIFY(waitUntil([&] { return session->service().count(versionPath) == 1; }));
        updates.reset();
        // Longer than the delay of the reply, so the answer comes in while the test still runs and
        // meets an object that is gone.
        QTest::qWait(300);
    }
};

QTEST_GUILESS_MAIN(UpdateServiceTest)
#include "update_service_test.moc"
