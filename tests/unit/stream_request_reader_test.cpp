/*
 * Tests two incremental parsers, one for HTTP requests and one for WebSocket frames, by feeding
 * them raw bytes and looking at the result. Both follow the same pattern: feed() returns how many
 * bytes it took, and the caller then asks for a finished request or message, or for an error.
 * Tables hold accepted and refused input, and further tests cover split input, size limits and how
 * the body buffer grows. Helper functions build masked client frames and drive the WebSocket
 * reader until its input ends or it fails.
 */
#include "stream/http_request_reader.h"
#include "stream/websocket_reader.h"

#include <QTest>

using velmora::HttpRequestReader;
using velmora::WebSocketReader;
using Opcode = WebSocketReader::Opcode;

namespace {
// A literal with embedded NUL bytes, whole.
template <std::size_t N> QByteArray bytes(const char (&text)[N])
{
    // N counts the terminating NUL that the compiler adds, so it is left out: "a\0b" has N = 4 and
    // gives 3 bytes. A QByteArray made from the bare pointer would stop at the first NUL.
    return QByteArray(text, N - 1);
}

// A masked client frame; `lengthBytes` 0, 2 or 8 picks the length's form.
QByteArray clientFrame(quint8 first, const QByteArray &payload, int lengthBytes = -1)
{
    // A negative value picks the shortest form: 125 bytes need no extra length bytes, 126 need two
    // and 65536 need eight. Passing 8 for a short payload makes a longer form than needed.
    if (lengthBytes < 0)
        lengthBytes = payload.size() < 126 ? 0 : payload.size() <= 0xFFFF ? 2 : 8;
    // The first byte goes in as given, so a test can set the final bit, the reserved bits and the
    // opcode freely: 0x82 is a final binary frame.
    QByteArray frame(1, char(first));
    // The top bit says that the frame is masked. The other seven hold the length itself, or 126 or
    // 127 to announce two or eight length bytes.
    frame.append(char(0x80 | (lengthBytes == 0 ? payload.size() : lengthBytes == 2 ? 126 : 127)));
    // Writes the length with its highest byte first: 300 in two bytes gives 0x01, then 0x2C. With
    // lengthBytes 0 the loop does not run.
    for (int i = lengthBytes - 1; i >= 0; --i)
        frame.append(char((quint64(payload.size()) >> (8 * i)) & 0xFF));
    // A fixed key gives the same frame on each run. None of its bytes is zero, so every payload
    // byte changes and a reader that forgets to unmask is noticed.
    const char mask[4] = { char(0xA1), 0x02, char(0xF3), 0x44 };
    frame.append(mask, 4);
    // The four key bytes repeat over the payload; applying the same XOR again restores it.
    for (qsizetype i = 0; i < payload.size(); ++i)
        frame.append(char(payload[i] ^ mask[i % 4]));
    return frame;
}

// Feeds everything in chunks of the given size; returns the messages read.
QList<WebSocketReader::Message> readAll(WebSocketReader &reader, const QByteArray &data, qsizetype chunk)
{
    QList<WebSocketReader::Message> messages;
    qsizetype pos = 0;
    while (pos < data.size() && !reader.hasFailed()) {
        // Moves on only by what the reader took, so bytes it left are offered again. The loop
        // therefore counts on feed() taking at least one byte or failing once all messages have
        // been fetched.
        pos += reader.feed(QByteArrayView(data).sliced(pos, std::min(chunk, data.size() - pos)));
        while (reader.hasMessage())
            messages.append(reader.takeMessage());
    }
    return messages;
}
} // namespace

// The slots share nothing but the helpers above: each makes its own reader, since a reader that
// has completed or failed takes no more input.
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

    void webSocketReads_data();
    void webSocketReads();
    void webSocketFails_data();
    void webSocketFails();
    void webSocketServerFrames();
};

