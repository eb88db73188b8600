/*
 * Carries one client connection through reading, answering and writing, then back to reading or
 * through lingering to closed. Bytes go from the socket to m_inbox and on to the parser; a
 * complete request goes to the dispatch callback, whose answer returns through respond(). One
 * request is handled at a time, and later ones wait in the inbox or the socket. m_phase decides
 * what each signal and call may do, and a single timer serves the deadlines of all phases.
 */
#include "http_connection.h"

#include <QDebug>
#include <QHash>
#include <QTcpSocket>

#include <algorithm>

#include <sys/socket.h>

namespace velmora::service {

namespace {

// Read at most this much ahead of the parser; beyond it the kernel holds the
// client back.
const qint64 kReadChunk = 256 * 1024;

QByteArray reasonPhrase(int status)
{
    static const QHash<int, QByteArray> phrases{ { 100, "Continue" }, { 200, "OK" }, { 201, "Created" },
        { 202, "Accepted" }, { 204, "No Content" }, { 304, "Not Modified" }, { 400, "Bad Request" },
        { 401, "Unauthorized" }, { 402, "Payment Required" }, { 403, "Forbidden" }, { 404, "Not Found" },
        { 405, "Method Not Allowed" }, { 408, "Request Timeout" }, { 409, "Conflict" }, { 410, "Gone" },
        { 413, "Payload Too Large" }, { 415, "Unsupported Media Type" }, { 422, "Unprocessable Entity" },
        { 429, "Too Many Requests" }, { 431, "Request Header Fields Too Large" }, { 500, "Internal Server Error" },
        { 501, "Not Implemented" }, { 503, "Service Unavailable" }, { 505, "HTTP Version Not Supported" } };
    // A status missing from the table still gets a phrase, so the status line stays complete.
    return phrases.value(status, "Status");
}

bool isSafeHeaderText(const QByteArray &text)
{
    return !text.contains('\r') && !text.contains('\n') && !text.contains('\0');
}

} // namespace

HttpConnection::HttpConnection(QTcpSocket *socket, const ConnectionSettings &settings,
    HttpRequestParser::BodyLimit bodyLimit, Dispatch dispatch, QObject *parent)
    : QObject(parent)
    , m_socket(socket)
    , m_settings(settings)
    , m_dispatch(std::move(dispatch))
    , m_parser(std::move(bodyLimit))
    , m_peer(socket->peerAddress())
{
    m_socket->setParent(this);
    // Qt reads no further ahead than this; a client sending faster waits.
    m_socket->setReadBufferSize(kReadChunk);
    // Has to run before onTimer() below, which measures its deadlines with this clock.
    m_clock.start();
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &HttpConnection::onTimer);
    connect(m_socket, &QTcpSocket::readyRead, this, &HttpConnection::onReadyRead);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &HttpConnection::onBytesWritten);
    connect(m_socket, &QTcpSocket::stateChanged, this, [this](QAbstractSocket::SocketState state) {
        if (state == QAbstractSocket::UnconnectedState)
            finish();
    });
    // The first request's head is timed from the moment of connecting.
    m_headStart = 0;
    onTimer();
    // Bytes that arrived before the signal was connected may not be announced again. The call is
    // queued so that the creator can first connect to finished().
    if (m_socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &HttpConnection::onReadyRead, Qt::QueuedConnection);
}

HttpConnection::~HttpConnection() = default;

void HttpConnection::onReadyRead()
{
    switch (m_phase) {
    case Phase::Reading:
        readRequests();
        break;
    case Phase::Lingering:
        // Dropped unread: the client is only being given time to read the answer.
        while (m_socket->bytesAvailable() > 0) {
            // A result of zero or less means that nothing was dropped; stopping here prevents an
            // endless loop.
            if (m_socket->skip(m_socket->bytesAvailable()) <= 0)
                break;
            m_lastActivity = now();
        }
        break;
    case Phase::Answering:
    case Phase::Writing:
    case Phase::Closed:
        break; // what comes now waits for the answer to the request before
    }
}

