// The service's connections over real sockets: bad requests get an answer and
// then the end, the client's wish to close is honoured, slow and idle clients
// are dropped, answers keep their order, a refused upload still gets its
// answer, sign-ins hash off the event loop without loosening their limits,
// and the listener recovers when it runs out of descriptors.
#include "password_hasher.h"
#include "testkit/service_client.h"
#include "testkit/service_harness.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSemaphore>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <optional>

#include <sys/resource.h>

using namespace velmora::service;
using namespace velmora::service::testkit;

namespace {

const int kWaitMs = 60000; // only reached when something is wrong

// A default Answer has status 0, which no test expects. Calls such as
// next().value_or(Answer()).status therefore turn a missing answer into a plain failed comparison.
struct Answer {
    int status = 0;
    QByteArray head;
    QByteArray body;

    // Splits on the line feed and lets trimmed() drop the carriage return. The name is matched
    // without regard to case and the first match wins. A missing header gives an empty array,
    // which toLongLong() reads as 0, so take() treats an answer without Content-Length as having
    // no body.
    QByteArray header(const QByteArray &name) const
    {
        for (const QByteArray &line : head.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
                return line.mid(colon + 1).trimmed();
        }
        return {};
    }
    // Gives an empty string when the body is not JSON or has no "error" member, so an isEmpty()
    // check covers both cases.
    QString error() const { return QJsonDocument::fromJson(body).object().value("error").toString(); }
};

// One raw connection to the service; what comes back is collected as it arrives.
class RawConnection
{
public:
    // The signals are connected before connectToHost(), so no state change or early data is
    // missed. Connecting goes on in the background and QTcpSocket buffers writes meanwhile, which
    // is why most tests call send() straight after construction without waitConnected().
    explicit RawConnection(quint16 port)
    {
        QObject::connect(&m_socket, &QTcpSocket::readyRead, [this] { m_in += m_socket.readAll(); });
        QObject::connect(&m_socket, &QTcpSocket::stateChanged, [this](QAbstractSocket::SocketState state) {
            if (state == QAbstractSocket::UnconnectedState) {
                // Bytes that arrived together with the end of the connection are collected before
                // m_closed is set, so a waiter that sees the close also sees the last answer.
                // After abort() the device is no longer open and must not be read.
                if (m_socket.isOpen())
                    m_in += m_socket.readAll();
                m_closed = true;
            }
        });
        m_socket.connectToHost(QHostAddress::LocalHost, port);
    }

    // This cuts the signal connections, not the network one. Members are destroyed in reverse
    // order, so m_in is gone before m_socket. Closing the socket in its own destructor would
    // otherwise call the lambdas on dead members.
    ~RawConnection() { m_socket.disconnect(); }

    bool waitConnected() { return m_socket.waitForConnected(kWaitMs); }
    void send(const QByteArray &bytes) { m_socket.write(bytes); }
    // Drops the connection at once and discards anything not yet written, unlike a graceful
    // disconnect.
    void close() { m_socket.abort(); }

    // The next whole answer (head and Content-Length body), or none.
    std::optional<Answer> next(int timeoutMs = kWaitMs)
    {
        // qWaitFor() runs the event loop, which lets the socket's signals fill m_in. The predicate
        // takes the answer out of the buffer, and that works because it is not called again once
        // it has returned true. A close ends the wait early, so a dropped connection does not cost
        // the full timeout.
        std::optional<Answer> answer;
        (void)QTest::qWaitFor([&] { return (answer = take()).has_value() || m_closed; }, timeoutMs);
        if (!answer)
            answer = take();
        return answer;
    }
    bool waitClosed(int timeoutMs = kWaitMs)
    {
        return QTest::qWaitFor([&] { return m_closed; }, timeoutMs);
    }
    bool isClosed() const { return m_closed; }
    bool nothingReceived() const { return m_in.isEmpty(); }
    // Answers to HEAD carry a length but no body.
    void expectNoBodies() { m_noBodies = true; }