void StreamRequestReaderTest::readsRequest_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<QByteArray>("body");

    // The target is split at the question mark, which belongs to neither part; x without a value
    // stays in the query as it is.
    QTest::newRow("get with query") << QByteArray("GET /stream?t=17&x HTTP/1.1\r\nHost: 127.0.0.1:8700\r\n\r\n")
                                    << QByteArray("GET") << QByteArray("/stream") << QByteArray("t=17&x")
                                    << QByteArray("127.0.0.1:8700") << QByteArray();
    // The body holds a NUL and ends in a line break, so its end can come only from Content-Length.
    // The expected body needs an explicit size for the same reason.
    QTest::newRow("post with body") << bytes("POST /push HTTP/1.1\r\nHost: localhost:9\r\nContent-Type: image/jpeg\r\n"
                                             "Content-Length: 5\r\n\r\n\xff\xd8\x00\r\n")
                                    << QByteArray("POST") << QByteArray("/push") << QByteArray()
                                    << QByteArray("localhost:9") << QByteArray("\xff\xd8\x00\r\n", 5);
    // Spaces and tabs around a value are dropped, and a header with no value at all is accepted.
    QTest::newRow("header names any case, values trimmed")
        << QByteArray("GET / HTTP/1.1\r\nhOsT: \t a:1 \t\r\nX-Empty:\r\n\r\n") << QByteArray("GET") << QByteArray("/")
        << QByteArray() << QByteArray("a:1") << QByteArray();
    QTest::newRow("HTTP/1.0 needs no Host") << QByteArray("GET /frame HTTP/1.0\r\n\r\n") << QByteArray("GET")
                                            << QByteArray("/frame") << QByteArray() << QByteArray() << QByteArray();
    QTest::newRow("OPTIONS *") << QByteArray("OPTIONS * HTTP/1.1\r\nHost: h\r\n\r\n") << QByteArray("OPTIONS")
                               << QByteArray("*") << QByteArray() << QByteArray("h") << QByteArray();
    // Repeating the same length is harmless and accepted; two different lengths are refused in
    // rejects_data().
    QTest::newRow("same Content-Length twice")
        << QByteArray("POST /push HTTP/1.1\r\nHost: h\r\nContent-Length: 2\r\nContent-Length: 2\r\n\r\nab")
        << QByteArray("POST") << QByteArray("/push") << QByteArray() << QByteArray("h") << QByteArray("ab");
}

void StreamRequestReaderTest::readsRequest()
{
    QFETCH(QByteArray, raw);
    HttpRequestReader reader;
    // The reader must take every byte: the last one belongs to the request, with nothing left
    // over.
    QCOMPARE(reader.feed(raw), raw.size());
    QVERIFY2(reader.isComplete(), reader.errorReason());
    const velmora::HttpRequest request = reader.takeRequest();
    QTEST(request.method, "method");
    QTEST(request.path, "path");
    QTEST(request.query, "query");
    // The lookup uses lower case, and must find the header even when the request spells it hOsT.
    QTEST(request.header("host"), "host");
    QTEST(request.body, "body");
}

void StreamRequestReaderTest::bytesArriveOneByOne()
{
    const QByteArray raw = "POST /push?a=b HTTP/1.1\r\nHost: 127.0.0.1:1\r\nContent-Length: 4\r\n\r\nJPEG";
    HttpRequestReader reader;
    for (char c : raw) {
        // Checked before each byte, so the request becomes complete with its very last byte and no
        // earlier.
        QVERIFY(!reader.isComplete());
        QCOMPARE(reader.feed(QByteArrayView(&c, 1)), 1);
    }
    QVERIFY(reader.isComplete());
    QCOMPARE(reader.request().body, QByteArray("JPEG"));
    // target keeps the path and the query together as they were sent.
    QCOMPARE(reader.request().target, QByteArray("/push?a=b"));
}

void StreamRequestReaderTest::stopsAtTheEndOfTheRequest()
{
    const QByteArray first = "POST /push HTTP/1.1\r\nHost: h\r\nContent-Length: 3\r\n\r\nabc";
    HttpRequestReader reader;
    // The start of a second request follows in the same chunk. The returned count tells the caller
    // where it begins.
    QCOMPARE(reader.feed(first + "GET / HTTP/1.1\r\n"), first.size());
    QVERIFY(reader.isComplete());
    QCOMPARE(reader.request().body, QByteArray("abc"));
    // A complete reader takes nothing more.
    QCOMPARE(reader.feed("more"), 0);
}

