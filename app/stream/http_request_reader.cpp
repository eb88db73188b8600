/*
 * Turns arriving bytes into one request by a small state machine. feed() gathers the head up to
 * the blank line, parseHead() checks it and chooses the next state, and body bytes then go
 * straight into the request. The body has two entrances sharing the same counters: feed() itself,
 * and bodyWritePointer() followed by bodyWritten() for a caller that fills the buffer directly.
 * Every refusal goes through fail(), after which feed() uses no more bytes.
 */
#include "stream/http_request_reader.h"

#include <algorithm>
#include <cstring>

namespace velmora {

namespace {

constexpr QByteArrayView HeadEnd("\r\n\r\n");

bool isTokenChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    // strchr() also finds the terminating zero of its string, so without the first test a NUL byte
    // would pass as a token character.
    return c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

bool isToken(QByteArrayView text)
{
    if (text.isEmpty())
        return false;
    for (char c : text) {
        if (!isTokenChar(c))
            return false;
    }
    return true;
}

// Visible ASCII except '#': what an origin-form target may hold.
bool isTargetChar(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u > 0x20 && u < 0x7f && c != '#';
}

// Field values: visible characters, spaces, tabs and bytes >= 0x80.
bool isFieldValueChar(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u == '\t' || (u >= 0x20 && u != 0x7f);
}

QByteArrayView trimmed(QByteArrayView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t'))
        ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
    return text.sliced(begin, end - begin);
}

} // namespace

QByteArray HttpRequest::header(QByteArrayView lowerName) const
{
    for (const auto &[name, value] : headers) {
        if (name == lowerName)
            return value;
    }
    return {};
}

HttpRequestReader::HttpRequestReader(qsizetype maxHeadSize, qsizetype maxBodySize)
    : m_maxHeadSize(maxHeadSize)
    , m_maxBodySize(maxBodySize)
{ }

void HttpRequestReader::fail(int status, const char *reason)
{
    m_state = State::Failed;
    m_errorStatus = status;
    m_errorReason = reason;
    // The views that the parse functions work on point into m_head, so they have to return right
    // after calling fail() and not touch their input again.
    m_head.clear();
}

qsizetype HttpRequestReader::feed(QByteArrayView bytes)
{
    qsizetype used = 0;
    if (m_state == State::ReadingHead) {
        // The head buffer never grows past m_maxHeadSize; bytes beyond this room are not taken.
        const qsizetype room = m_maxHeadSize - m_head.size();
        const qsizetype take = std::min(room, bytes.size());
        const qsizetype before = m_head.size();
        m_head.append(bytes.first(take));
        // The blank line may be split between two calls, with up to three of its four bytes
        // already scanned, so the search steps back by three: after 100 scanned bytes it resumes
        // at 97.
        const qsizetype end = m_head.indexOf(HeadEnd, std::max<qsizetype>(0, m_scanFrom - 3));
        if (end < 0) {
            m_scanFrom = m_head.size();
            if (m_head.size() >= m_maxHeadSize)
                fail(431, "request head too large");
            return take;
        }
        const qsizetype headSize = end + HeadEnd.size();
        // Only the head bytes that came with this call count as used. With 10 bytes held before
        // and a head of 40, that is 30, and the body starts at bytes[30]. It is above zero, since
        // an earlier call would have found a blank line already held.
        used = headSize - before;
        m_head.truncate(headSize);
        parseHead(QByteArrayView(m_head).first(end));
        m_head.clear();
        m_head.squeeze();
        if (m_state != State::ReadingBody)
            return used;
    }
    if (m_state == State::ReadingBody) {
        // Bytes past the announced length are left to the caller.
        const qsizetype take = std::min(bodyRemaining(), bytes.size() - used);
        if (take > 0) {
            std::memcpy(bodyWritePointer(take), bytes.data() + used, size_t(take));
            bodyWritten(take);
            used += take;
        }
    }
    return used;
}

// Enlarges the body by up to `count` bytes and returns the address of the first one not yet
// received. Resizing may move the buffer, so a pointer from an earlier call must not be used after
// this one.
char *HttpRequestReader::bodyWritePointer(qsizetype count)
{
    QByteArray &body = m_request.body;
    const qsizetype needed = m_bodyReceived + std::clamp<qsizetype>(count, 0, bodyRemaining());
    // With 4000 bytes received, a capacity of 4000 and 10000 announced, asking for 500 needs 4500
    // and reserves min(10000, max(4500, 8000)) = 8000.
    if (needed > body.capacity()) {
        // Doubling what has arrived keeps the copies linear, and the body never
        // holds room for more than was announced.
        body.reserve(std::min(m_bodyExpected, std::max(needed, 2 * body.capacity())));
    }
    body.resize(needed);
    return body.data() + m_bodyReceived;
}

qsizetype HttpRequestReader::bodyRemaining() const
{
    return m_state == State::ReadingBody ? m_bodyExpected - m_bodyReceived : 0;
}

void HttpRequestReader::bodyWritten(qsizetype count)
{
    if (m_state != State::ReadingBody)
        return;
    // A negative count adds nothing, and a count above the announced length or the room handed out
    // is cut down. With 4000 received, room for 500 and 300 written, the body ends at 4300 and the
    // unused 200 bytes are dropped.
    m_bodyReceived
        = std::min({ m_bodyExpected, m_bodyReceived + std::max<qsizetype>(count, 0), m_request.body.size() });
    m_request.body.resize(m_bodyReceived);
    if (m_bodyReceived == m_bodyExpected)
        m_state = State::Complete;
}

HttpRequest HttpRequestReader::takeRequest()
{
    // Only the request is moved out; the state stays, so isComplete() keeps its answer.
    return std::move(m_request);
}

void HttpRequestReader::parseHead(QByteArrayView head)
{
    qsizetype lineEnd = head.indexOf(QByteArrayView("\r\n"));
    const QByteArrayView requestLine = lineEnd < 0 ? head : head.first(lineEnd);
    if (!parseRequestLine(requestLine))
        return;

    bool sawContentLength = false;
    bool sawHost = false;
    qsizetype contentLength = 0;
    // A head without any line end is a request line alone, and the header loop is then skipped.
    qsizetype pos = lineEnd < 0 ? head.size() : lineEnd + 2;
    while (pos < head.size()) {
        lineEnd = head.indexOf(QByteArrayView("\r\n"), pos);
        const qsizetype end = lineEnd < 0 ? head.size() : lineEnd;
        if (!parseHeaderLine(head.sliced(pos, end - pos), sawContentLength, contentLength, sawHost))
            return;
        pos = end + 2;
    }
    // HTTP/1.0 requests may leave Host out; for HTTP/1.1 it is mandatory.
    if (m_request.minorVersion == 1 && !sawHost)
        return fail(400, "missing Host header");
    // isNull() tells an absent header from an empty one, so a Transfer-Encoding line without a
    // value is refused too.
    if (!m_request.header("transfer-encoding").isNull())
        return fail(501, "transfer codings are not supported");
    // Decided from the head alone, before any body byte is accepted.
    if (contentLength > m_maxBodySize)
        return fail(413, "body too large");

    m_bodyExpected = contentLength;
    m_bodyReceived = 0;
    if (contentLength == 0) {
        m_state = State::Complete;
        return;
    }
    m_state = State::ReadingBody;
}

bool HttpRequestReader::parseRequestLine(QByteArrayView line)
{
    const qsizetype firstSpace = line.indexOf(' ');
    const qsizetype lastSpace = line.lastIndexOf(' ');
    // The first test covers both no space at all (-1) and an empty method (0); equal positions
    // mean a single space, so the version is missing.
    if (firstSpace <= 0 || lastSpace == firstSpace) {
        fail(400, "malformed request line");
        return false;
    }
    const QByteArrayView method = line.first(firstSpace);
    // Everything between the outer spaces is the target. In "GET /a b HTTP/1.1" it is "/a b", and
    // the inner space fails the character check below.
    const QByteArrayView target = line.sliced(firstSpace + 1, lastSpace - firstSpace - 1);
    const QByteArrayView version = line.sliced(lastSpace + 1);
    if (!isToken(method) || target.isEmpty()) {
        fail(400, "malformed request line");
        return false;
    }
    for (char c : target) {
        if (!isTargetChar(c)) {
            fail(400, "malformed request target");
            return false;
        }
    }
    const bool asterisk = target == QByteArrayView("*") && method == QByteArrayView("OPTIONS");
    if (target.front() != '/' && !asterisk) {
        fail(400, "request target is not in origin form");
        return false;
    }
    // The form is checked before the number, so "HTTP/2" is malformed (400) while "HTTP/2.0" is
    // well formed but unsupported (505).
    if (version.size() != 8 || !version.startsWith("HTTP/") || version[6] != '.' || version[5] < '0' || version[5] > '9'
        || version[7] < '0' || version[7] > '9') {
        fail(400, "malformed protocol version");
        return false;
    }
    if (version[5] != '1' || (version[7] != '0' && version[7] != '1')) {
        fail(505, "unsupported protocol version");
        return false;
    }

    m_request.method = method.toByteArray();
    m_request.target = target.toByteArray();
    // Only the first '?' divides: "/s?a=1?b" gives the path "/s" and the query "a=1?b".
    const qsizetype query = target.indexOf('?');
    m_request.path = (query < 0 ? target : target.first(query)).toByteArray();
    m_request.query = query < 0 ? QByteArray() : target.sliced(query + 1).toByteArray();
    m_request.minorVersion = version[7] - '0';
    return true;
}

bool HttpRequestReader::parseHeaderLine(
    QByteArrayView line, bool &sawContentLength, qsizetype &contentLength, bool &sawHost)
{
    const qsizetype colon = line.indexOf(':');
    // A missing colon, a space before it or a line starting with white space
    // (obsolete folding) all fail the name check.
    if (colon <= 0 || !isToken(line.first(colon))) {
        fail(400, "malformed header line");
        return false;
    }
    const QByteArrayView value = trimmed(line.sliced(colon + 1));
    for (char c : value) {
        if (!isFieldValueChar(c)) {
            fail(400, "invalid character in header value");
            return false;
        }
    }
    QByteArray name = line.first(colon).toByteArray().toLower();

    if (name == "content-length") {
        // Twelve digits keep the sum below under 10^12, which a 64-bit qsizetype holds easily. The
        // length is judged before the content, so thirteen characters are refused with 413 even if
        // they are all zeros.
        if (value.isEmpty() || value.size() > 12) {
            fail(value.isEmpty() ? 400 : 413, value.isEmpty() ? "malformed Content-Length" : "body too large");
            return false;
        }
        qsizetype length = 0;
        for (char c : value) {
            if (c < '0' || c > '9') {
                fail(400, "malformed Content-Length");
                return false;
            }
            length = length * 10 + (c - '0');
        }
        // Repeating the same length is accepted. Two different ones would leave the end of the
        // body undecided.
        if (sawContentLength && length != contentLength) {
            fail(400, "conflicting Content-Length headers");
            return false;
        }
        sawContentLength = true;
        contentLength = length;
    } else if (name == "host") {
        if (sawHost) {
            fail(400, "more than one Host header");
            return false;
        }
        sawHost = true;
    }
    m_request.headers.append({ std::move(name), value.toByteArray() });
    return true;
}

} // namespace velmora