    // A whole answer if one has arrived, without waiting.
    std::optional<Answer> take()
    {
        // The blank line ends the head. Without it nothing is consumed and a later call starts
        // over with more bytes.
        const qsizetype end = m_in.indexOf("\r\n\r\n");
        if (end < 0)
            return std::nullopt;
        Answer a;
        a.head = m_in.left(end);
        // For "HTTP/1.1 200 OK" the second word gives 200. A line without a second word gives 0.
        const QList<QByteArray> statusLine = a.head.split('\r').first().split(' ');
        a.status = statusLine.value(1).toInt();
        const qint64 length = m_noBodies ? 0 : a.header("Content-Length").toLongLong();
        // The 4 is the blank line's "\r\n\r\n". With a head of 60 bytes and Content-Length 20, the
        // buffer must hold 84 bytes before anything is taken.
        if (m_in.size() < end + 4 + length)
            return std::nullopt;
        a.body = m_in.mid(end + 4, length);
        // Removes just this answer, so further answers to requests sent together stay in the
        // buffer for the next call.
        m_in.remove(0, end + 4 + length);
        return a;
    }

    QTcpSocket m_socket;
    QByteArray m_in;
    bool m_closed = false;
    bool m_noBodies = false;
};

// extraHeaders goes in front of Content-Length as it is, so it must be made of whole lines that
// end in "\r\n".
QByteArray loginRequest(const QString &email, const QString &password, const QByteArray &extraHeaders = {})
{
    // Serialised first, because Content-Length has to count the bytes of the finished JSON and not
    // the characters of the email and password.
    const QByteArray body = QJsonDocument(QJsonObject{ { "email", email }, { "password", password } }).toJson();
    return "POST /api/v1/auth/login/ HTTP/1.1\r\nHost: t\r\nContent-Type: application/json\r\n" + extraHeaders
        + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// Has no Connection header, so under HTTP/1.1 the connection is expected to stay open after the
// answer.
const QByteArray kHealth = "GET /api/v1/health/ HTTP/1.1\r\nHost: t\r\n\r\n";

// Keeps every password worker busy until released (also on a failed check),
// so sign-ins stay in flight for as long as a test needs.
class HeldHasher
{
public:
    // Starts one blocking task per worker thread, as many as the pool may run at once. Work queued
    // afterwards finds no free thread until the gate opens.
    explicit HeldHasher(PasswordHasher &hasher)
        : m_workers(hasher.pool().maxThreadCount())
    {
        for (int i = 0; i < m_workers; ++i)
            hasher.pool().start([this] {
                m_started.release();
                m_gate.acquire();
            });
        // Waits until every task is really running, not merely queued. Otherwise a sign-in's hash
        // could still slip in ahead of a blocker.
        m_started.acquire(m_workers);
    }
    ~HeldHasher() { release(); }
    void release()
    {
        // The flag makes a second call harmless: a test releases explicitly and the destructor
        // then calls this again.
        if (!m_released)
            m_gate.release(m_workers);
        m_released = true;
    }

private:
    int m_workers;
    QSemaphore m_started;
    QSemaphore m_gate;
    bool m_released = false;
};

} // namespace

// QtTest runs the private slots as tests, once per row where a matching _data slot exists. Each
// test starts its own service through start(), with a changed config if it needs one, and talks to
// it over RawConnection.
class ServiceConnectionTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<ServiceHarness> m_harness;

    void start(ServiceConfig config = ServiceHarness::testConfig())
    {
        m_harness = std::make_unique<ServiceHarness>(std::move(config));
        QString error;
        QVERIFY2(m_harness->start(&error), qPrintable(error));
    }
    quint16 port() const { return m_harness->port(); }

private Q_SLOTS:
    // QtTest calls this after each test and each data row, even a failed one, so no service state
    // carries over. The test's local connections are already destroyed by then.
    void cleanup() { m_harness.reset(); }

