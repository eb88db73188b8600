#include "stream/http_request_reader.h"

#include <QTest>

using velmora::HttpRequestReader;

namespace {
// A literal with embedded NUL bytes, whole.
template <std::size_t N> QByteArray bytes(const char (&text)[N])
{
    return QByteArray(text, N - 1);
}
} // namespace

class StreamRequestReaderTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsRequest_data();
    void readsRequest();
    void bytesArriveOneByOne();
    void stopsAtTheEndOfTheRequest();
    void bodyCanBeReadInPlace();
    void bodyGrowsAsItArrives();
    void rejects_data();
    void rejects();
    void limits();
};

void StreamRequestReaderTest::readsRequest_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("get with query") << QByteArray("GET /stream?t=17&x HTTP/1.1\r\nHost: 127.0.0.1:8700\r\n\r\n")
                                    << QByteArray("GET") << QByteArray("/stream") << QByteArray("t=17&x")
                                    << QByteArray("127.0.0.1:8700") << QByteArray();
    QTest::newRow("post with body") << bytes("POST /push HTTP/1.1\r\nHost: localhost:9\r\nContent-Type: image/jpeg\r\n"
                                             "Content-Length: 5\r\n\r\n\xff\xd8\x00\r\n")
                                    << QByteArray("POST") << QByteArray("/push") << QByteArray()
                                    << QByteArray("localhost:9") << QByteArray("\xff\xd8\x00\r\n", 5);
    QTest::newRow("header names any case, values trimmed")
        << QByteArray("GET / HTTP/1.1\r\nhOsT: \t a:1 \t\r\nX-Empty:\r\n\r\n") << QByteArray("GET") << QByteArray("/")
        << QByteArray() << QByteArray("a:1") << QByteArray();
    QTest::newRow("HTTP/1.0 needs no Host") << QByteArray("GET /frame HTTP/1.0\r\n\r\n") << QByteArray("GET")
                                            << QByteArray("/frame") << QByteArray() << QByteArray() << QByteArray();
    QTest::newRow("OPTIONS *") << QByteArray("OPTIONS * HTTP/1.1\r\nHost: h\r\n\r\n") << QByteArray("OPTIONS")
                               << QByteArray("*") << QByteArray() << QByteArray("h") << QByteArray();
    QTest::newRow("same Content-Length twice")
        << QByteArray("POST /push HTTP/1.1\r\nHost: h\r\nContent-Length: 2\r\nContent-Length: 2\r\n\r\nab")
        << QByteArray("POST") << QByteArray("/push") << QByteArray() << QByteArray("h") << QByteArray("ab");
}

void StreamRequestReaderTest::readsRequest()
{
    QFETCH(QByteArray, raw);
    HttpRequestReader reader;
    QCOMPARE(reader.feed(raw), raw.size());
    QVERIFY2(reader.isComplete(), reader.errorReason());
    const velmora::HttpRequest request = reader.takeRequest();
    QTEST(request.method, "method");
    QTEST(request.path, "path");
    QTEST(request.query, "query");
    QTEST(request.header("host"), "host");
    QTEST(request.body, "body");
}

void StreamRequestReaderTest::bytesArriveOneByOne()
{
    const QByteArray raw = "POST /push?a=b HTTP/1.1\r\nHost: 127.0.0.1:1\r\nContent-Length: 4\r\n\r\nJPEG";
    HttpRequestReader reader;
    for (char c : raw) {
        QVERIFY(!reader.isComplete());
        QCOMPARE(reader.feed(QByteArrayView(&c, 1)), 1);
    }
    QVERIFY(reader.isComplete());
    QCOMPARE(reader.request().body, QByteArray("JPEG"));
    QCOMPARE(reader.request().target, QByteArray("/push?a=b"));
}

void StreamRequestReaderTest::stopsAtTheEndOfTheRequest()
{
    const QByteArray first = "POST /push HTTP/1.1\r\nHost: h\r\nContent-Length: 3\r\n\r\nabc";
    HttpRequestReader reader;
    QCOMPARE(reader.feed(first + "GET / HTTP/1.1\r\n"), first.size());
    QVERIFY(reader.isComplete());
    QCOMPARE(reader.request().body, QByteArray("abc"));
    // A complete reader takes nothing more.
    QCOMPARE(reader.feed("more"), 0);
}

