#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>

namespace velmora::service {

// One HTTP/1.x request as it came off a connection.
struct HttpRequest {
    QByteArray method; // as sent, e.g. "GET"
    QByteArray target; // origin form, still percent-encoded, e.g. "/api/v1/x/?a=b"
    int minorVersion = 1; // HTTP/1.<minorVersion>
    QList<QPair<QByteArray, QByteArray>> headers; // names in lower case, values trimmed
    QByteArray body; // without the chunk framing
    bool keepAlive = true; // the client wants the connection kept after the answer
    bool expectsContinue = false; // "Expect: 100-continue"

    QByteArray path() const; // the target without its query
    // The value of the first header of that (lower-case) name, or a null array.
    QByteArray header(QByteArrayView lowerName) const;
};

// A strict, incremental reader of HTTP/1.0 and HTTP/1.1 requests: the one place
// where the service decides what a request is and where it ends.
//
// Bytes are fed as they arrive; it never reads past the end of the request and
// never holds more than the head limit and the body limit of the request's
// path. It accepts an origin-form target, CRLF line ends, token header names,
// no obsolete line folding, and a body framed by one Content-Length or by
// chunked transfer coding. Anything else fails the read with the status (and
// the text) to answer before closing: 400 for a malformed request line,
// header, chunk or conflicting framing, 413 for a body over the limit, 431 for
// a head over the limit, 501 for a transfer coding other than chunked, 505 for
// another HTTP version. A malformed request line is refused as soon as its
// bytes show it, without waiting for the end of the head.
class HttpRequestParser
{
public:
    enum class State { Head, Body, Complete, Failed };
    // The largest body accepted for a path (as sent, percent-encoded, without the query).
    using BodyLimit = std::function<qint64(const QByteArray &path)>;

    static constexpr qsizetype kMaxHeadBytes = 64 * 1024; // request line and headers
    static constexpr int kMaxHeaders = 100;

    explicit HttpRequestParser(BodyLimit bodyLimit, qsizetype maxHeadBytes = kMaxHeadBytes);

    // Consumes bytes of the current request and returns how many it used:
    // fewer than given once the request is complete (the rest belongs to the
    // next request) or the read has failed.
    qsizetype feed(QByteArrayView bytes);

    State state() const { return m_state; }
    bool isComplete() const { return m_state == State::Complete; }
    bool hasFailed() const { return m_state == State::Failed; }
    // Nothing of a request has been read yet.
    bool isIdle() const { return m_state == State::Head && m_headBytes == 0; }
    // The head has been read and the body is still to come.
    bool readingBody() const { return m_state == State::Body; }

    int errorStatus() const { return m_errorStatus; }
    // What to tell the client: plain words, never request bytes.
    QString errorMessage() const { return m_errorMessage; }

    // The request so far (its head once state() is Body).
    const HttpRequest &request() const { return m_request; }
    // Hands the complete request over and gets ready for the next one.
    HttpRequest take();
    void reset();

private:
    enum class BodyMode { Length, ChunkSize, ChunkData, ChunkDataEnd, Trailer };

    qsizetype feedHead(QByteArrayView bytes);
    qsizetype feedBody(QByteArrayView bytes);
    qsizetype feedChunkLine(QByteArrayView bytes, bool *lineDone);
    bool headLine(const QByteArray &line);
    bool requestLine(const QByteArray &line);
    bool headerLine(const QByteArray &line);
    void endOfHead();
    bool chunkSizeLine(const QByteArray &line);
    bool bodyFits(qint64 more);
    void fail(int status, const QString &message);

    BodyLimit m_bodyLimit;
    qsizetype m_maxHeadBytes;
    State m_state = State::Head;
    int m_errorStatus = 0;
    QString m_errorMessage;
    HttpRequest m_request;

    QByteArray m_line; // the line being read (head, chunk size or trailer)
    qsizetype m_headBytes = 0; // bytes of the head read so far, leading blank lines included
    bool m_sawRequestLine = false;
    int m_headerCount = 0;

    BodyMode m_bodyMode = BodyMode::Length;
    qint64 m_limit = 0;
    qint64 m_remaining = 0; // of the body (by length) or of the current chunk
    qsizetype m_trailerBytes = 0;
};

} // namespace velmora::service
