// HttpClient against servers that stop sending, send slowly or send too much:
// the transfer time-out and the reply size limit, on every channel.
#include "fixtures/fake_service.h"
#include "fixtures/test_support.h"
#include "services/api_service.h"
#include "services/error_handler.h"
#include "services/http_client.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QHttpMultiPart>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

using namespace velmora;
using namespace std::chrono_literals;
using velmora::test::FakeService;
using velmora::test::ScriptedReply;
using velmora::test::waitUntil;

namespace {

// A server that answers each request with `head` at once and then `body`,
// `chunk` bytes every `intervalMs` (all at once when chunk is 0). Then it
// closes the connection (`closeWhenDone`) or stays silent with it open; with
// `endless` it goes on writing filler for as long as the client reads.
class SlowServer : public QObject
{
public:
    QByteArray head;
    QByteArray body;
    qsizetype chunk = 0;
    int intervalMs = 0;
    bool closeWhenDone = false;
    bool endless = false;
    bool clientLeft = false;
    qint64 written = 0;

    SlowServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
                connect(socket, &QTcpSocket::disconnected, this, [this] { clientLeft = true; });
            }
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort())); }

private:
    void onReadyRead(QTcpSocket *socket)
    {
        QByteArray &request = m_requests[socket];
        request += socket->readAll();
        if (!request.contains("\r\n\r\n") || m_answering.contains(socket))
            return;
        m_answering.insert(socket);
        written += socket->write(head);
        QPointer<QTcpSocket> guard(socket);
        auto *timer = new QTimer(socket);
        auto position = std::make_shared<qsizetype>(0);
        connect(timer, &QTimer::timeout, socket, [this, guard, timer, position] {
            if (!guard || guard->state() != QAbstractSocket::ConnectedState)
                return timer->stop();
            if (*position < body.size()) {
                const qsizetype n = chunk > 0 ? chunk : body.size();
                written += guard->write(body.mid(*position, n));
                *position += n;
            } else if (endless) {
                if (guard->bytesToWrite() < 256 * 1024)
                    written += guard->write(QByteArray(64 * 1024, 'x'));
            } else {
                timer->stop();
                if (closeWhenDone)
                    guard->disconnectFromHost();
            }
        });
        timer->start(intervalMs);
    }

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_requests;
    QSet<QTcpSocket *> m_answering;
};

QByteArray replyHead(qsizetype contentLength)
{
    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
    if (contentLength >= 0)
        head += "Content-Length: " + QByteArray::number(contentLength) + "\r\n";
    return head + "Connection: close\r\n\r\n";
}

ApiResult<HttpResponse> get(HttpClient &client, const QUrl &url, HttpClient::Options options = {})
{
    return QCoro::waitFor(client.send("GET", url, HeaderList(), std::nullopt, options));
}

} // namespace

class HttpClientTest : public QObject
{
    Q_OBJECT

    QNetworkAccessManager manager;

private Q_SLOTS:
    void transferTimeout_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("chunk");
        QTest::addColumn<bool>("timesOut");

