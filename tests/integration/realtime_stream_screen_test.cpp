// The stream screen's state against a scripted service, with a stand-in for
// the web view: the boot and its failures, the heartbeat's answers, when the
// heartbeat runs and when it must not (the page's stream states among them),
// stop orders, the token renewal after a stop and its retries, the way back,
// disposal at each step, and what reaches the console.
#include "fixtures/test_session.h"
#include "fixtures/test_support.h"
#include "screens/stream/realtime_stream_screen.h"
#include "services/api_service.h"
#include "services/error_handler.h"
#include "stream/relay_server.h"
#include "utils/credit_display.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;
using namespace std::chrono_literals;
using velmora::test::LogCapture;
using velmora::test::ScriptedReply;
using velmora::test::TestSession;
using velmora::test::waitUntil;

namespace {

const QString mePath = TestSession::apiPath(QStringLiteral("/auth/me/"));
const QString tokenPath = TestSession::apiPath(QStringLiteral("/stream/token/"));
const QString beatPath = TestSession::apiPath(QStringLiteral("/stream/heartbeat/"));
const QString refreshPath = TestSession::apiPath(QStringLiteral("/auth/refresh/"));
const QString stopScript = QStringLiteral("stopStream();");

ScriptedReply tokenReply(const QString &token = QStringLiteral("tok-first-123"), double credits = 152)
{
    return ScriptedReply::json(
        200, QJsonObject{ { "token", token }, { "credits_remaining", credits }, { "credits_per_second", 2 } });
}

// What the state asked of the web view.
class FakePage : public StreamPageView
{
public:
    void runScript(const QString &script) override { scripts.append(script); }
    void reload() override { ++reloads; }
    int count(const QString &script) const { return int(scripts.count(script)); }
    // The argument of the last low-balance script ("" hides the warning).
    QString lowBalance() const
    {
        const QStringList shown = scripts.filter(QStringLiteral("setLowBalance('"));
        if (shown.isEmpty())
            return QStringLiteral("<none>");
        const QString &last = shown.last();
        const qsizetype from = last.indexOf(QStringLiteral("setLowBalance('")) + 15;
        return last.mid(from, last.indexOf(u'\'', from) - from);
    }

    QStringList scripts;
    int reloads = 0;
};

// A GET to the relay; the status and body once the server closes.
QPair<int, QByteArray> get(quint16 port, const QByteArray &path)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    socket.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n\r\n");
    QByteArray raw;
    waitUntil(
        [&] {
            raw += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        },
        5000);
    raw += socket.readAll();
    const qsizetype end = raw.indexOf("\r\n\r\n");
    return { raw.mid(9, 3).toInt(), end < 0 ? QByteArray() : raw.mid(end + 4) };
}

// What ends the billing of a stream.
enum StopEvent { Stopped, Error, Back, Reload, PageProcessEnded, SignOut, ErrorPhase, Failed, Ended };

} // namespace

Q_DECLARE_METATYPE(velmora::test::ScriptedReply)

class RealtimeStreamScreenTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestSession> session;
    std::unique_ptr<RealtimeStreamScreenState> state;
    std::unique_ptr<QTemporaryDir> dir;
    FakePage page;

    velmora::test::FakeService &service() { return session->service(); }

    std::unique_ptr<RealtimeStreamScreenState> makeState(std::optional<QString> prompt = std::nullopt)
    {
        auto made = std::make_unique<RealtimeStreamScreenState>();
        made->setAuth(&session->auth());
        made->setRouter(&session->router());
        made->setArguments({ QStringLiteral("lucy-latest"), prompt, QStringLiteral("QUJD") });
        made->setPreferencesFile(dir->filePath(QStringLiteral("settings.ini")));
        made->setPreferredPort(0); // any free port: others may want 8700
        made->setHeartbeatInterval(40);
        return made;
    }

    // A screen whose page is up, with the stand-in web view.
    void bootToReady()
    {
        service().on("POST", tokenPath, tokenReply());
        state->start();
        QVERIFY(waitUntil([&] { return state->phase() == RealtimeStreamScreenState::Ready; }));
        state->setPageView(&page);
    }

    // Starts the page's stream and waits until a heartbeat has answered.
    void streamUntilFirstAnswer()
    {
        QSignalSpy answered(state.get(), &RealtimeStreamScreenState::heartbeatAnswered);
        state->onStreamStarted();
        QVERIFY(state->heartbeatRunning());
        QVERIFY(waitUntil([&] { return answered.count() >= 1; }));
    }

    double sessionCredits() { return session->auth().user() ? session->auth().user()->credits() : -1; }

    // Once billing has stopped: the beats sent before have all reached the
    // service, and none follows in five intervals.
    void noMoreBeats(int sent)
    {
        QVERIFY(waitUntil([&] { return service().count(beatPath) == sent; }));
        QTest::qWait(200); // five intervals: none may beat
        QCOMPARE(service().count(beatPath), sent);
    }