void StreamRequestReaderTest::bodyCanBeReadInPlace()
{
    HttpRequestReader reader;
    reader.feed("POST /push HTTP/1.1\r\nHost: h\r\nContent-Length: 6\r\n\r\nab");
    QCOMPARE(reader.state(), HttpRequestReader::State::ReadingBody);
    QCOMPARE(reader.bodyRemaining(), 4);
    memcpy(reader.bodyWritePointer(2), "cd", 2);
    reader.bodyWritten(2);
    QCOMPARE(reader.bodyRemaining(), 2);
    // Room asked for but not used is given back.
    reader.bodyWritePointer(2);
    reader.bodyWritten(0);
    QCOMPARE(reader.request().body, QByteArray("abcd"));
    QCOMPARE(reader.feed("efgh"), 2);
    QVERIFY(reader.isComplete());
    QCOMPARE(reader.request().body, QByteArray("abcdef"));
}

void StreamRequestReaderTest::bodyGrowsAsItArrives()
{
    // A head may announce the largest body allowed and send a few bytes:
    // nothing is set aside for what has not arrived.
    HttpRequestReader reader;
    const qsizetype announced = HttpRequestReader::DefaultMaxBodySize;
    reader.feed("POST /push HTTP/1.1\r\nHost: h\r\nContent-Length: " + QByteArray::number(announced) + "\r\n\r\nab");
    QCOMPARE(reader.announcedBodySize(), announced);
    QVERIFY(reader.request().body.capacity() < 1024);

    const QByteArray chunk(100 * 1024, 'x');
    qsizetype received = 2;
    while (received < 3 * 1024 * 1024) {
        memcpy(reader.bodyWritePointer(chunk.size()), chunk.constData(), size_t(chunk.size()));
        reader.bodyWritten(chunk.size());
        received += chunk.size();
        QCOMPARE(reader.request().body.size(), received);
        QVERIFY2(reader.request().body.capacity() <= 2 * received,
            qPrintable(QString::number(reader.request().body.capacity())));
    }
    // The rest arrives through feed() and completes the body.
    QByteArray rest(announced - received, 'y');
    QCOMPARE(reader.feed(rest), rest.size());
    QVERIFY(reader.isComplete());
    QCOMPARE(reader.request().body.size(), announced);
    QVERIFY(reader.request().body.capacity() <= announced + 64);
}