    void badRequestsGetAnAnswerThenTheEnd_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        QTest::newRow("two lengths") << QByteArray("POST /api/v1/auth/login/ HTTP/1.1\r\nHost: t\r\n"
                                                   "Content-Length: 2\r\nContent-Length: 3\r\n\r\n{}")
                                     << 400;
        QTest::newRow("length and chunked") << QByteArray("POST /api/v1/auth/login/ HTTP/1.1\r\nHost: t\r\n"
                                                          "Content-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\n{}")
                                            << 400;
        QTest::newRow("malformed request line")
            << QByteArray("GET  /api/v1/health/ HTTP/1.1 x\r\nHost: t\r\n\r\n") << 400;
        // There is neither a version nor a blank line, so the answer has to come from the request
        // line alone, without waiting for the end of a head.
        QTest::newRow("HTTP/0.9") << QByteArray("GET /api/v1/health/\r\n") << 400;
        // The length is given because the data contains zero bytes. Without it QByteArray would
        // stop at the first one and hold 4 bytes instead of 11.
        QTest::newRow("binary") << QByteArray("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11) << 400;
        QTest::newRow("unknown version") << QByteArray("GET /api/v1/health/ HTTP/3.0\r\n\r\n") << 505;
        // 80 * 1024 is 81920 bytes of one header that never ends. The 431 must therefore come from
        // a size limit, not from parsing a finished head.
        QTest::newRow("head without end")
            << ("GET /api/v1/health/ HTTP/1.1\r\nX: " + QByteArray(80 * 1024, 'x')) << 431;
    }

