#pragma once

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

class QTcpServer;
class QTcpSocket;

namespace velmora {

struct HttpRequest;

// The stream's local HTTP/1.1 server on 127.0.0.1.
//
// It serves the stream page (at a random path of its own) and the realtime
// SDK module to the web view,
// takes the page's output frames on POST /push and relays each one to every
// /stream viewer as a Motion-JPEG part; /frame answers the latest frame and
// /popout a full-window viewer page for OBS. It keeps only the latest frame.
//
// Only requests addressed to its own origin (Host 127.0.0.1:PORT or
// localhost:PORT) are answered; cross-origin reads are not allowed. Requests
// are read with hard limits and idle connections are closed. Everything runs
// on the thread that owns the object.
class RelayServer : public QObject
{
    Q_OBJECT
public:
    static constexpr quint16 PreferredPort = 8700;
    static constexpr int RandomPortCount = 10;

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
    // How long a frame may take to drain into one viewer before that viewer
    // is dropped as stalled.
    void setDrainTimeout(std::chrono::milliseconds timeout);
    void setRequestLimits(qsizetype maxHeadSize, qsizetype maxBodySize);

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
    // path serves it; every other unknown path answers 404.
    QString pagePath() const { return QString::fromLatin1(m_pagePath); }
    // origin() + pagePath()
    QString pageUrl() const { return origin() + pagePath(); }

    QByteArray latestFrame() const { return m_latestFrame; }
    int viewerCount() const;

    // Closes every viewer and connection and stops listening, at once.
    void closeNow();

    // Ten candidates from 8700 to 8899, drawn with an ordinary generator;
    // duplicates are possible.
    static QList<quint16> randomPorts();

Q_SIGNALS:
    // A non-empty frame arrived on /push and was stored (before it is relayed).
    void frameReceived();
    // A /stream viewer was added.
    void viewerAdded();

private:
    struct Connection;
    struct RelayJob;

    quint16 findFreePort();
    void onNewConnection();
    void onReadyRead(Connection *connection);
    void onDisconnected(QTcpSocket *socket);
    bool checkHead(Connection *connection);
    void handleRequest(Connection *connection, HttpRequest request);
    void startViewer(Connection *connection, bool headOnly);
    void relayFrame(Connection *connection, QByteArray frame);
    void advanceRelay(RelayJob *job);
    void finishRelay(RelayJob *job);
    void answerAndClose(Connection *connection, int status, const QList<QPair<QByteArray, QByteArray>> &headers = {},
        const QByteArray &body = {}, bool headOnly = false);
    QByteArray responseHead(int status, const QList<QPair<QByteArray, QByteArray>> &headers) const;
    void dropViewer(QTcpSocket *socket);

    std::unique_ptr<QTcpServer> m_server;
    quint16 m_port = 0;
    QByteArray m_pagePath;
    QString m_errorString;
    QByteArray m_commonHeaders; // the common response headers for m_port
    std::function<QByteArray()> m_pageProvider;
    std::optional<QByteArray> m_script;
    quint16 m_firstPort = PreferredPort;
    std::function<QList<quint16>()> m_morePorts;
    std::chrono::milliseconds m_idleTimeout{ 10000 };
    std::chrono::milliseconds m_drainTimeout{ 1000 };
    qsizetype m_maxHeadSize;
    qsizetype m_maxBodySize;

    QHash<QTcpSocket *, Connection *> m_connections;
    QList<QPointer<QTcpSocket>> m_viewers;
    QList<std::shared_ptr<RelayJob>> m_jobs;
    QByteArray m_latestFrame;
};

} // namespace velmora
