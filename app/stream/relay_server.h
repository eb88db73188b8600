#pragma once

#include "stream/frame_encoder.h"
#include "stream/websocket_reader.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QTcpSocket;

namespace velmora {

struct HttpRequest;
class RelayListener;

// The stream's local HTTP/1.1 server on 127.0.0.1.
//
// It serves the stream page (at a random path of its own), the realtime SDK
// module and the page's frame worker to the web view. The page sends its
// output frames under its own path: over a WebSocket (PAGE/push, one binary
// message a frame) or one POST each (PAGE/push). A frame on the socket is a
// JPEG image or a raw picture (RawFrame), which the relay encodes into one on
// a thread of its own; a raw message that is not well-formed is dropped. The
// newest frame wins: a frame still being encoded when a later one has been
// relayed is not relayed after it. The relay keeps only the
// latest frame and hands each one to every /stream viewer as a Motion-JPEG
// part; /frame answers the latest frame, /popout a full-window viewer page for
// OBS, and /events tells that page whether the stream has ended (which the
// page reports on PAGE/state).
//
// Only requests addressed to its own origin (Host 127.0.0.1:PORT or
// localhost:PORT) are answered; cross-origin reads are not allowed. Frames
// and states are taken only from the page: under its secret path, from its
// own origin (an Origin header is required), and frames only as JPEG images
// or raw pictures within RawFrame's limits.
// Requests are read with hard limits: a request must arrive whole within its
// deadline, only a few bodies are taken in at once, and at most so many
// connections and viewers are open at once (the rest are closed at once).
// Viewers are served independently: a frame is taken as soon as it has been
// handed to every viewer, a viewer that lags behind skips to the latest frame
// (it never holds more than one frame waiting), and one that takes nothing
// for the drain time-out is dropped. Everything runs on the thread that owns
// the object.
class RelayServer : public QObject
{
    Q_OBJECT
public:
    static constexpr quint16 PreferredPort = 8700;
    static constexpr int RandomPortCount = 10;
    static constexpr int DefaultMaxConnections = 64;
    static constexpr int DefaultMaxViewers = 16;
    // The page's frame senders: one, and room for a reloading page's next.
    static constexpr int MaxPushers = 4;
    // Raw frames are encoded at this JPEG quality.
    static constexpr int JpegQuality = 80;
    // Descriptors the relay leaves to the rest of the process: the web
    // engine's browser side shares it, and it fails when it runs out.
    static constexpr int DescriptorReserve = 256;

    explicit RelayServer(QObject *parent = nullptr);
    ~RelayServer() override;

    // Builds the stream page for each request of the page; called afresh for
    // every GET so the page always holds the current token and balance.
    void setPageProvider(std::function<QByteArray()> provider);
    // The realtime SDK module served at /static/rt.js; none answers 404.
    void setScript(std::optional<QByteArray> script);

    // The ports start() tries before asking the system for one: the first
    // port, then the ones the generator returns (by default PreferredPort and
    // randomPorts()).
    void setPortCandidates(quint16 firstPort, std::function<QList<quint16>()> morePorts);
    // Closes a connection that sends nothing for this long while its request
    // is incomplete, or that does not take its answer.
    void setIdleTimeout(std::chrono::milliseconds timeout);
    // The whole request (head and body) must arrive within this time of the
    // connection's start, however steadily its bytes trickle in.
    void setRequestDeadline(std::chrono::milliseconds deadline);
    // How long a viewer with a part waiting may take nothing before it is
    // dropped as stalled.
    void setDrainTimeout(std::chrono::milliseconds timeout);
    void setRequestLimits(qsizetype maxHeadSize, qsizetype maxBodySize);
    // How many request bodies are taken in at once and how many bytes they
    // may announce together; a body past either limit is refused with 503.
    void setUploadLimits(int maxUploads, qsizetype maxUploadBytes);
    // How many connections may be open at once (a connection past it is
    // closed as soon as it is accepted; the process's descriptor limit may
    // lower it, see DescriptorReserve), and how many /stream viewers and
    // /events watchers each (one more is answered 503).
    void setConnectionLimits(int maxConnections, int maxViewers);
    // How long accepting rests after it failed (out of descriptors).
    void setAcceptRetryDelay(std::chrono::milliseconds delay);

    // Binds 127.0.0.1 at the first free candidate port, else at a port the
    // system picks. A running server is closed first. On failure returns
    // false and errorString() says why.
    QCoro::Task<bool> start();
    QString errorString() const { return m_errorString; }
    bool isListening() const;
    quint16 port() const { return m_port; }
    // "http://127.0.0.1:PORT"
    QString origin() const;
    // The path of the stream page: "/" and 32 random hex digits, drawn from the
    // system's secure generator when the server is made. The page holds the
    // stream token, and any local program can reach 127.0.0.1, so only this
    // path serves it; every other unknown path answers 404. The page's frames
    // and states come under it, so only the page can send them.
    QString pagePath() const { return QString::fromLatin1(m_pagePath); }
    // origin() + pagePath()
    QString pageUrl() const { return origin() + pagePath(); }
    // pagePath() + "/push": frames, over a WebSocket or one POST each.
    QString pushPath() const { return QString::fromLatin1(m_pushPath); }