void StreamRequestReaderTest::bodyCanBeReadInPlace()
{
    HttpRequestReader reader;
    // The two bytes after the head already count as body, so 4 of the announced 6 remain.
    reader.feed("POST /push HTTP/1.1\r\nHost: h\r\nContent-Length: 6\r\n\r\nab");
    QCOMPARE(reader.state(), HttpRequestReader::State::ReadingBody);
    QCOMPARE(reader.bodyRemaining(), 4);
    // Writing in place takes two steps: ask for room, fill it, then report how many bytes were
    // really written. Only the report lowers bodyRemaining().
    memcpy(reader.bodyWritePointer(2), "cd", 2);
    reader.bodyWritten(2);
    QCOMPARE(reader.bodyRemaining(), 2);
    // Room asked for but not used is given back.
    reader.bodyWritePointer(2);
    // Reporting zero must shrink the body again, or the next check would see two bytes that nobody
    // wrote.
    reader.bodyWritten(0);
    QCOMPARE(reader.request().body, QByteArray("abcd"));
    // Four bytes are offered but two are missing, so two are taken and the others stay with the
    // caller. Both ways of filling the body can be mixed.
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
    // The announced size is known at this point, yet only the two bytes received may have cost
    // memory.
    QVERIFY(reader.request().body.capacity() < 1024);

    const QByteArray chunk(100 * 1024, 'x');
    qsizetype received = 2;
    while (received < 3 * 1024 * 1024) {
        // The pointer is fetched anew for each chunk, because the body may move in memory when it
        // grows.
        memcpy(reader.bodyWritePointer(chunk.size()), chunk.constData(), size_t(chunk.size()));
        reader.bodyWritten(chunk.size());
        received += chunk.size();
        QCOMPARE(reader.request().body.size(), received);
        // Allows growth by doubling, which keeps copying cheap, but no more than twice what has
        // arrived.
        QVERIFY2(reader.request().body.capacity() <= 2 * received,
            qPrintable(QString::number(reader.request().body.capacity())));
    }
    // The rest arrives through feed() and completes the body.
    QByteArray rest(announced - received, 'y');
    QCOMPARE(reader.feed(rest), rest.size());
    QVERIFY(reader.isComplete());
    QCOMPARE(reader.request().body.size(), announced);
    // In the end the buffer must fit the announced size almost exactly, so the last growth may not
    // simply double.
    QVERIFY(reader.request().body.capacity() <= announced + 64);
}

