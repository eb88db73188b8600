#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>

namespace velmora {

// One HTTP/1.x request as the relay server received it.
struct HttpRequest {
    QByteArray method; // as sent, e.g. "GET"
    QByteArray target; // the request target, e.g. "/stream?t=1"
    QByteArray path; // the target without its query
    QByteArray query; // after the first '?', without it
    int minorVersion = 1; // HTTP/1.<minorVersion>
    QList<QPair<QByteArray, QByteArray>> headers; // names in lower case, values trimmed
    QByteArray body;

    // The value of the first header of that (lower-case) name, or a null array.
    QByteArray header(QByteArrayView lowerName) const;
};

// A strict, incremental reader of one HTTP/1.0 or HTTP/1.1 request.
//
// Bytes are fed as they arrive; the reader never looks past the end of the
// request it reads and never allocates more than its limits allow. The body
// grows with the bytes that actually arrive: a large announced length
// reserves nothing up front. It accepts
// only what a browser, curl or ffmpeg sends: an origin-form target, CRLF line
// ends, token header names, no obsolete line folding, and a body framed by
// Content-Length alone. Anything else ends the read with an error status that
// the server answers before closing the connection.
class HttpRequestReader
{
public:
    enum class State { ReadingHead, ReadingBody, Complete, Failed };

    static constexpr qsizetype DefaultMaxHeadSize = 16 * 1024;
    static constexpr qsizetype DefaultMaxBodySize = 16 * 1024 * 1024;

    explicit HttpRequestReader(qsizetype maxHeadSize = DefaultMaxHeadSize, qsizetype maxBodySize = DefaultMaxBodySize);

    // Consumes bytes of the request. Returns how many were used: fewer than
    // given once the request is complete (the rest belongs to no request of
    // ours) or the read has failed.
    qsizetype feed(QByteArrayView bytes);

    // While reading the body: room for the next `count` body bytes (at most
    // bodyRemaining()), so the server can read from the socket straight into
    // the body without an intermediate copy. Call bodyWritten() with the count
    // actually written; room that was not used is given back.
    char *bodyWritePointer(qsizetype count);
    qsizetype bodyRemaining() const;
    void bodyWritten(qsizetype count);
    // The body length the head announced (0 before the head is read).
    qsizetype announcedBodySize() const { return m_bodyExpected; }

    State state() const { return m_state; }
    bool isComplete() const { return m_state == State::Complete; }
    bool hasFailed() const { return m_state == State::Failed; }
    // The status to answer a failed read with (400, 413, 431, 501 or 505).
    int errorStatus() const { return m_errorStatus; }
    // A short reason for the debug console (never holds request bytes).
    const char *errorReason() const { return m_errorReason; }

    const HttpRequest &request() const { return m_request; }
    HttpRequest takeRequest();

private:
    void fail(int status, const char *reason);
    void parseHead(QByteArrayView head);
    bool parseRequestLine(QByteArrayView line);
    bool parseHeaderLine(QByteArrayView line, bool &sawContentLength, qsizetype &contentLength, bool &sawHost);

    qsizetype m_maxHeadSize;
    qsizetype m_maxBodySize;
    State m_state = State::ReadingHead;
    int m_errorStatus = 0;
    const char *m_errorReason = "";
    QByteArray m_head; // bytes of the head read so far
    qsizetype m_scanFrom = 0; // where to resume looking for the blank line
    qsizetype m_bodyExpected = 0;
    qsizetype m_bodyReceived = 0;
    HttpRequest m_request;
};

} // namespace velmora