private Q_SLOTS:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        session = std::make_unique<TestSession>();
        session->presetTokens();
        session->service().on("GET", mePath,
            ScriptedReply::json(200, QJsonObject{ { "id", 7 }, { "email", "ann@x.io" }, { "credits", 500 } }));
        session->start();
        QVERIFY(session->auth().isLoggedIn());
        state = makeState();
        page = FakePage();
    }
    void cleanup()
    {
        state.reset();
        session.reset();
        dir.reset();
    }

    // ---- boot ---------------------------------------------------------------

    void bootOutcomes_data()
    {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<int>("phase");
        QTest::addColumn<QString>("message");
        using S = RealtimeStreamScreenState;
        QTest::newRow("token") << tokenReply() << int(S::Ready) << QString();
        QTest::newRow("refused with the service's text")
            << ScriptedReply::json(402, QJsonObject{ { "error", "Not enough credits." } }) << int(S::Error)
            << QStringLiteral("Error: Exception: Not enough credits.");
        QTest::newRow("refused without a text") << ScriptedReply::json(500, QJsonObject{}) << int(S::Error)
                                                << QStringLiteral("Error: Exception: Failed to get stream token.");
        QTest::newRow("no token") << ScriptedReply::json(200, QJsonObject{ { "credits_remaining", 10 } })
                                  << int(S::Error)
                                  << QStringLiteral("Error: FormatException: the answer holds no stream token");
        QTest::newRow("token not a text") << ScriptedReply::json(200, QJsonObject{ { "token", 12 } }) << int(S::Error)
                                          << QStringLiteral("Error: FormatException: the answer holds no stream token");
        QTest::newRow("balance not a number")
            << ScriptedReply::json(200, QJsonObject{ { "token", "t-123" }, { "credits_remaining", "152" } })
            << int(S::Error) << QStringLiteral("Error: FormatException: the balance or the rate is not a number");
        QTest::newRow("connection dropped")
            << ScriptedReply::dropped() << int(S::Error) << ErrorHandler::connectionMessage;
        QTest::newRow("no answer in time")
            << ScriptedReply::never() << int(S::Error)
            << QStringLiteral("Error: TimeoutException after 0.3 s: no answer from 127.0.0.1");
    }

    void bootOutcomes()
    {
        QFETCH(ScriptedReply, reply);
        QFETCH(int, phase);
        QFETCH(QString, message);
        service().on("POST", tokenPath, reply);
        state->setTokenTimeout(300ms);
        QSignalSpy phases(state.get(), &RealtimeStreamScreenState::phaseChanged);
        state->start();
        QCOMPARE(state->phase(), RealtimeStreamScreenState::FetchingToken);
        QCOMPARE(state->loadingText(), QStringLiteral("Getting stream token…"));
        QVERIFY(waitUntil([&] { return state->phase() == phase; }, 8000));
        if (phase == RealtimeStreamScreenState::Error) {
            QCOMPARE(state->errorText(), message);
            QVERIFY(state->canRetry());
            QVERIFY(state->pageUrl().isEmpty());
            QCOMPARE(sessionCredits(), 500.0);
            return;
        }
        // Ready: the balance went to the session, the page is served at its
        // random path only, with the token and the balance in it.
        QCOMPARE(sessionCredits(), 152.0);
        QCOMPARE(state->creditsPerSecond(), 2.0);
        QCOMPARE(state->token(), QStringLiteral("tok-first-123"));
        const QUrl url = state->pageUrl();
        QCOMPARE(url.host(), QStringLiteral("127.0.0.1"));
        QCOMPARE(url.path().size(), 33);
        const auto served = get(quint16(url.port()), url.path().toLatin1());
        QCOMPARE(served.first, 200);
        QVERIFY(served.second.contains("const TOKEN = 'tok-first-123';"));
        QVERIFY(served.second.contains("const _initCr = '152.0';"));
        QCOMPARE(get(quint16(url.port()), "/").first, 404);
        // fetchingToken, startingServer, ready.
        QCOMPARE(phases.count(), 3);
    }

    void tokenRequestBodies_data()
    {
        QTest::addColumn<QVariant>("prompt");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("no prompt") << QVariant() << QByteArray(R"({"model":"lucy-latest","face_image":"QUJD"})");
        QTest::newRow("empty prompt") << QVariant(QString())
                                      << QByteArray(R"({"model":"lucy-latest","face_image":"QUJD"})");
        QTest::newRow("prompt") << QVariant(QStringLiteral("a pirate"))
                                << QByteArray(R"({"model":"lucy-latest","face_image":"QUJD","prompt":"a pirate"})");
    }

    // The boot sends the route's values with the bearer token; the renewal
    // after a stop never sends the prompt.
    void tokenRequestBodies()
    {
        QFETCH(QVariant, prompt);
        QFETCH(QByteArray, body);
        state = makeState(prompt.isValid() ? std::optional<QString>(prompt.toString()) : std::nullopt);
        bootToReady();
        const auto boot = service().requestsTo(tokenPath);
        QCOMPARE(boot.size(), 1);
        QCOMPARE(boot.first().body, body);
        QCOMPARE(boot.first().header("authorization"), QByteArray("Bearer access"));

        QSignalSpy renewed(state.get(), &RealtimeStreamScreenState::renewalFinished);
        state->onStreamStopped();
        QVERIFY(waitUntil([&] { return renewed.count() == 1; }));
        QCOMPARE(
            service().requestsTo(tokenPath).last().body, QByteArray(R"({"model":"lucy-latest","face_image":"QUJD"})"));
    }

    // "Try Again" runs the whole boot: a new token, then the server again.
    void tryAgainRunsTheWholeBoot()
    {
        service().enqueue("POST", tokenPath, ScriptedReply::json(500, QJsonObject{}));
        service().on("POST", tokenPath, tokenReply());
        state->start();
        QVERIFY(waitUntil([&] { return state->phase() == RealtimeStreamScreenState::Error; }));
        state->retry();
        QCOMPARE(state->phase(), RealtimeStreamScreenState::FetchingToken);
        QVERIFY(waitUntil([&] { return state->phase() == RealtimeStreamScreenState::Ready; }));
        QCOMPARE(service().count(tokenPath), 2);
        QVERIFY(state->server()->isListening());
    }

    // A missing SDK module is told on the console; the page is still served
    // and its module answers 404.
    void missingSdkModule()
    {
        LogCapture log;
        state->setSdkPath(dir->filePath(QStringLiteral("missing.js")));
        bootToReady();
        QVERIFY(log.linesStartingWith(QStringLiteral("velmora.stream: WARNING: ")).size() == 1);
        QCOMPARE(get(state->server()->port(), "/static/rt.js").first, 404);
    }

    // ---- heartbeat ------------------------------------------------------------

    void heartbeatAnswers_data()
    {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<double>("credits"); // the balance after it (152 unchanged)
        QTest::addColumn<bool>("stops");
        QTest::addColumn<QString>("badges"); // the page's badges, if pushed

        QTest::newRow("balance") << ScriptedReply::json(
            200, QJsonObject{ { "credits_remaining", 140.4 }, { "stop", false } })
                                 << 140.4 << false << QStringLiteral("140 cr|1m 10s left");
        QTest::newRow("stop at zero") << ScriptedReply::json(
            200, QJsonObject{ { "credits_remaining", 0 }, { "stop", true } })
                                      << 0.0 << true << QStringLiteral("0 cr|0s left");
        QTest::newRow("stop as text") << ScriptedReply::json(
            200, QJsonObject{ { "credits_remaining", 100 }, { "stop", "true" } })
                                      << 100.0 << false << QStringLiteral("100 cr|50s left");
        QTest::newRow("stop as a number")
            << ScriptedReply::json(200, QJsonObject{ { "stop", 1 } }) << 152.0 << false << QString();
        QTest::newRow("stop beside a wrong-typed balance")
            << ScriptedReply::json(409, QJsonObject{ { "credits_remaining", "none" }, { "stop", true } }) << 152.0
            << true << QString();
        QTest::newRow("error page") << ScriptedReply::raw(502, "<html>Bad gateway</html>", "text/html") << 152.0
                                    << false << QString();
        QTest::newRow("maintenance") << ScriptedReply::json(
            503, QJsonObject{ { "maintenance", true }, { "stop", true } })
                                     << 152.0 << false << QString();
    }

    void heartbeatAnswers()
    {
        QFETCH(ScriptedReply, reply);
        QFETCH(double, credits);
        QFETCH(bool, stops);
        QFETCH(QString, badges);
        bootToReady();
        service().on("POST", beatPath, ScriptedReply::json(200, QJsonObject{}));
        service().enqueue("POST", beatPath, reply);
        page.scripts.clear();
        streamUntilFirstAnswer();

        QCOMPARE(*state->creditsRemaining(), credits);
        QCOMPARE(sessionCredits(), credits);
        QCOMPARE(page.count(stopScript), stops ? 1 : 0);
        QCOMPARE(state->heartbeatRunning(), !stops);
        const QStringList hud = page.scripts.filter(QStringLiteral("hudCredits"));
        // One push when the stream started, one for an answer with a balance.
        QCOMPARE(hud.size(), badges.isEmpty() ? 1 : 2);
        if (!badges.isEmpty()) {
            const QStringList parts = badges.split(u'|');
            QVERIFY2(hud.last().contains(parts[0]) && hud.last().contains(parts[1]), qPrintable(hud.last()));
            // The balance is shown before the page is told to stop.
            if (stops)
                QVERIFY(page.scripts.indexOf(hud.last()) < page.scripts.indexOf(stopScript));
        }
        if (!stops) {
            // Failures are let go: the next beats still come.
            const int sent = service().count(beatPath);
            QVERIFY(waitUntil([&] { return service().count(beatPath) >= sent + 2; }));
        }
    }

    // Several beats in flight all answer "stop": the page is stopped once.
    void overlappingStopsActOnce()
    {
        bootToReady();
        service().on("POST", beatPath,
            ScriptedReply::json(200, QJsonObject{ { "credits_remaining", 0 }, { "stop", true } }).after(150));
        QSignalSpy answered(state.get(), &RealtimeStreamScreenState::heartbeatAnswered);
        state->onStreamStarted();
        QVERIFY(waitUntil([&] { return service().count(beatPath) >= 3; }));
        QVERIFY(waitUntil([&] { return answered.count() >= 3; }));
        QCOMPARE(page.count(stopScript), 1);
        QVERIFY(!state->heartbeatRunning());

        // A new stream gets its own stop (answers still due for the first
        // stream are not it).
        state->onStreamStarted();
        QVERIFY(waitUntil([&] { return page.count(stopScript) == 2; }));
        QVERIFY(!state->heartbeatRunning());
    }

    // Answers that arrive out of order: the newest balance stays.
    void olderAnswerNeverOverwritesNewer()
    {
        bootToReady();
        service().on("POST", beatPath, ScriptedReply::json(200, QJsonObject{}).after(2000));
        service().enqueue(
            "POST", beatPath, ScriptedReply::json(200, QJsonObject{ { "credits_remaining", 100 } }).after(400));
        service().enqueue("POST", beatPath, ScriptedReply::json(200, QJsonObject{ { "credits_remaining", 90 } }));
        QSignalSpy answered(state.get(), &RealtimeStreamScreenState::heartbeatAnswered);
        state->onStreamStarted();
        QVERIFY(waitUntil([&] { return answered.count() >= 2; }));
        QCOMPARE(*state->creditsRemaining(), 90.0);
        QCOMPARE(sessionCredits(), 90.0);
    }

    // A payment confirmed while streaming moves the session's balance: the
    // page's badges show it at once, and the next beat's answer still counts.
    void balanceFromElsewhereReachesThePage()
    {
        bootToReady();
        service().on("POST", beatPath, ScriptedReply::json(200, QJsonObject{ { "credits_remaining", 100 } }));
        streamUntilFirstAnswer();
        page.scripts.clear();
        service().on("POST", beatPath, ScriptedReply::json(200, QJsonObject{ { "credits_remaining", 5098 } }));

        session->auth().updateCredits(5100);
        QCOMPARE(*state->creditsRemaining(), 5100.0);
        const QStringList hud = page.scripts.filter(QStringLiteral("hudCredits"));
        QCOMPARE(hud.size(), 1);
        QVERIFY2(hud.last().contains(QStringLiteral("5100")), qPrintable(hud.last()));

        QVERIFY(waitUntil([&] { return state->creditsRemaining() == 5098.0; }));
        QCOMPARE(sessionCredits(), 5098.0);
    }

    // A beat that the service does not answer gives up in time; the beats
    // after it go on.
    void stalledBeatTimesOut()
    {
        bootToReady();
        state->setHeartbeatTimeout(200ms);
        service().on("POST", beatPath, ScriptedReply::json(200, QJsonObject{ { "credits_remaining", 99 } }));
        service().enqueue("POST", beatPath, ScriptedReply::never());
        QSignalSpy answered(state.get(), &RealtimeStreamScreenState::heartbeatAnswered);
        state->onStreamStarted();
        QVERIFY(waitUntil([&] { return *state->creditsRemaining() == 99.0; }));
        QVERIFY(waitUntil([&] { return answered.count() >= 3; }));
    }

    void heartbeatStopsOn_data()
    {
        QTest::addColumn<int>("event");
        QTest::newRow("the page stopped") << int(Stopped);
        QTest::newRow("the page's error") << int(Error);
        QTest::newRow("back") << int(Back);
        QTest::newRow("the page loads again") << int(Reload);
        QTest::newRow("the page's process ended") << int(PageProcessEnded);
        QTest::newRow("sign-out") << int(SignOut);
        QTest::newRow("a refused renewal") << int(ErrorPhase);
        QTest::newRow("the stream failed") << int(Failed);
        QTest::newRow("the AI service ended it") << int(Ended);
    }

    // While the page streams the heartbeat runs; after each of these no beat
    // is sent any more.
    void heartbeatStopsOn()
    {
        QFETCH(int, event);
        bootToReady();
        service().on("POST", beatPath, ScriptedReply::json(200, QJsonObject{ { "credits_remaining", 150 } }));
        streamUntilFirstAnswer();

        switch (event) {
        case Stopped:
            state->onStreamStopped();
            break;
        case Error:
            state->onError(QStringLiteral("boom"));
            break;
        case Back:
            state->onGoBack();
            break;
        case Reload:
            state->pageLoadingChanged(true, false, 0, QString());
            break;
        case PageProcessEnded:
            state->pageProcessEnded(2, 9);
            break;
        case SignOut:
            QCoro::waitFor(session->auth().logout());
            break;
        case ErrorPhase:
            service().on("POST", tokenPath, ScriptedReply::json(402, QJsonObject{ { "error", "No credits." } }));
            state->onStreamStopped();
            break;
        case Failed:
            state->onStreamState(
                QStringLiteral("failed"), QStringLiteral("The connection to the AI service was lost."));
            break;
        case Ended:
            state->onStreamState(QStringLiteral("ended"), QStringLiteral("The AI service ended the stream."));
            break;
        }
        QVERIFY(!state->heartbeatRunning());
        noMoreBeats(state->heartbeatsSent());
        if (QTest::currentTestFailed())
            return;

        switch (event) {
        case Back:
            QVERIFY(!state->server()->isListening());
            QVERIFY(waitUntil([&] { return session->router().location() == u"/playground"; }));
            break;
        case PageProcessEnded:
            QCOMPARE(state->phase(), RealtimeStreamScreenState::Error);
            QCOMPARE(state->errorText(), RealtimeStreamScreenState::pageEndedMessage);
            QVERIFY(state->canRetry());
            break;
        case SignOut:
            // The page is told to stop; only the way back is offered.
            QCOMPARE(page.count(stopScript), 1);
            QCOMPARE(state->phase(), RealtimeStreamScreenState::Error);
            QCOMPARE(state->errorText(), RealtimeStreamScreenState::signedOutMessage);
            QVERIFY(!state->canRetry());
            // A late message from the page starts nothing.
            state->onStreamStarted();
            QVERIFY(!state->heartbeatRunning());
            break;
        case ErrorPhase:
            QVERIFY(waitUntil([&] { return state->phase() == RealtimeStreamScreenState::Error; }));
            QCOMPARE(state->errorText(), QStringLiteral("No credits."));
            QCOMPARE(page.reloads, 0);
            break;
        default:
            QCOMPARE(state->phase(), RealtimeStreamScreenState::Ready);
        }
    }

    // ---- stop and renewal -------------------------------------------------------

    void renewalAfterStop_data()
    {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<QString>("token"); // the page's token afterwards
        QTest::addColumn<bool>("reloads");
        QTest::newRow("new token") << tokenReply(QStringLiteral("tok-second-456"), 90)
                                   << QStringLiteral("tok-second-456") << true;
        QTest::newRow("no token in the answer")
            << ScriptedReply::json(200, QJsonObject{}) << QStringLiteral("tok-first-123") << true;
        // Read as the first token is: a balance of the wrong type makes the answer unreadable.
        QTest::newRow("a balance that is no number")
            << ScriptedReply::json(200, QJsonObject{ { "token", "tok-odd" }, { "credits_remaining", "90" } })
            << QStringLiteral("tok-first-123") << true;
        QTest::newRow("refused: no page with the ended stream's token") << ScriptedReply::json(
            402, QJsonObject{ { "error", "Not enough credits. You need at least 20 credits to start streaming." } })
                                                                        << QStringLiteral("tok-first-123") << false;
    }

    void renewalAfterStop()
    {
        QFETCH(ScriptedReply, reply);
        QFETCH(QString, token);
        QFETCH(bool, reloads);
        bootToReady();
        service().on("POST", tokenPath, reply);
        QSignalSpy renewed(state.get(), &RealtimeStreamScreenState::renewalFinished);
        state->onStreamStopped();
        QVERIFY(waitUntil([&] { return renewed.count() == 1; }));
        QCOMPARE(state->token(), token);
        QCOMPARE(page.reloads, reloads ? 1 : 0);
        // The renewal's balance is not read.
        QCOMPARE(*state->creditsRemaining(), 152.0);
        if (reloads) {
            QCOMPARE(state->phase(), RealtimeStreamScreenState::Ready);
            const auto served = get(state->server()->port(), state->pageUrl().path().toLatin1());
            QVERIFY(served.second.contains("const TOKEN = '" + token.toLatin1() + "';"));
        } else {
            QCOMPARE(state->phase(), RealtimeStreamScreenState::Error);
            QCOMPARE(state->errorText(),
                QStringLiteral("Not enough credits. You need at least 20 credits to start streaming."));
            QVERIFY(state->canRetry());
        }
    }

    // A passing failure of the renewal is tried again, three times at most
    // with growing waits; a refusal is said at once.
    void renewalRetries_data()
    {
        QTest::addColumn<QList<ScriptedReply>>("replies");
        QTest::addColumn<int>("requests"); // token requests of the renewal, -1 to leave unchecked
        QTest::addColumn<QString>("error"); // the error overlay's text; empty: a new page
        const ScriptedReply fresh = tokenReply(QStringLiteral("tok-second-456"), 90);
        QTest::newRow("500, then a token") << QList{ ScriptedReply::json(500, QJsonObject{}), fresh } << 2 << QString();
        QTest::newRow("429, then a token") << QList{ ScriptedReply::json(429, QJsonObject{}), fresh } << 2 << QString();
        // (Qt's network stack may send a request again once by itself when
        // its connection drops: -1 leaves the number of requests unchecked.)
        QTest::newRow("connection lost every time")
            << QList<ScriptedReply>(8, ScriptedReply::dropped()) << -1 << ErrorHandler::connectionMessage;
        QTest::newRow("no answer in time, then a token") << QList{ ScriptedReply::never(), fresh } << 2 << QString();
        QTest::newRow("a gateway's error page, then a token")
            << QList{ ScriptedReply::raw(502, "<html>Bad gateway</html>", "text/html"), fresh } << 2 << QString();
        const ScriptedReply busy = ScriptedReply::json(503, QJsonObject{ { "error", "Busy, try later." } });
        QTest::newRow("failing every time")
            << QList{ busy, busy, busy, busy } << 4 << QStringLiteral("Busy, try later.");
        QTest::newRow("refused for lack of credits")
            << QList{ ScriptedReply::json(402, QJsonObject{ { "error", "Not enough credits." } }) } << 1
            << QStringLiteral("Not enough credits.");
        QTest::newRow("refused otherwise")
            << QList{ ScriptedReply::json(403, QJsonObject{}) } << 1 << QStringLiteral("Failed to get stream token.");
    }

    void renewalRetries()
    {
        QFETCH(QList<ScriptedReply>, replies);
        QFETCH(int, requests);
        QFETCH(QString, error);
        bootToReady();
        state->setTokenTimeout(300ms);
        state->setRenewalRetryWait(20);
        for (const ScriptedReply &reply : replies)
            service().enqueue("POST", tokenPath, reply);
        service().on("POST", tokenPath, ScriptedReply::json(500, QJsonObject{}));
        LogCapture log;
        QSignalSpy renewed(state.get(), &RealtimeStreamScreenState::renewalFinished);
        state->onStreamStopped();
        QVERIFY(waitUntil([&] { return renewed.count() == 1; }, 8000));
        if (requests >= 0)
            QCOMPARE(service().count(tokenPath), 1 + requests);
        if (error.isEmpty()) {
            QCOMPARE(state->phase(), RealtimeStreamScreenState::Ready);
            QCOMPARE(state->token(), QStringLiteral("tok-second-456"));
            QCOMPARE(page.reloads, 1);
        } else {
            QCOMPARE(state->phase(), RealtimeStreamScreenState::Error);
            QCOMPARE(state->errorText(), error);
            QCOMPARE(page.reloads, 0);
        }
        // Each wait is twice the one before.
        const QStringList waits = log.linesStartingWith(QStringLiteral("velmora.stream: No new stream token yet"));
        const QStringList expected{ QStringLiteral("20 ms"), QStringLiteral("40 ms"), QStringLiteral("80 ms") };
        QCOMPARE(waits.size(), requests < 0 ? RealtimeStreamScreenState::renewalRetries : requests - 1);
        for (int i = 0; i < waits.size(); ++i)
            QVERIFY2(waits.at(i).endsWith(expected.at(i)), qPrintable(waits.at(i)));
    }

    // After "Try Again" the page shows the new stream's balance, or none when
    // the service names none: never the previous stream's.
    void secondBootWithoutBalanceShowsNone()
    {
        bootToReady();
        QCOMPARE(state->creditsRemaining().value_or(-1), 152.0);
        service().on("POST", tokenPath, ScriptedReply::json(200, QJsonObject{ { "token", "tok-again-789" } }));
        state->retry();
        QVERIFY(waitUntil(
            [&] { return state->phase() == RealtimeStreamScreenState::Ready && state->token() == u"tok-again-789"; }));
        QVERIFY(!state->creditsRemaining());
        QVERIFY(state->buildHtml().contains("const _initCr = '';"));
        QCOMPARE(state->creditsPerSecond(), 2.0);
        // The session keeps the balance it knew.
        QCOMPARE(sessionCredits(), 152.0);
    }

    // The token request and the heartbeat refresh an expired login once and
    // send again with the new token, like every other call.
    void streamCallsRefreshOnce()
    {
        service().on("POST", refreshPath, ScriptedReply::json(200, QJsonObject{ { "access", "access-2" } }));
        service().enqueue("POST", tokenPath, ScriptedReply::json(401, QJsonObject{ { "detail", "expired" } }));
        bootToReady();
        const auto tokens = service().requestsTo(tokenPath);
        QCOMPARE(tokens.size(), 2);
        QCOMPARE(tokens.at(0).header("authorization"), QByteArray("Bearer access"));
        QCOMPARE(tokens.at(1).header("authorization"), QByteArray("Bearer access-2"));

        service().on("POST", refreshPath, ScriptedReply::json(200, QJsonObject{ { "access", "access-3" } }));
        service().enqueue("POST", beatPath, ScriptedReply::json(401, QJsonObject{ { "detail", "expired" } }));
        service().on("POST", beatPath, ScriptedReply::json(200, QJsonObject{ { "credits_remaining", 99 } }));
        state->setHeartbeatInterval(1500); // one beat at a time
        streamUntilFirstAnswer();
        QCOMPARE(state->creditsRemaining().value_or(-1), 99.0);
        const auto beats = service().requestsTo(beatPath);
        QVERIFY(beats.size() >= 2);
        QCOMPARE(beats.at(0).header("authorization"), QByteArray("Bearer access-2"));
        QCOMPARE(beats.at(1).header("authorization"), QByteArray("Bearer access-3"));
        QCOMPARE(service().count(refreshPath), 2);
        QVERIFY(session->auth().isLoggedIn());
    }

    // ---- stop orders ------------------------------------------------------------------

    // A stop order is obeyed even when the page reported its stream's start
    // again while the beat that carries it was on its way.
    void stopOrderHoldsAcrossARestart()
    {
        bootToReady();
        service().on("POST", beatPath, ScriptedReply::json(200, QJsonObject{ { "credits_remaining", 50 } }));
        service().enqueue("POST", beatPath,
            ScriptedReply::json(200, QJsonObject{ { "credits_remaining", 0 }, { "stop", true } }).after(300));
        state->onStreamStarted();
        QVERIFY(waitUntil([&] { return service().count(beatPath) >= 1; }));
        state->onStreamStarted(); // the SDK handed over its output again
        QVERIFY(waitUntil([&] { return page.count(stopScript) == 1; }));
        QVERIFY(!state->heartbeatRunning());
    }

    // A stop order that arrives between two starts is owed to the next one,
    // unless the service granted a new stream token since.
    void stopOrderBetweenStarts_data()
    {
        QTest::addColumn<bool>("renewed");
        QTest::newRow("owed to the next start") << false;
        QTest::newRow("a new token came first") << true;
    }

    void stopOrderBetweenStarts()
    {
        QFETCH(bool, renewed);
        bootToReady();
        service().on("POST", beatPath,
            ScriptedReply::json(200, QJsonObject{ { "credits_remaining", 0 }, { "stop", true } }).after(300));
        QSignalSpy answered(state.get(), &RealtimeStreamScreenState::heartbeatAnswered);
        state->onStreamStarted();
        QVERIFY(waitUntil([&] { return service().count(beatPath) >= 1; }));
        state->onError(QStringLiteral("camera unplugged"));
        QVERIFY(waitUntil([&] { return answered.count() >= 1; }));
        QCOMPARE(page.count(stopScript), 0);
        if (renewed) {
            service().on("POST", tokenPath, tokenReply(QStringLiteral("tok-second-456"), 300));
            QSignalSpy renewal(state.get(), &RealtimeStreamScreenState::renewalFinished);
            state->onStreamStopped();
            QVERIFY(waitUntil([&] { return renewal.count() == 1; }));
        }
        state->onStreamStarted();
        QCOMPARE(page.count(stopScript), renewed ? 0 : 1);
        QCOMPARE(state->heartbeatRunning(), renewed);
    }

    // ---- the page's stream states --------------------------------------------------------

    void deadStreamStopsBillingOnce_data()
    {
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("failed, then the error") << QStringList{ "reconnecting", "failed", "error" };
        QTest::newRow("the error, then failed") << QStringList{ "error", "failed" };
        QTest::newRow("ended, then stopped") << QStringList{ "stalled", "ended", "stopped", "failed" };
        QTest::newRow("failed twice") << QStringList{ "failed", "failed", "error", "stopped" };
    }

    // However the page reports its stream's death, billing stops once (one
    // line on the console, one change of heartbeatRunning), no beat follows,
    // and a beat that was on its way still brings the session its balance.
    void deadStreamStopsBillingOnce()
    {
        QFETCH(QStringList, messages);
        bootToReady();
        service().on("POST", tokenPath, ScriptedReply::never()); // the renewal after a stop
        service().on("POST", beatPath, ScriptedReply::json(200, QJsonObject{ { "credits_remaining", 150 } }));
        streamUntilFirstAnswer();
        QCOMPARE(sessionCredits(), 150.0);
        service().on(
            "POST", beatPath, ScriptedReply::json(200, QJsonObject{ { "credits_remaining", 140 } }).after(300));
        const int before = service().count(beatPath);
        QVERIFY(waitUntil([&] { return service().count(beatPath) > before; }));

        LogCapture log;
        QSignalSpy running(state.get(), &RealtimeStreamScreenState::heartbeatRunningChanged);
        for (const QString &message : messages) {
            if (message == u"error")
                state->onError(QStringLiteral("The connection to the AI service was lost."));
            else if (message == u"stopped")
                state->onStreamStopped();
            else
                state->onStreamState(message, QStringLiteral("why: tok-first-123"));
        }
        QVERIFY(!state->heartbeatRunning());
        QCOMPARE(running.count(), 1);
        QCOMPARE(log.linesStartingWith(QStringLiteral("velmora.stream: Heartbeat stopped")).size(), 1);
        // The beat on its way when the stream died was billed: its balance counts.
        QVERIFY(waitUntil([&] { return sessionCredits() == 140.0; }));
        noMoreBeats(state->heartbeatsSent());
        QVERIFY(!log.contains(QStringLiteral("tok-first-123")));
    }

    // A reconnection, a stall and the queue keep the heartbeat; each change
    // of state is logged once, and a state the screen does not know is let go.
    void passingStatesKeepBilling()
    {
        bootToReady();
        service().on("POST", beatPath, ScriptedReply::json(200, QJsonObject{ { "credits_remaining", 150 } }));
        LogCapture log;
        QSignalSpy states(state.get(), &RealtimeStreamScreenState::streamStateChanged);
        state->onStreamState(QStringLiteral("queued"), QStringLiteral("position 3"));
        state->onStreamState(QStringLiteral("queued"), QStringLiteral("position 2"));
        streamUntilFirstAnswer();
        for (const char *message : { "reconnecting", "reconnecting", "live", "stalled", "stalled", "live" })
            state->onStreamState(QString::fromLatin1(message), QString());
        state->onStreamState(QStringLiteral("exploded"), QStringLiteral("x"));
        QCOMPARE(state->streamState(), QStringLiteral("live"));
        QVERIFY(state->heartbeatRunning());
        const int sent = service().count(beatPath);
        QVERIFY(waitUntil([&] { return service().count(beatPath) >= sent + 2; }));
        QCOMPARE(log.linesStartingWith(QStringLiteral("velmora.stream: Stream ")),
            QStringList({ QStringLiteral("velmora.stream: Stream queued: position 3"),
                QStringLiteral("velmora.stream: Stream live"), QStringLiteral("velmora.stream: Stream reconnecting"),
                QStringLiteral("velmora.stream: Stream live"), QStringLiteral("velmora.stream: Stream stalled"),
                QStringLiteral("velmora.stream: Stream live") }));
        QCOMPARE(states.count(), 6);
    }

    // ---- the page's balance ----------------------------------------------------------

    // While live, under a minute of streaming left shows the warning with the
    // time left; more balance, or the end of billing, takes it away.
    void lowBalanceWarning()
    {
        bootToReady();
        service().on("POST", beatPath, ScriptedReply::json(200, QJsonObject{ { "credits_remaining", 84 } }));
        // The page's first load shows the balance and the time left at once.
        state->pageLoadingChanged(false, false, 0, QString());
        QVERIFY(page.scripts.filter(QStringLiteral("1m 16s left")).size() == 1);
        QCOMPARE(page.lowBalance(), QString()); // not live
        state->onStreamStarted();
        QCOMPARE(page.lowBalance(), QString()); // 76 s left
        QVERIFY(waitUntil([&] { return page.lowBalance() == u"42s left"; }));
        service().on("POST", beatPath, ScriptedReply::json(200, QJsonObject{ { "credits_remaining", 4880 } }));
        QVERIFY(waitUntil([&] { return page.lowBalance().isEmpty(); }));
        service().on("POST", beatPath, ScriptedReply::json(200, QJsonObject{ { "credits_remaining", 20 } }));
        QVERIFY(waitUntil([&] { return page.lowBalance() == u"10s left"; }));
        state->onStreamStopped();
        QCOMPARE(page.lowBalance(), QString());
    }

    // ---- leaving and disposal -------------------------------------------------------

    // Back closes the server before the navigation; the disposal that follows
    // finds it closed.
    void backClosesTheServerFirst()
    {
        bootToReady();
        const quint16 port = state->server()->port();
        session->router().replace(QStringLiteral("/stream"));
        state->goBack();
        QVERIFY(!state->server()->isListening());
        QCOMPARE(session->router().location(), QStringLiteral("/stream"));
        QVERIFY(waitUntil([&] { return session->router().location() == u"/playground"; }));
        state.reset();
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(!probe.waitForConnected(1000));
    }

    void disposalAtEachStep_data()
    {
        QTest::addColumn<int>("step");
        QTest::newRow("waiting for the token") << 0;
        QTest::newRow("ready, with a viewer") << 1;
        QTest::newRow("streaming, a beat in flight") << 2;
        QTest::newRow("renewing the token") << 3;
    }

    void disposalAtEachStep()
    {
        QFETCH(int, step);
        if (step == 0) {
            service().on("POST", tokenPath, tokenReply().after(300));
            state->start();
            QVERIFY(waitUntil([&] { return service().count(tokenPath) == 1; }));
            state.reset();
            QTest::qWait(500); // the answer arrives to nobody
            QCOMPARE(sessionCredits(), 500.0);
            return;
        }
        bootToReady();
        const quint16 port = state->server()->port();
        QTcpSocket viewer;
        viewer.connectToHost(QHostAddress::LocalHost, port);
        viewer.write("GET /stream HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n\r\n");
        QVERIFY(waitUntil([&] { return state->server()->viewerCount() == 1; }));
        if (step == 2) {
            service().on(
                "POST", beatPath, ScriptedReply::json(200, QJsonObject{ { "credits_remaining", 1 } }).after(300));
            state->onStreamStarted();
            QVERIFY(waitUntil([&] { return service().count(beatPath) >= 1; }));
        }
        if (step == 3) {
            service().on("POST", tokenPath, tokenReply().after(300));
            state->onStreamStopped();
        }
        const int sent = state->heartbeatsSent();
        state.reset();
        // The viewer's response is closed and the port let go.
        QVERIFY(waitUntil([&] { return viewer.state() == QAbstractSocket::UnconnectedState; }));
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(!probe.waitForConnected(1000));
        noMoreBeats(sent);
        QCOMPARE(sessionCredits(), 152.0);
    }

    // ---- the web view -------------------------------------------------------------

    // Camera and microphone, only for the relay's own origin; no navigation away.
    void permissionsAndNavigation()
    {
        bootToReady();
        LogCapture log;
        const QUrl own(state->relayOrigin());
        QVERIFY(state->allowsPermission(own, true, false));
        // The page asks for no audio: the microphone is never granted.
        QVERIFY(!state->allowsPermission(own, true, true));
        QVERIFY(!state->allowsPermission(own, false, true));
        QVERIFY(!state->allowsPermission(own, false, false));
        QVERIFY(!state->allowsPermission(QUrl(QStringLiteral("https://example.com")), true, false));
        QUrl otherPort = own;
        otherPort.setPort(own.port() + 1);
        QVERIFY(!state->allowsPermission(otherPort, true, false));
        QCOMPARE(log.linesStartingWith(QStringLiteral("velmora.stream: Permission: ")),
            QStringList({ QStringLiteral("velmora.stream: Permission: camera") }));

        QVERIFY(state->allowsNavigation(state->pageUrl()));
        QVERIFY(!state->allowsNavigation(QUrl(QStringLiteral("https://example.com/?t=x"))));
        QVERIFY(!state->allowsNavigation(otherPort));
        QVERIFY(!state->allowsNavigation(QUrl(QStringLiteral("http://localhost:%1/").arg(own.port()))));
    }

    // Console lines and the page's errors never carry the stream token.
    void consoleLinesHideTheToken()
    {
        bootToReady();
        LogCapture log;
        state->logConsoleMessage(QStringLiteral("[Stream] connect failed: wss://rt.example/?api_key=tok-first-123"));
        state->onError(QStringLiteral("bad key tok-first-123"));
        state->onError(QString());
        state->pageLoadingChanged(false, true, -105, QStringLiteral("Name not resolved"));
        QCOMPARE(log.linesStartingWith(QStringLiteral("velmora.webview: ")),
            QStringList(
                { QStringLiteral("velmora.webview: [Stream] connect failed: wss://rt.example/?api_key=[stream token]"),
                    QStringLiteral("velmora.webview: Load error -105: Name not resolved") }));
        QCOMPARE(log.linesStartingWith(QStringLiteral("velmora.stream: JS error: ")),
            QStringList({ QStringLiteral("velmora.stream: JS error: bad key [stream token]"),
                QStringLiteral("velmora.stream: JS error: Stream error") }));
        QVERIFY(!log.contains(QStringLiteral("tok-first-123")));
    }

    // The camera choice from the page is kept and written into every page,
    // including the next screen's; an unreadable one is dropped.
    void cameraChoiceIsKept()
    {
        bootToReady();
        const QString json = QStringLiteral(
            R"({"deviceId":"cam-2","label":"USB Camera","resolution":"640x360","cameras":[{"id":"cam-1","label":"Built-in"},{"id":"cam-2","label":"USB Camera"}]})");
        state->onCameraPreferences(json);
        state->onCameraPreferences(QStringLiteral(R"({"deviceId":"x","resolution":"4000x4000"})"));
        state->onCameraPreferences(QStringLiteral("not json"));
        QCOMPARE(state->cameraPreferences().toJson(), CameraPreferences::fromPageJson(json)->toJson());
        QVERIFY(state->buildHtml().contains(R"("deviceId\":\"cam-2\")"));

        state.reset();
        state = makeState();
        bootToReady();
        QCOMPARE(state->cameraPreferences().deviceId, QStringLiteral("cam-2"));
        QCOMPARE(state->cameraPreferences().cameras.size(), 2);
        QCOMPARE(state->cameraPreferences().resolution, QStringLiteral("640x360"));
    }

    // ---- the page's balance badges -------------------------------------------------

    void badgeTexts_data()
    {
        QTest::addColumn<double>("credits");
        QTest::addColumn<double>("rate");
        QTest::addColumn<QString>("creditsText");
        QTest::addColumn<QString>("remainText");
        // The time left reads as everywhere in the client, at the service's rate.
        QTest::newRow("152 at 2") << 152.0 << 2.0 << QStringLiteral("152 cr") << QStringLiteral("1m 16s left");
        QTest::newRow("zero") << 0.0 << 2.0 << QStringLiteral("0 cr") << QStringLiteral("0s left");
        QTest::newRow("half rounds away from zero")
            << 152.5 << 2.0 << QStringLiteral("153 cr") << QStringLiteral("1m 16s left");
        QTest::newRow("a fraction of a second") << 1.9 << 2.0 << QStringLiteral("2 cr") << QStringLiteral("0s left");
        QTest::newRow("under a minute") << 118.0 << 2.0 << QStringLiteral("118 cr") << QStringLiteral("59s left");
        QTest::newRow("another rate") << 100.0 << 3.0 << QStringLiteral("100 cr") << QStringLiteral("33s left");
        QTest::newRow("another rate, minutes")
            << 9760.0 << 4.0 << QStringLiteral("9760 cr") << QStringLiteral("40m 40s left");
        QTest::newRow("no rate") << 100.0 << 0.0 << QStringLiteral("100 cr") << QStringLiteral("0s left");
        QTest::newRow("below zero") << -0.4 << 2.0 << QStringLiteral("0 cr") << QStringLiteral("0s left");
    }

    // The warning's time left: under a minute only, and never when nothing is billed.
    void lowBalanceTexts_data()
    {
        QTest::addColumn<double>("credits");
        QTest::addColumn<double>("rate");
        QTest::addColumn<QString>("text");
        QTest::newRow("a minute") << 120.0 << 2.0 << QString();
        QTest::newRow("just under") << 119.9 << 2.0 << QStringLiteral("59s left");
        QTest::newRow("seconds") << 84.0 << 2.0 << QStringLiteral("42s left");
        QTest::newRow("none") << 0.0 << 2.0 << QStringLiteral("0s left");
        QTest::newRow("another rate") << 100.0 << 4.0 << QStringLiteral("25s left");
        QTest::newRow("free") << 10.0 << 0.0 << QString();
    }

    void lowBalanceTexts()
    {
        QFETCH(double, credits);
        QFETCH(double, rate);
        QTEST(RealtimeStreamScreenState::lowBalanceText(credits, rate), "text");
    }

    void badgeTexts()
    {
        QFETCH(double, credits);
        QFETCH(double, rate);
        QTEST(RealtimeStreamScreenState::creditsBadgeText(credits), "creditsText");
        QTEST(RealtimeStreamScreenState::remainingBadgeText(credits, rate), "remainText");
    }

    // At the client's own rate the page's time left is the sidebar's text,
    // hours included.
    void timeLeftReadsAsTheSidebar_data()
    {
        QTest::addColumn<double>("credits");
        QTest::newRow("seconds") << 84.0;
        QTest::newRow("minutes") << 4880.0;
        QTest::newRow("an hour") << 7200.0;
        QTest::newRow("hours") << 43920.0;
        QTest::newRow("a million") << 1000000.0;
    }

    void timeLeftReadsAsTheSidebar()
    {
        QFETCH(double, credits);
        QCOMPARE(RealtimeStreamScreenState::remainingBadgeText(credits, 2),
            CreditDisplay::toTime(credits) + QStringLiteral(" left"));
    }
};

QTEST_GUILESS_MAIN(RealtimeStreamScreenTest)
#include "realtime_stream_screen_test.moc"
