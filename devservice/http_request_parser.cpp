/*
 * Reads a request as a state machine driven by feed(), which passes the unread bytes to feedHead()
 * or feedBody() until the state is Complete or Failed. The head is gathered line by line in
 * m_line; the blank line after it makes endOfHead() choose the body framing and look up the body
 * limit. Both chunk lines and trailers reuse m_line, so it is emptied after each finished line. A
 * failure is final until reset(), and take() resets for the next request.
 */
#include "http_request_parser.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>

namespace velmora::service {

namespace {

const qsizetype kMaxMethod = 32;
const qsizetype kMaxChunkLine = 4096; // a chunk size with its extensions
const qint64 kHuge = std::numeric_limits<qint64>::max(); // any number too long to be a real length

bool isTokenChar(char c)
{
    static constexpr char kMarks[] = "!#$%&'*+-.^_`|~";
    // strchr() also finds the terminating NUL of kMarks, so a NUL byte has to be ruled out first.
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
        || (c != '\0' && std::strchr(kMarks, c) != nullptr);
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

// Never part of a request line or a header: the controls other than tab
// (CR and LF only end lines, which the callers check).
bool isBadControl(char c)
{
    // Where char is signed, bytes from 0x80 up are negative and would pass for controls without
    // this conversion.
    const auto u = uchar(c);
    return (u < 0x20 && c != '\t' && c != '\r' && c != '\n') || u == 0x7f;
}

bool isTargetChar(char c)
{
    // Bytes from 0x80 up fail whether char is signed (negative) or not (above 0x7f). A fragment
    // mark is refused too.
    return c > 0x20 && c < 0x7f && c != '#';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

QByteArrayView trimmed(QByteArrayView v)
{
    while (!v.isEmpty() && (v.front() == ' ' || v.front() == '\t'))
        v = v.sliced(1);
    while (!v.isEmpty() && (v.back() == ' ' || v.back() == '\t'))
        v.chop(1);
    return v;
}

// The items of a comma-separated header value, trimmed, in lower case, empty ones left out.
QList<QByteArray> listItems(const QByteArray &value)
{
    QList<QByteArray> items;
    for (const QByteArray &item : value.split(',')) {
        const QByteArrayView t = trimmed(item);
        if (!t.isEmpty())
            items.append(t.toByteArray().toLower());
    }
    return items;
}

// 0 while a request line (complete, or the part of it read so far) may be
// good, else the status to refuse it with. A partial line may end in the CR
// of its line end.
int requestLineStatus(QByteArrayView line, bool complete)
{
    // The CR may arrive before its LF. Left in place it would count as a ninth version character
    // and refuse a good line.
    if (!complete && line.endsWith('\r'))
        line.chop(1);
    const qsizetype sp1 = line.indexOf(' ');
    const QByteArrayView method = sp1 < 0 ? line : line.first(sp1);
    if (method.size() > kMaxMethod || (!method.isEmpty() && !isToken(method)))
        return 400;
    // Without a space the text so far may still be the start of a method, so a partial line passes
    // and only a finished one fails.
    if (sp1 < 0)
        return complete ? 400 : 0;
    if (method.isEmpty())
        return 400;
    const QByteArrayView rest = line.sliced(sp1 + 1);
    const qsizetype sp2 = rest.indexOf(' ');
    const QByteArrayView target = sp2 < 0 ? rest : rest.first(sp2);
    if (!target.isEmpty() && target.front() != '/')
        return 400;
    for (char c : target) {
        if (!isTargetChar(c))
            return 400;
    }
    if (sp2 < 0)
        return complete ? 400 : 0; // HTTP/0.9 has no version
    if (target.isEmpty())
        return 400;
    // "HTTP/" DIGIT "." DIGIT
    const QByteArrayView version = rest.sliced(sp2 + 1);
    static const char kPattern[] = "HTTP/0.0";
    // The upper bound also keeps the index into kPattern in range. A third space on the line ends
    // up in the version and fails here or in the pattern check.
    if (version.size() > 8 || (complete && version.size() != 8))
        return 400;
    for (qsizetype i = 0; i < version.size(); ++i) {
        const bool ok = kPattern[i] == '0' ? isDigit(version[i]) : version[i] == kPattern[i];
        if (!ok)
            return 400;
    }
    // Judged only on a complete line: "HTTP/2.0" gets 505 once its line has ended, while
    // "HTTP/1.7" passes.
    if (complete && version[5] != '1')
        return 505;
    return 0;
}

} // namespace

QByteArray HttpRequest::path() const
{
    const qsizetype query = target.indexOf('?');
    return query < 0 ? target : target.left(query);
}

QByteArray HttpRequest::header(QByteArrayView lowerName) const
{
    for (const auto &h : headers) {
        if (h.first == lowerName)
            return h.second;
    }
    return {};
}

HttpRequestParser::HttpRequestParser(BodyLimit bodyLimit, qsizetype maxHeadBytes)
    : m_bodyLimit(std::move(bodyLimit))
    , m_maxHeadBytes(maxHeadBytes)
{ }

void HttpRequestParser::reset()
{
    m_state = State::Head;
    m_errorStatus = 0;
    m_errorMessage.clear();
    m_request = HttpRequest();
    m_line.clear();
    m_headBytes = 0;
    m_sawRequestLine = false;
    m_headerCount = 0;
    m_bodyMode = BodyMode::Length;
    m_limit = 0;
    m_remaining = 0;
    m_trailerBytes = 0;
}

// Does not check the state itself, so call it only once isComplete() is true. The move comes
// before reset(), which replaces m_request with an empty one.
HttpRequest HttpRequestParser::take()
{
    HttpRequest request = std::move(m_request);
    reset();
    return request;
}

// Drops the partial line and body, but keeps the head fields read so far. The Failed state stops
// the loop in feed(), so bytes after the failing piece are not counted as used.
void HttpRequestParser::fail(int status, const QString &message)
{
    m_state = State::Failed;
    m_errorStatus = status;
    m_errorMessage = message;
    m_line.clear();
    m_request.body.clear();
}

qsizetype HttpRequestParser::feed(QByteArrayView bytes)
{
    qsizetype used = 0;
    // Each pass uses at least one byte, because rest is not empty and the Body state is entered
    // only with something left to read. Once the request is complete, the loop leaves pipelined
    // bytes to the caller.
    while (used < bytes.size() && (m_state == State::Head || m_state == State::Body)) {
        const QByteArrayView rest = bytes.sliced(used);
        used += m_state == State::Head ? feedHead(rest) : feedBody(rest);
    }
    return used;
}

qsizetype HttpRequestParser::feedHead(QByteArrayView bytes)
{
    // Takes at most one line, so the state can change at the blank line before any body byte is
    // touched.
    const qsizetype lf = bytes.indexOf('\n');
    const qsizetype take = lf < 0 ? bytes.size() : lf + 1;
    const QByteArrayView piece = bytes.first(take);
    // Counted and checked before the piece is appended, so m_line cannot grow past the head limit,
    // even when a line never ends.
    m_headBytes += take;
    if (m_headBytes > m_maxHeadBytes) {
        fail(431, QStringLiteral("The request line and headers are too large."));
        return take;
    }
    for (char c : piece) {
        // The request line is ASCII; header values may carry other bytes.
        if (isBadControl(c) || (!m_sawRequestLine && uchar(c) >= 0x80)) {
            fail(400,
                m_sawRequestLine ? QStringLiteral("A request header is malformed.")
                                 : QStringLiteral("The request line is malformed."));
            return take;
        }
    }
    m_line.append(piece);
    if (lf < 0) {
        // Refuse what cannot become a request line without waiting for its end.
        if (!m_sawRequestLine && requestLineStatus(m_line, false) != 0)
            fail(400, QStringLiteral("The request line is malformed."));
        return take;
    }
    // The first CR must be the one right before the LF. This refuses a bare LF and also a stray CR
    // inside the line: in "a\rb\r\n" the first CR is at 1, not at 3.
    if (m_line.size() < 2 || m_line.at(m_line.size() - 2) != '\r' || m_line.indexOf('\r') != m_line.size() - 2) {
        fail(400, QStringLiteral("Request lines must end with CR LF."));
        return take;
    }
    const QByteArray line = m_line.chopped(2);
    m_line.clear();
    // Leading blank lines still count towards m_headBytes, so they cannot go on without end, and
    // isIdle() is false after one.
    if (!m_sawRequestLine) {
        if (!line.isEmpty()) // blank lines before a request are ignored
            requestLine(line);
    } else if (line.isEmpty()) {
        endOfHead();
    } else {
        headerLine(line);
    }
    return take;
}

bool HttpRequestParser::requestLine(const QByteArray &line)
{
    const int status = requestLineStatus(line, true);
    if (status == 505) {
        fail(505, QStringLiteral("Only HTTP/1.0 and HTTP/1.1 are supported."));
        return false;
    }
    if (status != 0) {
        fail(400, QStringLiteral("The request line is malformed."));
        return false;
    }
    // requestLineStatus() has let through exactly two spaces and an eight-character version, so
    // the three parts and index 7 exist.
    const QList<QByteArray> parts = line.split(' ');
    m_request.method = parts.at(0);
    m_request.target = parts.at(1);
    m_request.minorVersion = parts.at(2).at(7) == '0' ? 0 : 1; // a later 1.x is read as 1.1
    m_sawRequestLine = true;
    return true;
}

bool HttpRequestParser::headerLine(const QByteArray &line)
{
    // front() needs a non-empty line, which holds because feedHead() sends the blank line to
    // endOfHead() instead.
    if (line.front() == ' ' || line.front() == '\t') {
        fail(400, QStringLiteral("Folded header lines are not accepted."));
        return false;
    }
    // The hundredth header is still accepted; the next one gets 431. Repeated names count each
    // time.
    if (++m_headerCount > kMaxHeaders) {
        fail(431, QStringLiteral("The request has too many headers."));
        return false;
    }
    const qsizetype colon = line.indexOf(':');
    // Refuses a missing colon, an empty name and blanks before the colon, as in "Host : x", since
    // a space is no token character.
    if (colon <= 0 || !isToken(QByteArrayView(line).first(colon))) {
        fail(400, QStringLiteral("A request header is malformed."));
        return false;
    }
    m_request.headers.append(
        { line.left(colon).toLower(), trimmed(QByteArrayView(line).sliced(colon + 1)).toByteArray() });
    return true;
}

// Runs once, after all headers are in, because the framing depends on several of them together. It
// ends in Body, Complete or Failed, so feedHead() is not entered again for this request.
void HttpRequestParser::endOfHead()
{
    bool sawLength = false;
    qint64 length = 0;
    bool chunked = false;
    QList<QByteArray> codings;
    bool close = false;
    bool keepAlive = false;
    bool expects = false;
    for (const auto &[name, value] : std::as_const(m_request.headers)) {
        if (name == "content-length") {
            // Repeats (as headers or as a list) are fine when they agree.
            for (const QByteArray &item : value.split(',')) {
                const QByteArrayView digits = trimmed(item);
                if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), isDigit)) {
                    fail(400, QStringLiteral("The Content-Length header is malformed."));
                    return;
                }
                // Leading zeros are skipped, except for a last digit, so "007" counts as one digit
                // and "000" becomes "0".
                qsizetype first = 0;
                while (first < digits.size() - 1 && digits[first] == '0')
                    ++first;
                const QByteArrayView significant = digits.sliced(first);
                // Eighteen digits always fit in 64 bits, so the conversion cannot overflow. Longer
                // numbers become kHuge, which the limit check below then handles like any other
                // length.
                const qint64 n = significant.size() > 18 ? kHuge : significant.toByteArray().toLongLong();
                if (sawLength && n != length) {
                    fail(400, QStringLiteral("The request has conflicting Content-Length values."));
                    return;
                }
                sawLength = true;
                length = n;
            }
        } else if (name == "transfer-encoding") {
            // Set by the header's presence alone, so an empty value is refused below rather than
            // read as a request without a body.
            chunked = true;
            codings += listItems(value);
        } else if (name == "connection") {
            for (const QByteArray &option : listItems(value)) {
                close = close || option == "close";
                keepAlive = keepAlive || option == "keep-alive";
            }
        } else if (name == "expect") {
            expects = trimmed(value).toByteArray().toLower() == "100-continue";
        }
    }
    if (chunked) {
        if (sawLength) {
            fail(400, QStringLiteral("The request has both Content-Length and Transfer-Encoding."));
            return;
        }
        if (m_request.minorVersion == 0) {
            fail(400, QStringLiteral("Transfer-Encoding is not allowed in an HTTP/1.0 request."));
            return;
        }
        // The order of these two checks decides the status: "chunked, gzip" has no usable end and
        // gets 400, while "gzip, chunked" is well framed but unsupported and gets 501.
        if (codings.isEmpty() || codings.last() != "chunked") {
            fail(400, QStringLiteral("The request body has no chunked framing."));
            return;
        }
        if (codings.size() > 1) {
            fail(501, QStringLiteral("Only the chunked transfer coding is supported."));
            return;
        }
    }
    // "close" wins over "keep-alive" when both are sent. Without either, HTTP/1.1 keeps the
    // connection and HTTP/1.0 does not.
    m_request.keepAlive = !close && (m_request.minorVersion >= 1 || keepAlive);
    m_request.expectsContinue = expects && m_request.minorVersion >= 1;
    // Without a limit function the limit is 0, which refuses any body that is not empty.
    m_limit = m_bodyLimit ? m_bodyLimit(m_request.path()) : 0;
    if (chunked) {
        // No total is known yet, so the limit is checked for each chunk in chunkSizeLine()
        // instead.
        m_state = State::Body;
        m_bodyMode = BodyMode::ChunkSize;
        return;
    }
    if (length > m_limit) {
        fail(413, QStringLiteral("The request body is too large (at most %1 bytes here).").arg(m_limit));
        return;
    }
    // The body grows as it arrives: a large announced length reserves nothing.
    m_remaining = length;
    m_bodyMode = BodyMode::Length;
    // An empty body completes here. In the Body state it would complete only when another byte
    // arrived, and the client may send none.
    m_state = length > 0 ? State::Body : State::Complete;
}