// The status tells the kinds of refusal apart: 400 for a malformed request, 413 for a body over
// the limit, 501 for a transfer coding that is not supported and 505 for another major version.
void StreamRequestReaderTest::rejects_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<int>("status");

    QTest::newRow("not http") << QByteArray("HELLO\r\n\r\n") << 400;
    QTest::newRow("binary garbage") << bytes("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n") << 400;
    // The closing CRLF pair ends the head even for a reader that passes over bare LF, so the row
    // cannot end as a request still waiting for more.
    QTest::newRow("bare LF line ends") << QByteArray("GET / HTTP/1.1\nHost: h\n\n\r\n\r\n") << 400;
    QTest::newRow("bare LF inside a header") << QByteArray("GET / HTTP/1.1\r\nHost: h\nX: y\r\n\r\n") << 400;
    QTest::newRow("bare CR inside a header") << QByteArray("GET / HTTP/1.1\r\nHost: h\rX: y\r\n\r\n") << 400;
    QTest::newRow("NUL in a value") << bytes("GET / HTTP/1.1\r\nHost: h\r\nX: a\0b\r\n\r\n") << 400;
    QTest::newRow("absolute-form target") << QByteArray("GET http://evil/ HTTP/1.1\r\nHost: h\r\n\r\n") << 400;
    QTest::newRow("fragment in target") << QByteArray("GET /a#b HTTP/1.1\r\nHost: h\r\n\r\n") << 400;
    QTest::newRow("two spaces") << QByteArray("GET  / HTTP/1.1\r\nHost: h\r\n\r\n") << 400;
    QTest::newRow("missing version") << QByteArray("GET /\r\nHost: h\r\n\r\n") << 400;
    // The protocol name is case-sensitive, unlike the header names.
    QTest::newRow("lower-case version") << QByteArray("GET / http/1.1\r\nHost: h\r\n\r\n") << 400;
    QTest::newRow("HTTP/2.0") << QByteArray("GET / HTTP/2.0\r\nHost: h\r\n\r\n") << 505;
    QTest::newRow("HTTP/1.1 without Host") << QByteArray("GET / HTTP/1.1\r\nX: y\r\n\r\n") << 400;
    // A second Host is refused, while a repeated equal Content-Length is accepted.
    QTest::newRow("two Hosts") << QByteArray("GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n") << 400;
    QTest::newRow("space before colon") << QByteArray("GET / HTTP/1.1\r\nHost : h\r\n\r\n") << 400;
    QTest::newRow("obsolete line folding") << QByteArray("GET / HTTP/1.1\r\nHost: h\r\nX: a\r\n b\r\n\r\n") << 400;
    QTest::newRow("no colon") << QByteArray("GET / HTTP/1.1\r\nHost: h\r\nJunk\r\n\r\n") << 400;
    QTest::newRow("negative length") << QByteArray("POST /push HTTP/1.1\r\nHost: h\r\nContent-Length: -1\r\n\r\n")
                                     << 400;
    QTest::newRow("length with sign") << QByteArray("POST /push HTTP/1.1\r\nHost: h\r\nContent-Length: +5\r\n\r\n")
                                      << 400;
    // Two equal lengths are accepted as separate header lines but not as a list in one value,
    // which must be digits only.
    QTest::newRow("length list") << QByteArray("POST /push HTTP/1.1\r\nHost: h\r\nContent-Length: 5, 5\r\n\r\n") << 400;
    QTest::newRow("conflicting lengths") << QByteArray(
        "POST /push HTTP/1.1\r\nHost: h\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n")
                                         << 400;
    // Twenty nines do not fit in 64 bits. The number is well formed, so the answer is too large,
    // not malformed; a wrapped value could have looked small enough.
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
    // The count is not checked here, since a failing reader may stop anywhere in the input.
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
    // Pads the head to the exact limit: 28 bytes are there already and 4 are kept for the line end
    // and the blank line, so 224 letters are added.
    head += QByteArray(limit - head.size() - 4, 'a');
    head += "\r\n\r\n";
    QCOMPARE(head.size(), limit);
    {
        // The arguments are the largest head and the largest body, here 256 and 10 bytes.
        HttpRequestReader reader(limit, 10);
        reader.feed(head);
        QVERIFY(reader.isComplete());
    }
    {
        HttpRequestReader reader(limit, 10);
        QByteArray longer = head;
        // Makes the head 257 bytes long. The letter lands before the colon of Host, so that header
        // is now missing too; 431 instead of 400 shows that the size is judged first.
        longer.insert(20, 'b');
        reader.feed(longer);
        QVERIFY(reader.hasFailed());
        QCOMPARE(reader.errorStatus(), 431);
    }
    {
        // A head that never ends fails as soon as it passes the limit.
        HttpRequestReader reader(limit, 10);
        // Each line has 16 bytes, so 16 lines just reach the limit and the next one passes it. The
        // cap of 100 rounds stops the loop if the reader never fails.
        for (int i = 0; i < 100 && !reader.hasFailed(); ++i)
            reader.feed("GET / HTTP/1.1\r\n");
        QCOMPARE(reader.errorStatus(), 431);
    }
    {
        HttpRequestReader reader(limit, 10);
        // A body of exactly the limit is allowed: the reader goes on to wait for it.
        reader.feed("POST /push HTTP/1.1\r\nHost: h\r\nContent-Length: 10\r\n\r\n");
        QCOMPARE(reader.state(), HttpRequestReader::State::ReadingBody);
    }
    {
        HttpRequestReader reader(limit, 10);
        // One byte over the limit fails on the head alone, before any of the body has been sent.
        reader.feed("POST /push HTTP/1.1\r\nHost: h\r\nContent-Length: 11\r\n\r\n");
        QVERIFY(reader.hasFailed());
        QCOMPARE(reader.errorStatus(), 413);
    }
}