void HttpConnection::readRequests()
{
    while (m_phase == Phase::Reading) {
        // Leftover bytes are used up before more are read. They can be the start of the next
        // request, sent without waiting for the answer to this one.
        if (m_inbox.isEmpty()) {
            m_inbox = m_socket->read(kReadChunk);
            if (m_inbox.isEmpty())
                return;
            m_lastActivity = now();
        }
        // A new request begins with its first byte. For the first request m_headStart is already
        // 0, so the time since connecting counts.
        if (m_parser.isIdle() && m_headStart < 0)
            m_headStart = now();
        // The parser may stop before the end of the chunk. What it did not use stays in the inbox
        // for the next round.
        const qsizetype used = m_parser.feed(m_inbox);
        m_inbox.remove(0, used);
        if (m_parser.hasFailed()) {
            qInfo().noquote()
                << QStringLiteral("[Service] request refused before it was read -> %1").arg(m_parser.errorStatus());
            refuse(ApiResponse::error(m_parser.errorStatus(), m_parser.errorMessage()));
            return;
        }
        if (m_parser.readingBody()) {
            m_headStart = -1; // from here on only the idle time-out applies
            // The client may be holding back its body until it sees this line. The flag keeps it
            // to one per request, however many chunks the body takes.
            if (m_parser.request().expectsContinue && !m_sentContinue) {
                m_sentContinue = true;
                m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
            }
        }
        if (m_parser.isComplete()) {
            HttpRequest request = m_parser.take();
            // Set before dispatching, because the callback may answer during the call and
            // respond() drops answers in any other phase. The flags below are likewise saved
            // before the request is moved away.
            m_phase = Phase::Answering;
            m_timer.stop(); // the service is working; the client is not the one to wait for
            m_closeAfterAnswer = !request.keepAlive;
            m_answerHasBody = request.method != "HEAD";
            m_http10 = request.minorVersion == 0;
            m_sentContinue = false;
            m_headStart = -1;
            m_dispatch(this, std::move(request));
            return;
        }
    }
}

void HttpConnection::respond(const ApiResponse &response)
{
    // A second answer, or one that comes after the connection was refused or closed, is dropped
    // here.
    if (m_phase != Phase::Answering)
        return;
    send(format(response, m_answerHasBody, m_closeAfterAnswer, m_http10), m_closeAfterAnswer);
}

void HttpConnection::refuse(const ApiResponse &response)
{
    // Possible while reading and while a request is being answered, but not once an answer is on
    // its way, as a second one would corrupt the stream.
    if (m_phase == Phase::Writing || m_phase == Phase::Lingering || m_phase == Phase::Closed)
        return;
    m_inbox.clear();
    m_parser.reset();
    send(format(response, true, true, false), true);
}

void HttpConnection::send(const QByteArray &bytes, bool close)
{
    // The phase changes before the write, so that onBytesWritten() recognises these bytes as the
    // answer.
    m_phase = Phase::Writing;
    m_closeAfterAnswer = close;
    m_lastActivity = now();
    if (m_socket->state() != QAbstractSocket::ConnectedState) {
        finish();
        return;
    }
    m_socket->write(bytes);
    onTimer();
}

void HttpConnection::onBytesWritten()
{
    m_lastActivity = now();
    // A large answer leaves in several parts. Each part renews the idle time, and only the last
    // one moves the connection on. The interim 100 Continue is sent while reading and so changes
    // no phase.
    if (m_phase != Phase::Writing || m_socket->bytesToWrite() > 0)
        return;
    // The whole answer is with the kernel.
    if (m_closeAfterAnswer) {
        startLingering();
        return;
    }
    m_phase = Phase::Reading;
    m_headStart = -1; // waiting for the next request: the idle time-out applies
    onTimer();
    // Called directly, since a request already in the inbox would cause no further readyRead.
    readRequests();
}

void HttpConnection::startLingering()
{
    m_phase = Phase::Lingering;
    m_inbox.clear();
    m_lingerStart = now();
    m_lastActivity = m_lingerStart;
    if (m_socket->state() != QAbstractSocket::ConnectedState) {
        finish();
        return;
    }
    // Only our sending side ends: the client sees the end of the answer, and
    // its bytes still in flight are read (and dropped) rather than answered
    // with a reset that could destroy the answer before it is read.
    ::shutdown(int(m_socket->socketDescriptor()), SHUT_WR);
    // Drops what is already buffered, for which no new signal may come.
    onReadyRead();
    onTimer();
}