bool HttpRequestParser::bodyFits(qint64 more)
{
    // Subtracting from the limit avoids the overflow that adding a very large chunk size to the
    // body size could cause.
    if (more > m_limit - m_request.body.size()) {
        fail(413, QStringLiteral("The request body is too large (at most %1 bytes here).").arg(m_limit));
        return false;
    }
    return true;
}

// Chunked bodies cycle through the modes: "3\r\nabc\r\n0\r\n\r\n" goes from ChunkSize to ChunkData
// with 3 bytes remaining, then ChunkDataEnd for the CR LF after "abc", ChunkSize again for the 0,
// Trailer, and Complete at the blank line.
qsizetype HttpRequestParser::feedBody(QByteArrayView bytes)
{
    if (m_bodyMode == BodyMode::Length || m_bodyMode == BodyMode::ChunkData) {
        // Never more than what was given, so the narrowing cast is harmless on a 32-bit platform
        // too.
        const qsizetype n = qsizetype(std::min<qint64>(m_remaining, bytes.size()));
        m_request.body.append(bytes.first(n));
        m_remaining -= n;
        if (m_remaining == 0) {
            if (m_bodyMode == BodyMode::Length)
                m_state = State::Complete;
            else
                m_bodyMode = BodyMode::ChunkDataEnd;
        }
        return n;
    }

    // The line-based parts of chunked framing.
    const qsizetype lf = bytes.indexOf('\n');
    const qsizetype take = lf < 0 ? bytes.size() : lf + 1;
    m_line.append(bytes.first(take));
    // Trailers are limited by their total over all lines, as there may be many; the other chunk
    // lines are limited one by one.
    if (m_bodyMode == BodyMode::Trailer) {
        m_trailerBytes += take;
        if (m_trailerBytes > m_maxHeadBytes) {
            fail(431, QStringLiteral("The request trailers are too large."));
            return take;
        }
    } else if (m_line.size() > kMaxChunkLine) {
        fail(400, QStringLiteral("The chunked request body is malformed."));
        return take;
    }
    if (lf < 0)
        return take;
    if (m_line.size() < 2 || m_line.at(m_line.size() - 2) != '\r' || m_line.indexOf('\r') != m_line.size() - 2) {
        fail(400, QStringLiteral("The chunked request body is malformed."));
        return take;
    }
    const QByteArray line = m_line.chopped(2);
    m_line.clear();
    switch (m_bodyMode) {
    case BodyMode::ChunkDataEnd:
        if (!line.isEmpty())
            fail(400, QStringLiteral("The chunked request body is malformed."));
        else
            m_bodyMode = BodyMode::ChunkSize;
        break;
    case BodyMode::ChunkSize:
        chunkSizeLine(line);
        break;
    case BodyMode::Trailer:
        if (line.isEmpty()) {
            m_state = State::Complete;
        } else {
            // Trailer fields are read and dropped; they must still look like headers.
            const qsizetype colon = line.indexOf(':');
            const bool ok = colon > 0 && isToken(QByteArrayView(line).first(colon))
                && std::none_of(line.begin(), line.end(), isBadControl);
            if (!ok)
                fail(400, QStringLiteral("The chunked request body is malformed."));
        }
        break;
    // Both modes have returned above, before any line is gathered.
    case BodyMode::Length:
    case BodyMode::ChunkData:
        break;
    }
    return take;
}