// Opcodes are listed as numbers: 1 is text, 2 binary, 8 close, 9 ping and 10 pong.
void StreamRequestReaderTest::webSocketReads_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QList<int>>("opcodes");
    QTest::addColumn<QList<QByteArray>>("payloads");

    const QByteArray big(70000, 'b');
    QTest::newRow("binary") << clientFrame(0x82, "\xff\xd8\xff") << QList<int>{ 2 }
                            << QList<QByteArray>{ "\xff\xd8\xff" };
    QTest::newRow("empty") << clientFrame(0x82, {}) << QList<int>{ 2 } << QList<QByteArray>{ {} };
    QTest::newRow("16-bit length") << clientFrame(0x82, QByteArray(300, 'x')) << QList<int>{ 2 }
                                   << QList<QByteArray>{ QByteArray(300, 'x') };
    QTest::newRow("64-bit length") << clientFrame(0x82, big) << QList<int>{ 2 } << QList<QByteArray>{ big };
    // The length is written in eight bytes though seven bits would do; the reader accepts this
    // longer form.
    QTest::newRow("64-bit form of a short length")
        << clientFrame(0x82, "abc", 8) << QList<int>{ 2 } << QList<QByteArray>{ "abc" };
    // A control frame may stand between the fragments of a message and is handed out at once. The
    // ping and the pong therefore come before the binary message, which is complete only with the
    // final fragment 0x80.
    QTest::newRow("fragments with controls between")
        << clientFrame(0x02, "ab") + clientFrame(0x89, "ping") + clientFrame(0x00, "cd") + clientFrame(0x8A, {})
            + clientFrame(0x80, "ef")
        << QList<int>{ 9, 10, 2 } << QList<QByteArray>{ "ping", {}, "abcdef" };
    // Checks that nothing of one message leaks into the next. The close frame's payload is the
    // status code 1000 in two bytes.
    QTest::newRow("messages back to back")
        << clientFrame(0x81, "one") + clientFrame(0x82, "two") + clientFrame(0x88, "\x03\xe8") << QList<int>{ 1, 2, 8 }
        << QList<QByteArray>{ "one", "two", "\x03\xe8" };
}

void StreamRequestReaderTest::webSocketReads()
{
    QFETCH(QByteArray, data);
    QFETCH(QList<int>, opcodes);
    QFETCH(QList<QByteArray>, payloads);
    // Whole, and one byte at a time.
    for (qsizetype chunk : { data.size(), qsizetype(1) }) {
        // The limit lies above the largest payload in the table, 70000 bytes, so size plays no
        // part here.
        WebSocketReader reader(100000);
        const QList<WebSocketReader::Message> messages = readAll(reader, data, chunk);
        QVERIFY2(!reader.hasFailed(), reader.failReason());
        // Compared first, because the loop below uses the same index in all three lists.
        QCOMPARE(messages.size(), opcodes.size());
        for (qsizetype i = 0; i < messages.size(); ++i) {
            QCOMPARE(int(messages.at(i).opcode), opcodes.at(i));
            QCOMPARE(messages.at(i).payload, payloads.at(i));
        }
    }
}