void StreamRequestReaderTest::rejects_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<int>("status");

    QTest::newRow("not http") << QByteArray("HELLO\r\n\r\n") << 400;
    QTest::newRow("binary garbage") << bytes("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n") << 400;
    QTest::newRow("bare LF line ends") << QByteArray("GET / HTTP/1.1\nHost: h\n\n\r\n\r\n") << 400;
    QTest::newRow("bare LF inside a header") << QByteArray("GET / HTTP/1.1\r\nHost: h\nX: y\r\n\r\n") << 400;
    QTest::newRow("bare CR inside a header") << QByteArray("GET / HTTP/1.1\r\nHost: h\rX: y\r\n\r\n") << 400;
    QTest::newRow("NUL in a value") << bytes("GET / HTTP/1.1\r\nHost: h\r\nX: a\0b\r\n\r\n") << 400;
    QTest::newRow("absolute-form target") << QByteArray("GET http://evil/ HTTP/1.1\r\nHost: h\r\n\r\n") << 400;
    QTest::newRow("fragment in target") << QByteArray("GET /a#b HTTP/1.1\r\nHost: h\r\n\r\n") << 400;
    QTest::newRow("two spaces") << QByteArray("GET  / HTTP/1.1\r\nHost: h\r\n\r\n") << 400;
    QTest::newRow("missing version") << QByteArray("GET /\r\nHost: h\r\n\r\n") << 400;
    QTest::newRow("lower-case version") << QByteArray("GET / http/1.1\r\nHost: h\r\n\r\n") << 400;
    QTest::newRow("HTTP/2.0") << QByteArray("GET / HTTP/2.0\r\nHost: h\r\n\r\n") << 505;
    QTest::newRow("HTTP/1.1 without Host") << QByteArray("GET / HTTP/1.1\r\nX: y\r\n\r\n") << 400;
    QTest::newRow("two Hosts") << QByteArray("GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n") << 400;
    QTest::newRow("space before colon") << QByteArray("GET / HTTP/1.1\r\nHost : h\r\n\r\n") << 400;
    QTest::newRow("obsolete line folding") << QByteArray("GET / HTTP/1.1\r\nHost: h\r\nX: a\r\n b\r\n\r\n") << 400;
    QTest::newRow("no colon") << QByteArray("GET / HTTP/1.1\r\nHost: h\r\nJunk\r\n\r\n") << 400;
    QTest::newRow("negative length") << QByteArray("POST /push HTTP/1.1\r\nHost: h\r\nContent-Length: -1\r\n\r\n")
                                     << 400;
    QTest::newRow("length with sign") << QByteArray("POST /push HTTP/1.1\r\nHost: h\r\nContent-Length: +5\r\n\r\n")
                                      << 400;
    QTest::newRow("length list") << QByteArray("POST /push HTTP/1.1\r\nHost: h\r\nContent-Length: 5, 5\r\n\r\n") << 400;
    QTest::newRow("conflicting lengths") << QByteArray(
        "POST /push HTTP/1.1\r\nHost: h\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n")
                                         << 400;
    QTest::newRow("huge length") << QByteArray(
        "POST /push HTTP/1.1\r\nHost: h\r\nContent-Length: 99999999999999999999\r\n\r\n")
                                 << 413;
    QTest::newRow("chunked body") << QByteArray("POST /push HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n")
                                  << 501;
}

void StreamRequestReaderTest::rejects()
{
    QFETCH(QByteArray, raw);
    QFETCH(int, status);
    HttpRequestReader reader;
    reader.feed(raw);
    QVERIFY(reader.hasFailed());
    QCOMPARE(reader.errorStatus(), status);
    // A failed reader takes nothing more.
    QCOMPARE(reader.feed("GET / HTTP/1.1\r\n\r\n"), 0);
}

void StreamRequestReaderTest::limits()
{
    // The head may take up to the limit, blank line included, and not a byte more.
    const qsizetype limit = 256;
    QByteArray head = "GET / HTTP/1.1\r\nHost: h\r\nX: ";
    head += QByteArray(limit - head.size() - 4, 'a');
    head += "\r\n\r\n";
    QCOMPARE(head.size(), limit);
    {
        HttpRequestReader reader(limit, 10);
        reader.feed(head);
        QVERIFY(reader.isComplete());
    }
    {
        HttpRequestReader reader(limit, 10);
        QByteArray longer = head;
        longer.insert(20, 'b');
        reader.feed(longer);
        QVERIFY(reader.hasFailed());
        QCOMPARE(reader.errorStatus(), 431);
    }
    {
        // A head that never ends fails as soon as it passes the limit.
        HttpRequestReader reader(limit, 10);
        for (int i = 0; i < 100 && !reader.hasFailed(); ++i)
            reader.feed("GET / HTTP/1.1\r\n");
        QCOMPARE(reader.errorStatus(), 431);
    }
    {
        HttpRequestReader reader(limit, 10);
        reader.feed("POST /push HTTP/1.1\r\nHost: h\r\nContent-Length: 10\r\n\r\n");
        QCOMPARE(reader.state(), HttpRequestReader::State::ReadingBody);
    }
    {
        HttpRequestReader reader(limit, 10);
        reader.feed("POST /push HTTP/1.1\r\nHost: h\r\nContent-Length: 11\r\n\r\n");
        QVERIFY(reader.hasFailed());
        QCOMPARE(reader.errorStatus(), 413);
    }
}

QTEST_GUILESS_MAIN(StreamRequestReaderTest)
#include "stream_request_reader_test.moc"