        const QByteArray body = R"({"detail":"slowly but surely"})";
        const QByteArray head = replyHead(body.size());
        QTest::newRow("nothing at all") << QByteArray() << QByteArray() << 0 << true;
        QTest::newRow("half a head, then nothing")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-") << QByteArray() << 0 << true;
        QTest::newRow("the head and part of the body, then nothing") << head << body.first(5) << 0 << true;
        // A head must arrive within the time-out, however steadily it trickles.
        QTest::newRow("a head trickling in") << QByteArray() << head + body << 1 << true;
        // Body bytes keep arriving, each well within the time-out: no
        // time-out, however long the whole reply takes.
        QTest::newRow("a body trickling in") << head << body << 1 << false;
    }
    void transferTimeout()
    {
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, body);
        QFETCH(int, chunk);
        QFETCH(bool, timesOut);

        SlowServer server;
        server.head = head;
        server.body = body;
        server.chunk = chunk;
        server.intervalMs = 50;
        HttpClient client(&manager);
        QCOMPARE(client.transferTimeout(), 30s);
        client.setTransferTimeout(400ms);

        QElapsedTimer timer;
        timer.start();
        const auto result = get(client, server.url());
        if (!timesOut) {
            QVERIFY2(result, qPrintable(result ? QString() : result.error().message));
            QCOMPARE(result->body, body);
            QVERIFY(timer.elapsed() > 400); // the trickle outlasted the time-out
            return;
        }
        QVERIFY(!result);
        QCOMPARE(result.error().kind, ApiError::Kind::Timeout);
        QCOMPARE(ErrorHandler::sanitize(result.error()),
            QStringLiteral("Error: TimeoutException after 0.4 s: no answer from 127.0.0.1"));
        QVERIFY(timer.elapsed() >= 350);
    }

    // The whole-call limits of the health check and the update check, and
    // the head limit of the upload, still hold beside the transfer time-out.
    void callLimitsStillHold()
    {
        SlowServer server;
        server.head = replyHead(100);
        server.body = "{";
        HttpClient client(&manager);
        client.setTransferTimeout(10s);
        QElapsedTimer timer;
        timer.start();
        const auto whole = get(client, server.url(), { 300ms, false });
        QCOMPARE(whole.error().kind, ApiError::Kind::Timeout);
        QCOMPARE(whole.error().message, QStringLiteral("TimeoutException after 0.3 s: no answer from 127.0.0.1"));
        QVERIFY(timer.elapsed() < 5000);

        // The head limit stops once the head is in; the stalled body then
        // ends with the transfer time-out.
        client.setTransferTimeout(600ms);
        timer.restart();
        const auto head = get(client, server.url(), { 200ms, true });
        QCOMPARE(head.error().kind, ApiError::Kind::Timeout);
        QCOMPARE(head.error().message, QStringLiteral("TimeoutException after 0.6 s: no answer from 127.0.0.1"));
        QVERIFY(timer.elapsed() >= 550);
    }

    void replySizeLimit_data()
    {
        QTest::addColumn<qsizetype>("bodySize");
        QTest::addColumn<bool>("announced"); // with a Content-Length
        QTest::addColumn<bool>("endless");
        QTest::addColumn<bool>("ok");

        const qsizetype limit = 256 * 1024;
        QTest::newRow("at the limit") << limit << true << false << true;
        QTest::newRow("at the limit, no length") << limit << false << false << true;
        QTest::newRow("one byte more") << limit + 1 << true << false << false;
        QTest::newRow("one byte more, no length") << limit + 1 << false << false << false;
        QTest::newRow("no end") << qsizetype(0) << false << true << false;
    }
    void replySizeLimit()
    {
        QFETCH(qsizetype, bodySize);
        QFETCH(bool, announced);
        QFETCH(bool, endless);
        QFETCH(bool, ok);

        SlowServer server;
        server.head = replyHead(announced ? bodySize : -1);
        server.body = QByteArray(bodySize, ' ');
        server.chunk = 16 * 1024;
        server.closeWhenDone = true;
        server.endless = endless;
        HttpClient client(&manager);
        QCOMPARE(client.maxReplySize(), 16 * 1024 * 1024);
        client.setMaxReplySize(256 * 1024);

        const auto result = get(client, server.url());
        if (ok) {
            QVERIFY2(result, qPrintable(result ? QString() : result.error().message));
            QCOMPARE(result->body.size(), bodySize);
            return;
        }
        QVERIFY(!result);
        QCOMPARE(result.error().kind, ApiError::Kind::Decode);
        QCOMPARE(result.error().message,
            QStringLiteral("FormatException: response from 127.0.0.1 larger than 262144 bytes"));
        // Reading stopped: the client left, and the server could not push
        // much more than the limit into it.
        QVERIFY(waitUntil([&] { return server.clientLeft; }));
        if (endless)
            QVERIFY2(server.written < 16 * 1024 * 1024, qPrintable(QString::number(server.written)));
    }

    // Through ApiService: every channel has both limits, with the usual wording.
    // (The upload waits for its answer as long as its own limit says, 1 s
    // here, not the shorter transfer time-out of the other channels.)
    void everyChannel_data()
    {
        QTest::addColumn<QString>("channel");
        QTest::newRow("common path") << QStringLiteral("request");
        QTest::newRow("plain JSON call") << QStringLiteral("plain");
        QTest::newRow("bare call") << QStringLiteral("bare");
        QTest::newRow("multipart upload") << QStringLiteral("multipart");
    }
    void everyChannel()
    {
        QFETCH(QString, channel);
        FakeService service;
        ApiService &api = ApiService::instance();
        api.configure(QUrl(service.origin().toString() + "/api/v1"), nullptr);
        api.connection().http().setTransferTimeout(300ms);
        const auto restore = qScopeGuard([&] {
            api.connection().http().setTransferTimeout(HttpClient::DefaultTransferTimeout);
            api.connection().http().setMaxReplySize(HttpClient::DefaultMaxReplySize);
        });
        const QString path = QStringLiteral("/x/");
        const auto call = [&]() -> ApiResult<HttpResponse> {
            if (channel == u"request")
                return QCoro::waitFor(api.connection().request(QStringLiteral("POST"), path));
            if (channel == u"plain")
                return QCoro::waitFor(api.connection().plainJson("POST", path));
            if (channel == u"bare")
                return QCoro::waitFor(api.connection().bare(path));
            return QCoro::waitFor(api.connection().multipart(
                path, HeaderList(),
                [] { return ApiResult<QHttpMultiPart *>(new QHttpMultiPart(QHttpMultiPart::FormDataType)); }, 1s));
        };
        const QByteArray method = channel == u"bare" ? "GET" : "POST";

        service.on(method, "/api/v1/x/", ScriptedReply::never());
        const auto silent = call();
        QVERIFY(!silent);
        QCOMPARE(silent.error().kind, ApiError::Kind::Timeout);
        QCOMPARE(ErrorHandler::sanitize(silent.error()),
            QStringLiteral("Error: TimeoutException after %1 s: no answer from 127.0.0.1")
                .arg(channel == u"multipart" ? QStringLiteral("1") : QStringLiteral("0.3")));

        // A reply far beyond the default limit.
        service.on(
            method, "/api/v1/x/", ScriptedReply::raw(200, QByteArray(20 * 1024 * 1024, ' '), "application/json"));
        const auto huge = call();
        QVERIFY(!huge);
        QCOMPARE(huge.error().kind, ApiError::Kind::Decode);
        QCOMPARE(ErrorHandler::sanitize(huge.error()),
            QStringLiteral("Error: FormatException: response from 127.0.0.1 larger than 16 MiB"));
    }
};

QTEST_GUILESS_MAIN(HttpClientTest)
#include "http_client_test.moc"