// Works out the deadline of the current phase, then acts on it or sleeps for the rest. Incoming
// bytes only update m_lastActivity and leave the timer running. With an idle time-out of 30000 ms
// and bytes arriving at 10000, the timer fires at 30000, finds the deadline moved to 40000 and
// starts again for 10000.
void HttpConnection::onTimer()
{
    const qint64 t = now();
    qint64 deadline = -1;
    switch (m_phase) {
    case Phase::Reading:
        deadline = m_lastActivity + m_settings.idleTimeoutMs;
        if (m_headStart >= 0)
            deadline = std::min(deadline, m_headStart + m_settings.headTimeoutMs);
        if (t >= deadline) {
            // Between requests nobody is owed an answer. Once part of a request has arrived, the
            // client is told why the connection ends.
            if (m_parser.isIdle() && m_inbox.isEmpty()) {
                startLingering(); // nothing started: just close
            } else {
                qInfo().noquote() << "[Service] request too slow to arrive -> 408";
                refuse(ApiResponse::error(408, QStringLiteral("The request took too long to arrive.")));
            }
            return;
        }
        break;
    case Phase::Writing:
        deadline = m_lastActivity + m_settings.idleTimeoutMs;
        if (t >= deadline) {
            finish(); // the client takes nothing
            return;
        }
        break;
    case Phase::Lingering:
        // Two limits, so that a client that keeps sending cannot hold the connection open. With
        // 2000 ms in total and 500 ms idle, bytes at 1800 would allow 2300, but the end stays at
        // 2000.
        deadline = std::min(m_lingerStart + m_settings.lingerMs, m_lastActivity + m_settings.lingerIdleMs);
        if (t >= deadline) {
            finish();
            return;
        }
        break;
    case Phase::Answering:
    case Phase::Closed:
        m_timer.stop();
        return;
    }
    // At least 1 ms, and at most a day so that the value fits an int.
    m_timer.start(int(std::clamp<qint64>(deadline - t, 1, 24 * 3600 * 1000)));
}

void HttpConnection::finish()
{
    if (m_phase == Phase::Closed)
        return;
    // Set before abort(), whose state change calls finish() again; that call returns above, so
    // finished() is emitted once. Deletion is deferred because callers further up the stack still
    // use this object.
    m_phase = Phase::Closed;
    m_timer.stop();
    m_socket->abort();
    Q_EMIT finished();
    deleteLater();
}

QByteArray HttpConnection::format(const ApiResponse &response, bool withBody, bool close, bool http10)
{
    const int status = response.status;
    // By the HTTP rules 1xx, 204 and 304 answers have no body, so they get neither a type nor a
    // length here.
    const bool mayHaveBody = status >= 200 && status != 204 && status != 304;
    QByteArray out;
    out.reserve(256 + (withBody ? response.body.size() : 0));
    out += "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    if (mayHaveBody) {
        if (!response.contentType.isEmpty() && isSafeHeaderText(response.contentType))
            out += "Content-Type: " + response.contentType + "\r\n";
        // Also sent for HEAD, where it gives the size of the body that is left out.
        out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    }
    for (const auto &[name, value] : response.headers) {
        const QByteArray lower = name.toLower();
        // Framing is this class's business; a line break would forge headers.
        if (lower == "content-length" || lower == "connection" || lower == "transfer-encoding"
            || lower == "content-type" || name.isEmpty() || name.contains(':') || !isSafeHeaderText(name)
            || !isSafeHeaderText(value))
            continue;
        out += name + ": " + value + "\r\n";
    }
    // HTTP/1.1 connections stay open by default, so only closing is announced. An HTTP/1.0 client
    // expects a close and has to be told otherwise.
    if (close)
        out += "Connection: close\r\n";
    else if (http10)
        out += "Connection: keep-alive\r\n";
    out += "\r\n";
    if (withBody && mayHaveBody)
        out += response.body;
    return out;
}

} // namespace velmora::service
