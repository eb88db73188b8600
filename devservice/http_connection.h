#pragma once

#include "api_response.h"
#include "http_request_parser.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QTimer>

#include <functional>

class QTcpSocket;

namespace velmora::service {

// How long connections may take, and how many may be open.
struct ConnectionSettings {
    int maxConnections = 256;
    qint64 idleTimeoutMs = 30000; // nothing from the client (or nothing taken by it) for this long
    qint64 headTimeoutMs = 20000; // a whole request head, from its first byte
    qint64 lingerMs = 30000; // reading and dropping what a refused client still sends, at most
    qint64 lingerIdleMs = 5000; // ... or until it has been quiet this long
};

// One client connection. It reads one request at a time (HttpRequestParser),
// hands it out through the dispatch function and writes the answer given to
// respond(), in order: bytes of a pipelined next request wait until the
// answer before has gone out. Afterwards it waits for the next request, or
// closes when the client asked for that (Connection: close, HTTP/1.0).
//
// A request refused before it was read (malformed, too large, too slow) is
// answered at once and followed by a lingering close: the sending side is shut
// after the answer and whatever the client still sends is read and dropped
// until it closes (or a deadline), so a client busy sending still gets to
// read the answer instead of a reset.
//
// Idle connections, slow heads and stalled writes are closed by time-outs;
// the object deletes itself when the connection is gone.
class HttpConnection : public QObject
{
    Q_OBJECT
public:
    using Dispatch = std::function<void(HttpConnection *, HttpRequest)>;

    HttpConnection(QTcpSocket *socket, const ConnectionSettings &settings, HttpRequestParser::BodyLimit bodyLimit,
        Dispatch dispatch, QObject *parent = nullptr);
    ~HttpConnection() override;

    QHostAddress peerAddress() const { return m_peer; }

    // The answer to the request handed out last (ignored when none is awaited).
    void respond(const ApiResponse &response);
    // Answers at once, without reading (more of) a request, and closes.
    void refuse(const ApiResponse &response);

    // The HTTP/1.1 bytes of an answer.
    static QByteArray format(const ApiResponse &response, bool withBody, bool close, bool http10);

Q_SIGNALS:
    // The connection is gone; the object is deleted soon after.
    void finished();

private:
    enum class Phase { Reading, Answering, Writing, Lingering, Closed };

    void onReadyRead();
    void onBytesWritten();
    void readRequests();
    void send(const QByteArray &bytes, bool close);
    void startLingering();
    void onTimer();
    void finish();
    qint64 now() const { return m_clock.elapsed(); }

    QTcpSocket *m_socket;
    ConnectionSettings m_settings;
    Dispatch m_dispatch;
    HttpRequestParser m_parser;
    QHostAddress m_peer;
    QByteArray m_inbox; // bytes read from the socket and not parsed yet
    Phase m_phase = Phase::Reading;
    bool m_closeAfterAnswer = false;
    bool m_answerHasBody = true; // false for HEAD
    bool m_http10 = false;
    bool m_sentContinue = false;

    QElapsedTimer m_clock;
    qint64 m_lastActivity = 0; // when a byte last came in or went out
    qint64 m_headStart = 0; // when the head being read began; -1 while none is
    qint64 m_lingerStart = 0;
    QTimer m_timer;
};

} // namespace velmora::service