    QByteArray latestFrame() const { return m_latestFrame; }
    // How many raw frames the relay has encoded and relayed.
    qint64 encodedFrameCount() const { return m_encodedFrames; }
    // Whether a frame from the page may still come: its frame socket is
    // open, or a raw frame it sent is still being encoded.
    bool expectsFrames() const { return !m_pushers.isEmpty() || !m_encoding.isEmpty(); }
    int viewerCount() const;
    // How many request bodies are being taken in now.
    int uploadCount() const { return m_uploads; }
    // How many connections are open now, and the most allowed at once.
    int connectionCount() const { return int(m_connections.size()); }
    int maxConnections() const { return m_connectionCap; }
    // The page reported that the stream ended (until it reports it live).
    bool streamEnded() const { return m_streamEnded; }

    // Closes every viewer and connection and stops listening, at once.
    void closeNow();

    // Ten candidates from 8700 to 8899, drawn with an ordinary generator;
    // duplicates are possible.
    static QList<quint16> randomPorts();

Q_SIGNALS:
    // A non-empty frame arrived and was stored (before it is relayed).
    void frameReceived();
    // A /stream viewer was added.
    void viewerAdded();
    // A WebSocket from the page was opened.
    void pusherAdded();
    void streamEndedChanged();

private:
    struct Connection;

    quint16 findFreePort();
    int descriptorCap() const;
    void onAccepted(int descriptor);
    void onReadyRead(Connection *connection);
    void onDisconnected(QTcpSocket *socket);
    bool checkHead(Connection *connection);
    void handleRequest(Connection *connection, HttpRequest request);
    bool openStream(Connection *connection, const QByteArray &head, bool headOnly);
    void startViewer(Connection *connection, bool headOnly, bool browser);
    void startWatcher(Connection *connection, bool headOnly);
    void startPusher(Connection *connection, const HttpRequest &request);
    void readPusher(Connection *pusher);
    bool handlePusherMessage(Connection *pusher, WebSocketReader::Message message);
    void takeRawFrame(Connection *pusher, QByteArray message);
    void onEncoded(QByteArray jpeg, quint64 ticket);
    void answerPush(const QPointer<QTcpSocket> &socket);
    void closePusher(Connection *pusher, quint16 code);
    void sendReceipt(Connection *pusher);
    void sendReceipts();
    void takeState(Connection *connection, const QByteArray &state);
    void relayFrame(QByteArray frame);
    void offerFrame(Connection *viewer);
    void sendFrame(Connection *viewer, const QByteArray &frame);
    void onViewerWritten(Connection *viewer);
    void answerAndClose(Connection *connection, int status, const QList<QPair<QByteArray, QByteArray>> &headers = {},
        const QByteArray &body = {}, bool headOnly = false);
    QByteArray responseHead(int status, const QList<QPair<QByteArray, QByteArray>> &headers) const;
    void releaseUpload(Connection *connection);
    void shutdownWrite(Connection *connection);
    void dropViewer(QTcpSocket *socket);
    void forget(QTcpSocket *socket);

    std::unique_ptr<RelayListener> m_server;
    quint16 m_port = 0;
    QByteArray m_pagePath;
    QByteArray m_pushPath;
    QByteArray m_statePath;
    QString m_errorString;
    QByteArray m_origin; // origin() as sent in an Origin header
    QByteArray m_commonHeaders; // the common response headers for m_port
    std::function<QByteArray()> m_pageProvider;
    std::optional<QByteArray> m_script;
    quint16 m_firstPort = PreferredPort;
    std::function<QList<quint16>()> m_morePorts;
    std::chrono::milliseconds m_idleTimeout{ 10000 };
    std::chrono::milliseconds m_requestDeadline{ 15000 };
    std::chrono::milliseconds m_drainTimeout{ 5000 };
    std::chrono::milliseconds m_acceptRetryDelay{ 200 };
    qsizetype m_maxHeadSize;
    qsizetype m_maxBodySize;
    int m_maxUploads = 4;
    qsizetype m_maxUploadBytes;
    int m_uploads = 0; // bodies being taken in now
    qsizetype m_uploadBytes = 0; // the lengths they announced, together
    int m_maxConnections = DefaultMaxConnections;
    int m_maxViewers = DefaultMaxViewers;
    int m_connectionCap = DefaultMaxConnections; // m_maxConnections within the descriptor limit
    bool m_refusing = false; // at the cap: said once on the console

    QHash<QTcpSocket *, Connection *> m_connections;
    QList<QPointer<QTcpSocket>> m_viewers;
    QList<QPointer<QTcpSocket>> m_watchers;
    QList<QPointer<QTcpSocket>> m_pushers;
    QByteArray m_latestFrame;
    bool m_streamEnded = false;

    // Raw frames: the encoder (made with the first one), and which pusher
    // each frame it holds came from. Every frame taken from a pusher is
    // numbered in order of arrival; m_relayedNumber is the newest relayed.
    std::unique_ptr<FrameEncoder> m_encoder;
    QHash<quint64, QPointer<QTcpSocket>> m_encoding;
    quint64 m_arrivals = 0;
    quint64 m_relayedNumber = 0;
    qint64 m_encodedFrames = 0;
};

} // namespace velmora