bool HttpRequestParser::chunkSizeLine(const QByteArray &line)
{
    qsizetype i = 0;
    qint64 size = 0;
    bool huge = false;
    while (i < line.size() && std::isxdigit(uchar(line[i]))) {
        const char c = line[i];
        const int digit = isDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
        // At most kHuge / 16 before the step, size * 16 + 15 still fits. Once huge is set, size
        // stays as it is, so the flag holds for all later digits.
        if (size > (kHuge >> 4))
            huge = true;
        else
            size = size * 16 + digit;
        ++i;
    }
    // At least one digit is required. In "1a;x=1" the digits give 26 with i at 2, and the rest
    // from the semicolon on is only checked for controls.
    bool ok = i > 0;
    qsizetype j = i;
    while (j < line.size() && (line[j] == ' ' || line[j] == '\t'))
        ++j;
    if (j < line.size()) {
        // Chunk extensions are ignored but must be printable.
        ok = ok && line[j] == ';' && std::none_of(line.begin() + j, line.end(), isBadControl);
    } else {
        ok = ok && j == i; // no trailing blanks without an extension
    }
    if (!ok) {
        fail(400, QStringLiteral("The chunked request body is malformed."));
        return false;
    }
    if (huge || !bodyFits(size)) {
        // bodyFits() has already failed the read when it returned false; only the huge case, which
        // skips that call, still needs its failure set.
        if (m_state != State::Failed)
            fail(413, QStringLiteral("The request body is too large (at most %1 bytes here).").arg(m_limit));
        return false;
    }
    m_remaining = size;
    // A zero size is the last chunk, so trailers or the closing blank line follow instead of data.
    m_bodyMode = size == 0 ? BodyMode::Trailer : BodyMode::ChunkData;
    return true;
}

} // namespace velmora::service