    void badRequestsGetAnAnswerThenTheEnd()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        start();
        RawConnection c(port());
        QVERIFY(c.waitConnected());
        c.send(request);
        const auto answer = c.next();
        QVERIFY(answer);
        QCOMPARE(answer->status, status);
        // The answer must announce the close, and waitClosed() below checks that the service then
        // carries it out.
        QCOMPARE(answer->header("Connection"), QByteArray("close"));
        QVERIFY(!answer->error().isEmpty());
        QVERIFY(c.waitClosed());
        // The service itself carries on.
        RawConnection next(port());
        next.send(kHealth);
        QCOMPARE(next.next().value_or(Answer()).status, 200);
    }

    void theClientsWishToCloseIsHonoured_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<bool>("closes");
        // HTTP/1.1 keeps a connection open unless told otherwise and HTTP/1.0 closes it unless
        // asked to keep it. The rows cover both defaults and both overrides.
        QTest::newRow("1.1") << kHealth << false;
        QTest::newRow("1.1 close") << QByteArray("GET /api/v1/health/ HTTP/1.1\r\nConnection: close\r\n\r\n") << true;
        QTest::newRow("1.0") << QByteArray("GET /api/v1/health/ HTTP/1.0\r\n\r\n") << true;
        QTest::newRow("1.0 keep-alive") << QByteArray("GET /api/v1/health/ HTTP/1.0\r\nConnection: keep-alive\r\n\r\n")
                                        << false;
        QTest::newRow("HEAD close") << QByteArray("HEAD /api/v1/health/ HTTP/1.1\r\nConnection: close\r\n\r\n") << true;
    }

    void theClientsWishToCloseIsHonoured()
    {
        QFETCH(QByteArray, request);
        QFETCH(bool, closes);
        start();
        RawConnection c(port());
        // Must be set before the answer is parsed. Otherwise next() would wait for Content-Length
        // bytes that an answer to HEAD does not bring.
        if (request.startsWith("HEAD"))
            c.expectNoBodies();
        c.send(request);
        const auto first = c.next();
        QVERIFY(first);
        // The HEAD row may be served or refused as a method; what matters here is how the
        // connection ends. The kept rows must still give 200 on their second request.
        QVERIFY(first->status == 200 || first->status == 405);
        if (closes) {
            QCOMPARE(first->header("Connection"), QByteArray("close"));
            QVERIFY(c.waitClosed());
            return;
        }
        // Kept: a second request on the same connection is answered.
        c.send(request);
        QCOMPARE(c.next().value_or(Answer()).status, 200);
        QVERIFY(!c.isClosed());
    }

    void answersKeepTheOrderOfRequests()
    {
        start();
        RawConnection c(port());
        // A sign-in (answered when its hash is done), then two quick calls, sent together.
        c.send(loginRequest("nobody@example.com", "wrong-password") + kHealth
            + "GET /api/v1/auth/me/ HTTP/1.1\r\nHost: t\r\n\r\n");
        const auto login = c.next();
        const auto health = c.next();
        const auto me = c.next();
        QVERIFY(login && health && me);
        QCOMPARE(login->status, 401);
        QCOMPARE(login->error(), QStringLiteral("Invalid email or password."));
        QCOMPARE(health->status, 200);
        QCOMPARE(me->status, 401);
        // Both answers are 401, so the status alone would not reveal a swapped order. The
        // differing error texts do.
        QVERIFY(me->error() != login->error());
    }

    void slowAndIdleClientsAreDropped()
    {
        ServiceConfig config = ServiceHarness::testConfig();
        // The two limits are well apart so that the cases can be told from each other: silence
        // ends a connection after 400 ms, an unfinished head after 1200 ms.
        config.idleTimeoutMs = 400;
        config.headTimeoutMs = 1200;
        start(config);

        RawConnection idle(port());
        RawConnection kept(port());
        kept.send(kHealth);
        RawConnection halfHead(port());
        halfHead.send("GET /api/v1/health/ HTTP/1.1\r\nHost: t\r\n");
        RawConnection stalledBody(port());
        // Announces 50 bytes of body but sends only 8, so the service is left waiting for the
        // other 42.
        stalledBody.send("POST /api/v1/auth/login/ HTTP/1.1\r\nHost: t\r\nContent-Length: 50\r\n\r\n{\"email\"");
        // A head trickled a byte at a time, never idle for long: only its deadline ends it.
        RawConnection trickled(port());
        trickled.send("GET /api/v1/health/ HTTP/1.1\r\nX-Slow: ");
        QTimer trickle;
        QObject::connect(&trickle, &QTimer::timeout, [&] {
            if (!trickled.isClosed())
                trickled.send("a");
        });
        // One byte every 50 ms stays far below the idle limit of 400 ms, and about 24 bytes go out
        // before the head deadline. The timer fires only while the waits below run the event loop.
        trickle.start(50);

        QVERIFY(idle.waitClosed());
        // A client that never began a request is dropped without a word, whereas the three
        // unfinished requests below are owed a 408.
        QVERIFY(idle.nothingReceived());
        QCOMPARE(kept.next().value_or(Answer()).status, 200);
        QVERIFY(kept.waitClosed());
        for (RawConnection *c : { &halfHead, &stalledBody, &trickled }) {
            const auto answer = c->next();
            QVERIFY(answer);
            QCOMPARE(answer->status, 408);
            QVERIFY(c->waitClosed());
        }
        // Polled, because a client can see its connection close before the service has taken it
        // off its count.
        QTRY_COMPARE_WITH_TIMEOUT(m_harness->service().openConnections(), 0, kWaitMs);
    }

    void connectionsOverTheCapWaitForAFreeOne()
    {
        ServiceConfig config = ServiceHarness::testConfig();
        config.maxConnections = 3;
        start(config);
        std::vector<std::unique_ptr<RawConnection>> open;
        for (int i = 0; i < 3; ++i) {
            open.push_back(std::make_unique<RawConnection>(port()));
            open.back()->send(kHealth);
            // Waiting for each answer proves that the connection was accepted, so all three places
            // are taken before the fourth client arrives.
            QCOMPARE(open.back()->next().value_or(Answer()).status, 200);
        }
        RawConnection waiting(port());
        waiting.send(kHealth);
        // Calls on the open connections go on meanwhile.
        open.front()->send(kHealth);
        QCOMPARE(open.front()->next().value_or(Answer()).status, 200);
        // The round trip just above gave the service time to react to the fourth client, so
        // silence here means it was held back and not merely late.
        QVERIFY(waiting.nothingReceived());
        QCOMPARE(m_harness->service().openConnections(), 3);
        // One leaves: the waiting one gets in and is answered.
        open.front()->close();
        QCOMPARE(waiting.next().value_or(Answer()).status, 200);
    }

    void refusedUploadsStillGetTheirAnswer_data()
    {
        QTest::addColumn<bool>("chunked");
        QTest::addColumn<bool>("expectContinue");
        QTest::newRow("length") << false << false;
        QTest::newRow("chunked") << true << false;
        QTest::newRow("length, expecting 100") << false << true;
    }

    // Closing a TCP socket with unread data can reset the connection and cost the client an answer
    // already sent. The test therefore has the client push far more than is accepted and still
    // demands a readable 413.
    void refusedUploadsStillGetTheirAnswer()
    {
        QFETCH(bool, chunked);
        QFETCH(bool, expectContinue);
        start();
        const qint64 size = 30LL * 1024 * 1024;
        RawConnection c(port());
        QByteArray head = "POST /api/v1/auth/payments/pay_x/proof/ HTTP/1.1\r\nHost: t\r\n"
                          "Content-Type: multipart/form-data; boundary=XyZ\r\n";
        head += chunked ? QByteArray("Transfer-Encoding: chunked\r\n")
                        : "Content-Length: " + QByteArray::number(size) + "\r\n";
        if (expectContinue)
            head += "Expect: 100-continue\r\n";
        c.send(head + "\r\n");
        // With Expect the body is held back. The first answer must then be the 413 itself, since a
        // 100 would fail the status check.
        if (!expectContinue) {
            // The whole body goes out without waiting, as most clients send it.
            const QByteArray block(1024 * 1024, 'x');
            // Sends 30 blocks of 1 MiB, each with the chunk size "100000" in hex when chunked. The
            // closing zero chunk is never sent, so the refusal cannot depend on reaching the end
            // of the body.
            for (qint64 sent = 0; sent < size; sent += block.size())
                c.send(chunked ? QByteArray::number(block.size(), 16) + "\r\n" + block + "\r\n" : block);
        }
        const auto answer = c.next();
        QVERIFY(answer);
        QCOMPARE(answer->status, 413);
        QVERIFY2(answer->error().startsWith("The request body is too large"), answer->body.constData());
        QVERIFY(c.waitClosed());
    }

    void continueIsSentForABodyThatFits()
    {
        start();
        RawConnection c(port());
        const QByteArray full = loginRequest("nobody@example.com", "wrong-password", "Expect: 100-continue\r\n");
        // Splits just after the blank line: the head goes first, and the body only once the 100
        // has come. That interim answer has no Content-Length, so take() returns it as an answer
        // of its own.
        const qsizetype split = full.indexOf("\r\n\r\n") + 4;
        c.send(full.left(split));
        QCOMPARE(c.next().value_or(Answer()).status, 100);
        c.send(full.mid(split));
        QCOMPARE(c.next().value_or(Answer()).status, 401);
    }

    void signInsRunBesideOtherCalls()
    {
        start();
        ServiceClient client(m_harness->origin());
        // The account is made while the workers are still free; they are held only afterwards.
        const auto account = client.signUp(QStringLiteral("ann@example.com"), QStringLiteral("ann"));
        QVERIFY(!account.access.isEmpty());

        HeldHasher held(m_harness->service().passwordHasher());
        std::vector<std::unique_ptr<RawConnection>> signIns;
        for (int i = 0; i < 20; ++i) {
            signIns.push_back(std::make_unique<RawConnection>(port()));
            // The first sign-in uses the real account and the other 19 each a different unknown
            // address, so no single account collects several attempts.
            signIns.back()->send(i == 0 ? loginRequest(account.email, account.password)
                                        : loginRequest(QStringLiteral("user%1@example.com").arg(i), "whatever1"));
        }
        // With every sign-in waiting for its hash, other calls are still answered.
        RawConnection health(port());
        health.send(kHealth);
        // This answer proves the event loop is not blocked by the waiting sign-ins. It also gives
        // any premature sign-in answer time to show up before the check below.
        QCOMPARE(health.next().value_or(Answer()).status, 200);
        for (const auto &c : signIns)
            QVERIFY(c->nothingReceived());

        held.release();
        QCOMPARE(signIns.front()->next().value_or(Answer()).status, 200);
        for (size_t i = 1; i < signIns.size(); ++i)
            QCOMPARE(signIns[i]->next().value_or(Answer()).status, 401);
    }

    void parallelSignInsAreJudgedOneAfterAnother_data()
    {
        QTest::addColumn<bool>("rightPassword");
        QTest::newRow("wrong passwords") << false;
        QTest::newRow("the right password") << true;
    }

    // Parallel attempts for one account cannot pass its limit together, and
    // right ones are not refused for being many.
    void parallelSignInsAreJudgedOneAfterAnother()
    {
        QFETCH(bool, rightPassword);
        start();
        ServiceClient client(m_harness->origin());
        const auto account = client.signUp(QStringLiteral("bob@example.com"), QStringLiteral("bob"));
        QVERIFY(!account.access.isEmpty());
        // Read from the running service, so the expected counts follow its configuration.
        const int limit = m_harness->service().config().loginMaxFailures;

        HeldHasher held(m_harness->service().passwordHasher());
        std::vector<std::unique_ptr<RawConnection>> tries;
        // Three attempts more than the limit. With a limit of 5 that makes 8 tries: wrong
        // passwords must give five 401 and three 429, right ones eight 200.
        for (int i = 0; i < limit + 3; ++i) {
            tries.push_back(std::make_unique<RawConnection>(port()));
            tries.back()->send(
                loginRequest(account.email, rightPassword ? account.password : QStringLiteral("guess-%1").arg(i)));
        }
        // All wait for the first one's check.
        RawConnection health(port());
        health.send(kHealth);
        QCOMPARE(health.next().value_or(Answer()).status, 200);
        for (const auto &c : tries)
            QVERIFY(c->nothingReceived());

        held.release();
        // Only the totals are checked, not which attempt got which status. A missing answer is
        // counted under status 0 and so leaves the expected totals short.
        QMap<int, int> statuses;
        for (const auto &c : tries)
            ++statuses[c->next().value_or(Answer()).status];
        if (rightPassword) {
            QCOMPARE(statuses.value(200), limit + 3);
        } else {
            QCOMPARE(statuses.value(401), limit);
            QCOMPARE(statuses.value(429), 3);
            // The failures count: even the right password waits now.
            RawConnection right(port());
            // Sent after all the tries were answered, so the account is already at its limit and a
            // correct password must be refused as well.
            right.send(loginRequest(account.email, account.password));
            QCOMPARE(right.next().value_or(Answer()).status, 429);
        }
    }

    void theExecutableRecoversFromRunningOutOfDescriptors_data()
    {
        QTest::addColumn<int>("maxConnections"); // 0: the cap that follows the descriptor limit
        QTest::newRow("cap from the limit") << 0;
        QTest::newRow("cap above the limit") << 1000;
    }

    void theExecutableRecoversFromRunningOutOfDescriptors()
    {
        QFETCH(int, maxConnections);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Port 0 lets the system pick a free port, which the test later reads from the console
        // output.
        QStringList arguments{ "--port", "0", "--db", ":memory:", "--data-dir", dir.path() };
        if (maxConnections > 0) {
            QFile config(dir.filePath("config.json"));
            QVERIFY(config.open(QIODevice::WriteOnly));
            config.write(QJsonDocument(QJsonObject{ { "max_connections", maxConnections } }).toJson());
            // Closed before the service starts, so that the buffered text is on disk when it reads
            // the file.
            config.close();
            arguments << "--config" << config.fileName();
        }
        QProcess server;
        // Both output streams end up in console, so the messages are found whichever one the
        // service writes to.
        server.setProcessChannelMode(QProcess::MergedChannels);
        // Runs in the child between fork and exec, so the limit binds the service and not this
        // test, which needs many sockets itself. The hard limit is lowered too, so an unprivileged
        // service cannot raise it again.
        server.setChildProcessModifier([] {
            const rlimit limit{ 64, 64 };
            ::setrlimit(RLIMIT_NOFILE, &limit);
        });
        // In a sanitizer build, UBSan checks a pointer's type by probing its
        // memory through a pipe; with every descriptor taken it cannot, and
        // reports a sound object as having an invalid vptr. Those reports
        // must not end the service this test starves on purpose (AddressSanitizer
        // still ends it on any error).
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Appended to the inherited value, so options already set for the test run are kept.
        environment.insert(QStringLiteral("UBSAN_OPTIONS"),
            environment.value(QStringLiteral("UBSAN_OPTIONS")) + QStringLiteral(":halt_on_error=0"));
        server.setProcessEnvironment(environment);
        server.start(QStringLiteral(VELMORA_SERVICE_BINARY), arguments);
        QVERIFY(server.waitForStarted(kWaitMs));
        QByteArray console;
        QObject::connect(&server, &QProcess::readyRead, [&] { console += server.readAll(); });
        const QRegularExpression portPattern(QStringLiteral("listening on http://127\\.0\\.0\\.1:(\\d+)/"));
        QTRY_VERIFY_WITH_TIMEOUT(portPattern.match(QString::fromUtf8(console)).hasMatch(), kWaitMs);
        const auto servicePort = quint16(portPattern.match(QString::fromUtf8(console)).captured(1).toUInt());

        // 80 clients that connect and say nothing: more than 64 descriptors allow.
        std::vector<std::unique_ptr<RawConnection>> clients;
        for (int i = 0; i < 80; ++i)
            clients.push_back(std::make_unique<RawConnection>(servicePort));
        // With the cap taken from the descriptor limit this message is not required; that row only
        // has to serve clients again afterwards.
        if (maxConnections > 0) {
            // Over the descriptor limit the service cannot accept: it says so and keeps trying.
            QTRY_VERIFY_WITH_TIMEOUT(console.contains("cannot accept connections"), kWaitMs);
        }
        clients.clear(); // they leave

        // Answered again once they are gone.
        auto healthy = [&] {
            // Each try opens a new connection, since the point is whether the service accepts
            // again. The short 3000 ms limit lets an unanswered try give way to another within the
            // overall wait.
            RawConnection c(servicePort);
            c.send(kHealth);
            return c.next(3000).value_or(Answer()).status == 200;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(healthy(), console.constData(), kWaitMs);
        if (maxConnections > 0)
            QVERIFY(console.contains("accepting connections again"));
        // Asks the service to stop and checks only that it does so in time, not its exit code.
        server.terminate();
        QVERIFY(server.waitForFinished(kWaitMs));
    }
};

// Sets up a QCoreApplication, whose event loop the sockets, timers and QProcess rely on, without
// needing a display. The .moc include below is required because the Q_OBJECT class is defined in a
// source file.
QTEST_GUILESS_MAIN(ServiceConnectionTest)
#include "service_connection_test.moc"