void StreamRequestReaderTest::webSocketFails_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("code");

    QByteArray unmasked = clientFrame(0x82, "abc");
    // Clears only the mask bit; the key bytes stay in the data, but the reader must refuse the
    // frame by its second byte.
    unmasked[1] = char(unmasked[1] & 0x7F);
    // Only the head of a frame that announces more than the limit: it fails
    // before any of it arrives, so nothing is held for it.
    QByteArray tooLong = clientFrame(0x82, QByteArray(1001, 'x')).first(8);
    QByteArray huge = clientFrame(0x82, "abc", 8);
    // The eight length bytes start at index 2 with the highest, so this sets the top bit, which
    // the protocol requires to be zero.
    huge[2] = char(0x80); // bit 63 of the length
    QTest::newRow("unmasked") << unmasked << 1002;
    // 0xB2 is a final binary frame with two of the three reserved bits set.
    QTest::newRow("reserved bits") << clientFrame(0xB2, "abc") << 1002;
    QTest::newRow("unknown opcode") << clientFrame(0x8B, "abc") << 1002;
    QTest::newRow("continuation alone") << clientFrame(0x80, "abc") << 1002;
    QTest::newRow("new message inside another") << clientFrame(0x02, "ab") + clientFrame(0x82, "cd") << 1002;
    // 0x09 is a ping without the final bit, and control frames may not be split.
    QTest::newRow("fragmented control") << clientFrame(0x09, "p") << 1002;
    // A control frame may carry at most 125 bytes, so 126 is the first length refused.
    QTest::newRow("long control") << clientFrame(0x89, QByteArray(126, 'p')) << 1002;
    QTest::newRow("length with the top bit") << huge << 1002;
    QTest::newRow("past the limit") << tooLong << 1009;
    // Neither fragment is over the limit of 1000, but together they announce 1200. Only the 8 head
    // bytes of the second are sent, so the sum must be judged from the announced length.
    QTest::newRow("past the limit in fragments")
        << clientFrame(0x02, QByteArray(600, 'x')) + clientFrame(0x80, QByteArray(600, 'x')).first(8) << 1009;
}

void StreamRequestReaderTest::webSocketFails()
{
    QFETCH(QByteArray, data);
    QFETCH(int, code);
    // The tooLong row and the row in fragments are built around this limit and must change with
    // it.
    WebSocketReader reader(1000);
    // Messages are ignored; readAll() stops by itself once the reader has failed.
    readAll(reader, data, data.size());
    QVERIFY(reader.hasFailed());
    QCOMPARE(int(reader.failCode()), code);
    // A failed reader takes nothing more.
    QCOMPARE(reader.feed(clientFrame(0x82, "abc")), 0);
}

void StreamRequestReaderTest::webSocketServerFrames()
{
    // Frames from the server carry no mask: the second byte is the bare length and the payload
    // follows in plain form.
    QCOMPARE(WebSocketReader::frame(Opcode::Text, "hi"), QByteArray("\x81\x02hi"));
    QCOMPARE(WebSocketReader::frame(Opcode::Binary, QByteArray(125, 'x')).first(2), QByteArray("\x82\x7d"));
    // 126 is the first length that needs the 16-bit form. The expected head holds a NUL, so it
    // goes through bytes().
    QCOMPARE(WebSocketReader::frame(Opcode::Binary, QByteArray(126, 'x')).first(4), bytes("\x82\x7e\x00\x7e"));
    // 65536 is one more than 16 bits can hold, so the head grows to 10 bytes: two fixed ones and
    // eight for the length.
    QCOMPARE(WebSocketReader::frame(Opcode::Binary, QByteArray(65536, 'x')).first(10),
        bytes("\x82\x7f\x00\x00\x00\x00\x00\x01\x00\x00"));
    // The payload is the code with its high byte first: 1009 is 0x03F1.
    QCOMPARE(WebSocketReader::closeFrame(1009), QByteArray("\x88\x02\x03\xf1"));
    // The example of RFC 6455, 1.3.
    QCOMPARE(WebSocketReader::acceptKey("dGhlIHNhbXBsZSBub25jZQ=="), QByteArray("s3pPLMBiTxaQ9kYGzzhZRbK+xOo="));
    QVERIFY(WebSocketReader::isValidClientKey("dGhlIHNhbXBsZSBub25jZQ=="));
    // The same key without its padding is refused, so the check is stricter than a lenient base64
    // decoder.
    QVERIFY(!WebSocketReader::isValidClientKey("dGhlIHNhbXBsZSBub25jZQ"));
    QVERIFY(!WebSocketReader::isValidClientKey("dGhlIHNhbXBsZSBub25jZ!=="));
    // Well-formed base64, but eight characters with one pad hold only 5 bytes, and a client key
    // must hold 16.
    QVERIFY(!WebSocketReader::isValidClientKey("c2hvcnQ="));
}

// Nothing here opens a socket or a window: both readers work on bytes in memory, so the guiless
// main is enough.
QTEST_GUILESS_MAIN(StreamRequestReaderTest)
#include "stream_request_reader_test.moc"
