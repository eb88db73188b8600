// The reference service's request reader: what it accepts, what it refuses
// with which status, and that it reads the same whether the bytes arrive at
// once or one by one.
#include "http_request_parser.h"

#include <QTest>

using namespace velmora::service;

namespace {

// A body of at most 10 bytes, or 1000 under /big; heads of at most 256 bytes.
HttpRequestParser makeParser()
{
    // The body limit is looked up by path, so it depends on the request line, while the head limit
    // of 256 is the same for each request.
    return HttpRequestParser([](const QByteArray &path) -> qint64 { return path == "/big" ? 1000 : 10; }, 256);
}

// What one run of the parser left behind. request is filled only for a completed request, and used
// can be smaller than the input when bytes of a following request remain.
struct Outcome {
    HttpRequestParser::State state = HttpRequestParser::State::Head;
    int status = 0;
    HttpRequest request;
    qsizetype used = 0;
};

// Feeds the input in pieces of `step` bytes until the request ends or fails.
Outcome feedAll(const QByteArray &input, qsizetype step)
{
    HttpRequestParser parser = makeParser();
    Outcome out;
    // step must be greater than zero, or the position would not advance and the loop would not
    // end.
    for (qsizetype at = 0; at < input.size();) {
        // The last piece is cut to what is left, since sliced must stay inside the input. With 16
        // bytes and a step of 7 the pieces are 7, 7 and 2 bytes.
        const QByteArrayView piece = QByteArrayView(input).sliced(at, std::min(step, input.size() - at));
        const qsizetype used = parser.feed(piece);
        // Counted before the loop can end, so the bytes taken from the final piece are included.
        out.used += used;
        at += piece.size();
        if (parser.isComplete() || parser.hasFailed())
            break;
        // While it is still reading, the parser must take the whole piece. The position moves on
        // by the full piece, so bytes left over here would be lost unnoticed.
        if (used != piece.size())
            qFatal("the reader stopped early while still reading");
    }
    out.state = parser.state();
    out.status = parser.errorStatus();
    // take is called only on a complete request; after a failure or an unfinished input the
    // outcome keeps its empty request.
    if (parser.isComplete())
        out.request = parser.take();
    return out;
}

} // namespace

class ServiceRequestParserTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsRequests_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("keepAlive");
        QTest::addColumn<int>("rest"); // bytes left for the next request

        // The target is handed on as sent, with %20 still encoded, and a header with an empty
        // value is accepted.
        QTest::newRow("get") << QByteArray("GET /a/?b=c%20d HTTP/1.1\r\nHost: x\r\nX-Empty:\r\n\r\n")
                             << QByteArray("GET") << QByteArray("/a/?b=c%20d") << QByteArray() << true << 0;
        QTest::newRow("length") << QByteArray("POST /a HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello")
                                << QByteArray("POST") << QByteArray("/a") << QByteArray("hello") << true << 0;
        // Lengths are compared as numbers: 5, 005 and 5 agree, so repeating them across headers or
        // in a list does no harm. The refused rows show what happens when they differ.
        QTest::newRow("equal lengths repeated")
            << QByteArray("POST /a HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 005, 5\r\n\r\nhello")
            << QByteArray("POST") << QByteArray("/a") << QByteArray("hello") << true << 0;
        // The chunks of 3 and 2 bytes join to "hello". The extension after the semicolon and the
        // trailer field do not reach the body, and the coding name matches in either case.
        QTest::newRow("chunked") << QByteArray(
            "POST /a HTTP/1.1\r\nTransfer-Encoding: Chunked\r\n\r\n3;n=v\r\nhel\r\n2\r\nlo\r\n0\r\n"
            "X-Trailer: t\r\n\r\n")
                                 << QByteArray("POST") << QByteArray("/a") << QByteArray("hello") << true << 0;
        // The version sets the default: 1.0 closes and 1.1 keeps the connection. The Connection
        // header in the next two rows overrides it, also as one entry of a list.
        QTest::newRow("1.0 closes") << QByteArray("GET / HTTP/1.0\r\n\r\n") << QByteArray("GET") << QByteArray("/")
                                    << QByteArray() << false << 0;
        QTest::newRow("1.0 keep-alive") << QByteArray("GET / HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n")
                                        << QByteArray("GET") << QByteArray("/") << QByteArray() << true << 0;
        QTest::newRow("close") << QByteArray("GET / HTTP/1.1\r\nConnection: foo, close\r\n\r\n") << QByteArray("GET")
                               << QByteArray("/") << QByteArray() << false << 0;
        QTest::newRow("later 1.x as 1.1") << QByteArray("GET / HTTP/1.7\r\n\r\n") << QByteArray("GET")
                                          << QByteArray("/") << QByteArray() << true << 0;
        // The empty line before the request is skipped but still counts as used, so nothing is
        // left over.
        QTest::newRow("blank line first") << QByteArray("\r\nDELETE /k/1/ HTTP/1.1\r\n\r\n") << QByteArray("DELETE")
                                          << QByteArray("/k/1/") << QByteArray() << true << 0;
        // Reading must stop right after "hi". The 19 bytes left are the second request: 15 for its
        // line and 4 for the two line ends.
        QTest::newRow("pipelined") << QByteArray(
            "POST /a HTTP/1.1\r\nContent-Length: 2\r\n\r\nhiGET /b HTTP/1.1\r\n\r\n")
                                   << QByteArray("POST") << QByteArray("/a") << QByteArray("hi") << true << 19;
        // 600 bytes are above the general limit of 10 and below the 1000 for /big, so this passes
        // only if the limit follows the path.
        QTest::newRow("path limit") << (QByteArray("PUT /big HTTP/1.1\r\nContent-Length: 600\r\n\r\n")
            + QByteArray(600, 'b')) << QByteArray("PUT")
                                    << QByteArray("/big") << QByteArray(600, 'b') << true << 0;
    }

    void readsRequests()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, body);
        QFETCH(bool, keepAlive);
        QFETCH(int, rest);
        // The whole input at once, single bytes, and 7 bytes, which lets pieces end in the middle
        // of words and line ends. In the pipelined row the request ends after 41 bytes, so with a
        // step of 7 only 6 bytes of the sixth piece may be used.
        for (const qsizetype step : { input.size(), qsizetype(1), qsizetype(7) }) {
            const Outcome out = feedAll(input, step);
            QVERIFY2(out.state == HttpRequestParser::State::Complete, qPrintable(QString::number(out.status)));
            QCOMPARE(out.request.method, method);
            QCOMPARE(out.request.target, target);
            QCOMPARE(out.request.body, body);
            QCOMPARE(out.request.keepAlive, keepAlive);
            QCOMPARE(out.used, input.size() - rest);
        }
    }

    void refusesBadRequests_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("status");
        const QByteArray post = "POST /a HTTP/1.1\r\n";
        // Conflicting lengths leave the end of the body undecided, as do a length together with
        // chunked below. Such requests are refused instead of picking one reading.
        QTest::newRow("two lengths") << post + "Content-Length: 5\r\nContent-Length: 3\r\n\r\nhello" << 400;
        QTest::newRow("a length list") << post + "Content-Length: 5, 3\r\n\r\nhello" << 400;
        QTest::newRow("length and chunked") << post + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n" << 400;
        QTest::newRow("chunked in 1.0") << QByteArray("POST /a HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n") << 400;
        // The order decides the status. With chunked not last the end of the body cannot be found,
        // which is a 400; gzip before a final chunked is well formed but not supported, which is a
        // 501.
        QTest::newRow("chunked not last") << post + "Transfer-Encoding: chunked, gzip\r\n\r\n" << 400;
        QTest::newRow("other coding") << post + "Transfer-Encoding: gzip, chunked\r\n\r\n" << 501;
        QTest::newRow("signed length") << post + "Content-Length: -1\r\n\r\n" << 400;
        QTest::newRow("length with junk") << post + "Content-Length: 5x\r\n\r\nhello" << 400;
        QTest::newRow("two spaces") << QByteArray("GET  / HTTP/1.1\r\n\r\n") << 400;
        QTest::newRow("extra word") << QByteArray("GET / HTTP/1.1 x\r\n\r\n") << 400;
        QTest::newRow("HTTP/0.9") << QByteArray("GET /\r\n\r\n") << 400;
        // Well formed but with a major version that is not served, hence 505. The lower-case name
        // in the next row is a syntax error and gives 400.
        QTest::newRow("HTTP/2.0") << QByteArray("GET / HTTP/2.0\r\n\r\n") << 505;
        QTest::newRow("lower-case version") << QByteArray("GET / http/1.1\r\n\r\n") << 400;
        QTest::newRow("absolute target") << QByteArray("GET http://x/ HTTP/1.1\r\n\r\n") << 400;
        QTest::newRow("non-ASCII target") << QByteArray("GET /\xc3\xa9 HTTP/1.1\r\n\r\n") << 400;
        // The length is passed because the data contains zero bytes; without it the array would
        // end at the first one, after 4 bytes. The 26 in the next row has the same reason.
        QTest::newRow("binary") << QByteArray("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11) << 400;
        QTest::newRow("NUL in a header") << QByteArray("GET / HTTP/1.1\r\nX: a\0b\r\n\r\n", 26) << 400;
        QTest::newRow("bare LF") << QByteArray("GET / HTTP/1.1\nHost: x\n\n") << 400;
        QTest::newRow("CR inside a line") << QByteArray("GET / HTTP/1.1\r\nX: a\rb\r\n\r\n") << 400;
        QTest::newRow("no colon") << QByteArray("GET / HTTP/1.1\r\nHost x\r\n\r\n") << 400;
        QTest::newRow("space before colon") << QByteArray("GET / HTTP/1.1\r\nHost : x\r\n\r\n") << 400;
        QTest::newRow("folded header") << QByteArray("GET / HTTP/1.1\r\nX: a\r\n b\r\n\r\n") << 400;
        // No line end follows, so the 431 has to come from the size read so far and not from a
        // finished head.
        QTest::newRow("head too large") << QByteArray("GET / HTTP/1.1\r\nX: " + QByteArray(300, 'x')) << 431;
        // One byte above the limit of 10. The refusal comes from the header alone, as no body byte
        // is sent.
        QTest::newRow("body too large") << post + "Content-Length: 11\r\n\r\n" << 413;
        // The number does not fit in 64 bits. It is still made of valid digits, so it counts as
        // too large and not as malformed; the huge chunk size below is treated the same way.
        QTest::newRow("huge length") << post + "Content-Length: 99999999999999999999999\r\n\r\n" << 413;
        // The limit applies to the sum of the chunks: 8 + 3 = 11 exceeds 10. The second size is
        // enough for the refusal, before its data arrives.
        QTest::newRow("chunks too large") << post + "Transfer-Encoding: chunked\r\n\r\n8\r\n12345678\r\n3\r\n" << 413;
        QTest::newRow("huge chunk") << post + "Transfer-Encoding: chunked\r\n\r\nffffffffffffffffffffff\r\n" << 413;
        QTest::newRow("bad chunk size") << post + "Transfer-Encoding: chunked\r\n\r\nzz\r\n" << 400;
        // After the 2 announced bytes "he" a line end must follow, but "ll" comes instead.
        QTest::newRow("chunk data overrun") << post + "Transfer-Encoding: chunked\r\n\r\n2\r\nhello\r\n" << 400;
        QTest::newRow("bad trailer") << post + "Transfer-Encoding: chunked\r\n\r\n0\r\nnot a field\r\n\r\n" << 400;
    }

    void refusesBadRequests()
    {
        QFETCH(QByteArray, input);
        QFETCH(int, status);
        // The status must not depend on how the bytes are split, even where the failure is found
        // before the whole input has been fed.
        for (const qsizetype step : { input.size(), qsizetype(1) }) {
            const Outcome out = feedAll(input, step);
            QVERIFY2(out.state == HttpRequestParser::State::Failed, qPrintable(QStringLiteral("step %1").arg(step)));
            QCOMPARE(out.status, status);
        }
    }

    void refusesAMalformedRequestLineBeforeItEnds_data()
    {
        QTest::addColumn<QByteArray>("start"); // no line end yet
        // None of these inputs holds a line end, so the failure has to come from checking the
        // unfinished line. Otherwise a client that sends no line end would keep the parser waiting
        // until the head limit.
        QTest::newRow("TLS hello") << QByteArray("\x16\x03\x01", 3);
        QTest::newRow("control byte") << QByteArray("G\x01");
        QTest::newRow("two spaces") << QByteArray("GET  ");
        QTest::newRow("no slash") << QByteArray("GET x");
        QTest::newRow("bad version") << QByteArray("GET / HTTQ");
        // Each letter is valid in a method, so it is the length without a space that causes the
        // refusal, well before the 256 bytes of the head limit.
        QTest::newRow("method too long") << QByteArray(40, 'A');
    }

    void refusesAMalformedRequestLineBeforeItEnds()
    {
        QFETCH(QByteArray, start);
        const Outcome out = feedAll(start, 1);
        QCOMPARE(out.state, HttpRequestParser::State::Failed);
        QCOMPARE(out.status, 400);
        // ...while the start of a good line just waits for more.
        QCOMPARE(feedAll("GET /api/v1/health/ HTTP/1.", 1).state, HttpRequestParser::State::Head);
    }

    void flagsAnExpectedContinue()
    {
        HttpRequestParser parser = makeParser();
        parser.feed("POST /a HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 2\r\n\r\n");
        // Only the head was fed. The parser already lets its caller look at the request here,
        // which is the moment to answer an expected 100-continue before the client sends the body.
        QVERIFY(parser.readingBody());
        QVERIFY(parser.request().expectsContinue);
        parser.feed("ok");
        QVERIFY(parser.isComplete());
        // A new request starts clean after take().
        QCOMPARE(parser.take().body, QByteArray("ok"));
        // take hands over the request and resets the parser, so the same object can read the next
        // request on the connection.
        QVERIFY(parser.isIdle());
    }
};

QTEST_GUILESS_MAIN(ServiceRequestParserTest)
#include "service_request_parser_test.moc"
