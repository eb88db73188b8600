// Pushes 1280x720-sized JPEG frames through the relay server's push path to
// 0, 1 and 4 /stream viewers reading as fast as they can, and writes the same
// bytes over plain loopback TCP to the same number of readers as a baseline.
// Prints frames pushed per second, frames each viewer received per second,
// MB/s and push-to-viewer latency.
//
// Three more figures:
// - the page's two ways to send frames: one WebSocket with two frames in
//   flight against a new connection and a POST per frame, to four viewers;
// - the contract baseline: a plain blocking server that keeps the page's
//   contract (a new connection per frame, the next push after the 204, four
//   viewers) with nothing else, so relay/contract-baseline is the relay's
//   own overhead over what the protocol allows;
// - stalled viewers: a healthy viewer's delivery at 30 frames per second
//   while 1 or 10 other viewers take nothing, as a share of its delivery
//   with none.
//
// The relay runs on the main thread's event loop, as in the application; the
// page pushing frames and the viewers are plain blocking sockets in threads.

#include "stream/relay_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <random>
#include <string>
#include <sys/socket.h>
#include <sys/uio.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int FrameSize = 120 * 1024; // a 1280x720 JPEG at quality 0.8 is about this size
constexpr int SeqOffset = 3; // after the JPEG start

// CPU time of the calling thread (the relay's, which runs on the main thread).
int64_t threadCpuNs()
{
    timespec time{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return int64_t(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

std::string makeFrame()
{
    std::string frame(FrameSize, '\0');
    std::mt19937 random(42);
    for (auto &c : frame)
        c = char(random() & 0xff);
    frame[0] = char(0xff);
    frame[1] = char(0xd8);
    frame[2] = char(0xff);
    return frame;
}

void stamp(std::string &frame, uint64_t seq)
{
    std::memcpy(frame.data() + SeqOffset, &seq, sizeof seq);
}

// The Motion-JPEG framing: the boundary opens the stream, and each part is
// closed by the boundary that opens the next.
const std::string Boundary = "--frame\r\n";
const std::string PartEnd = "\r\n--frame\r\n";

std::string partHead()
{
    return "Content-Type: image/jpeg\r\nContent-Length: " + std::to_string(FrameSize) + "\r\n\r\n";
}

int connectTo(uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

bool sendAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

bool recvExactly(int fd, char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::recv(fd, data, size, 0);
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Reads a response head (up to the blank line). Bodies of the answers read
// here are empty, so reading in chunks takes nothing that belongs to a part.
bool readAnswerHead(int fd)
{
    std::string head;
    char buffer[1024];
    while (head.size() < 8192) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        head.append(buffer, size_t(n));
        if (head.find("\r\n\r\n") != std::string::npos)
            return true;
    }
    return false;
}

// Reads a response head byte by byte, so the stream's first part stays unread.
bool readHead(int fd)
{
    std::string head;
    char c;
    while (head.size() < 8192) {
        if (::recv(fd, &c, 1, 0) != 1)
            return false;
        head += c;
        if (head.size() >= 4 && head.compare(head.size() - 4, 4, "\r\n\r\n") == 0)
            return true;
    }
    return false;
}

// A viewer: reads parts until the last frame's has arrived, and notes when
// each one has fully arrived. (A viewer that lags behind skips frames, but it
// always gets the latest, so the last frame ends every run.)
struct Reader {
    int fd = -1;
    std::vector<int64_t> receivedAt;
    std::thread thread;

    void run(int frames, bool httpHead, std::atomic<int> &done)
    {
        receivedAt.assign(size_t(frames), 0);
        const size_t partSize = partHead().size() + FrameSize + PartEnd.size();
        std::vector<char> part(partSize);
        if ((!httpHead || readHead(fd)) && recvExactly(fd, part.data(), Boundary.size())) {
            while (recvExactly(fd, part.data(), partSize)) {
                uint64_t seq = 0;
                std::memcpy(&seq, part.data() + partHead().size() + SeqOffset, sizeof seq);
                if (seq < receivedAt.size())
                    receivedAt[seq] = nowNs();
                if (seq + 1 >= receivedAt.size())
                    break;
            }
        }
        done.fetch_add(1);
    }
};

struct Result {
    double fps = 0; // frames pushed per second
    double delivered = 0; // frames per second each viewer received, on average
    double mbPerSecond = 0; // bytes received by all viewers together
    double p50Ms = 0;
    double p99Ms = 0;
    double skipped = 0; // the share of frames viewers skipped
    double cpuUsPerFrame = 0; // the relay's own CPU time per pushed frame (relay runs only)
};

Result summarize(
    const std::vector<int64_t> &sentAt, const std::vector<Reader> &readers, int64_t start, int64_t end, int frames)
{
    Result result;
    const double seconds = double(end - start) / 1e9;
    result.fps = frames / seconds;
    std::vector<double> latencies;
    int missing = 0;
    for (const Reader &reader : readers) {
        for (int i = 0; i < frames; ++i) {
            if (reader.receivedAt[size_t(i)] == 0)
                ++missing;
            else
                latencies.push_back(double(reader.receivedAt[size_t(i)] - sentAt[size_t(i)]) / 1e6);
        }
    }
    if (!readers.empty()) {
        result.delivered = double(latencies.size()) / double(readers.size()) / seconds;
        result.skipped = double(missing) / double(frames * readers.size());
    }
    result.mbPerSecond = double(latencies.size()) * FrameSize / seconds / 1e6;
    if (!latencies.empty()) {
        std::sort(latencies.begin(), latencies.end());
        result.p50Ms = latencies[latencies.size() / 2];
        result.p99Ms = latencies[std::min(latencies.size() - 1, size_t(double(latencies.size()) * 0.99))];
    }
    return result;
}

// When a run ended: the last answer to a push, or the last part a viewer
// received if that came later. (Taken from the threads' own clocks, so how
// often the event loop looks whether the run is over does not count.)
int64_t runEnd(const std::vector<Reader> &readers, int64_t lastAnswer)
{
    int64_t end = lastAnswer;
    for (const Reader &reader : readers) {
        for (int64_t at : reader.receivedAt)
            end = std::max(end, at);
    }
    return end;
}

// Runs the event loop until pred() holds, looking every few milliseconds
// (rarely enough not to load the relay's thread).
void spinUntil(const std::function<bool()> &pred)
{
    QEventLoop loop;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        if (pred())
            loop.quit();
    });
    timer.start(5);
    if (!pred())
        loop.exec();
}

std::string pushHead(uint16_t port, const std::string &path)
{
    const std::string origin = "http://127.0.0.1:" + std::to_string(port);
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nOrigin: " + origin
        + "\r\nContent-Type: image/jpeg\r\nContent-Length: " + std::to_string(FrameSize) + "\r\n\r\n";
}

// Posts `frames` frames to the push path: a new connection for each, the
// next one once the answer is in. Notes when each was sent (and, if asked,
// when its answer came); returns when the first was due.
int64_t pushFrames(uint16_t port, const std::string &path, int frames, double pacedFps, std::vector<int64_t> &sentAt,
    std::vector<int64_t> *answeredAt = nullptr)
{
    std::string frame = makeFrame();
    const std::string head = pushHead(port, path);
    const int64_t start = nowNs();
    for (int i = 0; i < frames; ++i) {
        if (pacedFps > 0) {
            const int64_t due = start + int64_t(double(i) * 1e9 / pacedFps);
            while (nowNs() < due)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        stamp(frame, uint64_t(i));
        sentAt[size_t(i)] = nowNs();
        const int fd = connectTo(port);
        sendAll(fd, head.data(), head.size());
        sendAll(fd, frame.data(), frame.size());
        // Like fetch(), the push is done once the answer's head is in;
        // the connection's close is not waited for.
        readAnswerHead(fd);
        if (answeredAt)
            (*answeredAt)[size_t(i)] = nowNs();
        ::close(fd);
    }
    return start;
}

// Sends `frames` frames over one WebSocket, as the page's worker does: at
// most `inFlight` of them wait for the relay's receipt. Notes when each was
// sent and when its receipt came; returns when the first was sent.
int64_t pushFramesWebSocket(uint16_t port, const std::string &path, int frames, std::vector<int64_t> &sentAt,
    std::vector<int64_t> &answeredAt, int inFlight = 2)
{
    const int fd = connectTo(port);
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port)
        + "\r\nOrigin: http://127.0.0.1:" + std::to_string(port)
        + "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
          "Sec-WebSocket-Version: 13\r\n\r\n";
    sendAll(fd, request.data(), request.size());
    readHead(fd);
    // A binary frame with the 64-bit length and a zero mask (masked, yet the
    // payload is sent as it is).
    std::string header(14, '\0');
    header[0] = char(0x82);
    header[1] = char(0x80 | 127);
    for (int i = 0; i < 8; ++i)
        header[2 + i] = char((uint64_t(FrameSize) >> (8 * (7 - i))) & 0xff);
    std::string frame = makeFrame();
    std::string receipts;
    int sent = 0;
    int taken = 0;
    const int64_t start = nowNs();
    while (taken < frames) {
        while (sent < frames && sent - taken < inFlight) {
            stamp(frame, uint64_t(sent));
            sentAt[size_t(sent)] = nowNs();
            sendAll(fd, header.data(), header.size());
            sendAll(fd, frame.data(), frame.size());
            ++sent;
        }
        char buffer[1024];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        receipts.append(buffer, size_t(n));
        // Text frames: 0x81, a short length, {"taken":N,"viewers":V}.
        while (receipts.size() >= 2 && receipts.size() >= 2 + size_t(quint8(receipts[1]))) {
            const std::string text = receipts.substr(2, size_t(quint8(receipts[1])));
            receipts.erase(0, 2 + text.size());
            const size_t at = text.find("\"taken\":");
            const int now = at == std::string::npos ? taken : std::stoi(text.substr(at + 8));
            for (; taken < now; ++taken)
                answeredAt[size_t(taken)] = nowNs();
        }
    }
    const char close[6] = { char(0x88), char(0x80), 0, 0, 0, 0 };
    sendAll(fd, close, sizeof close);
    ::close(fd);
    return start;
}

enum class Transport { Post, WebSocket };

// Frames through the relay: a pusher thread sends each frame as the page
// does, and waits for its answer.
Result runRelay(int viewers, int frames, double pacedFps, Transport transport = Transport::Post)
{
    velmora::RelayServer server;
    server.setPortCandidates(0, [] { return QList<quint16>{}; });
    bool started = false;
    QCoro::connect(server.start(), &server, [&](bool ok) { started = ok; });
    spinUntil([&] { return started || server.isListening(); });
    const uint16_t port = server.port();
    const std::string pushPath = server.pushPath().toStdString();

    std::atomic<int> readersDone{ 0 };
    std::vector<Reader> readers(static_cast<size_t>(viewers));
    const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
    for (Reader &reader : readers) {
        reader.fd = connectTo(port);
        const std::string request = "GET /stream HTTP/1.1\r\n" + host + "\r\n";
        sendAll(reader.fd, request.data(), request.size());
    }
    spinUntil([&] { return server.viewerCount() == viewers; });
    for (Reader &reader : readers)
        reader.thread = std::thread([&reader, frames, &readersDone] { reader.run(frames, true, readersDone); });

    std::vector<int64_t> sentAt(size_t(frames), 0);
    std::vector<int64_t> answeredAt(size_t(frames), 0);
    std::atomic<bool> pushDone{ false };
    int64_t start = nowNs();
    const int64_t cpuBefore = threadCpuNs();
    std::thread pusher([&] {
        start = transport == Transport::WebSocket ? pushFramesWebSocket(port, pushPath, frames, sentAt, answeredAt)
                                                  : pushFrames(port, pushPath, frames, pacedFps, sentAt, &answeredAt);
        pushDone = true;
    });
    spinUntil([&] { return pushDone.load() && readersDone.load() == viewers; });
    const int64_t cpu = threadCpuNs() - cpuBefore;
    pusher.join();
    const int64_t end = runEnd(readers, answeredAt.back());
    for (Reader &reader : readers) {
        reader.thread.join();
        ::close(reader.fd);
    }
    Result result = summarize(sentAt, readers, start, end, frames);
    // (Paced runs spend most of the relay thread's time waiting for the next
    // frame, in the bench's own loop; only flat-out runs say what a frame costs.)
    if (pacedFps <= 0)
        result.cpuUsPerFrame = double(cpu) / 1e3 / frames;
    return result;
}

// The same bytes written by one thread straight to plain loopback sockets.
Result runBaseline(int viewers, int frames, double pacedFps)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
    ::listen(listener, 16);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
    const uint16_t port = ntohs(address.sin_port);

    std::atomic<int> readersDone{ 0 };
    std::vector<Reader> readers(static_cast<size_t>(viewers));
    std::vector<int> writers;
    for (Reader &reader : readers) {
        reader.fd = connectTo(port);
        const int fd = ::accept(listener, nullptr, nullptr);
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        writers.push_back(fd);
    }
    for (Reader &reader : readers)
        reader.thread = std::thread([&reader, frames, &readersDone] { reader.run(frames, false, readersDone); });

    for (int fd : writers)
        sendAll(fd, Boundary.data(), Boundary.size());
    std::vector<int64_t> sentAt(size_t(frames), 0);
    std::string part = partHead() + makeFrame() + PartEnd;
    const int64_t start = nowNs();
    for (int i = 0; i < frames; ++i) {
        if (pacedFps > 0) {
            const int64_t due = start + int64_t(double(i) * 1e9 / pacedFps);
            while (nowNs() < due)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        std::memcpy(part.data() + partHead().size() + SeqOffset, &i, sizeof(int));
        std::memset(part.data() + partHead().size() + SeqOffset + sizeof(int), 0, sizeof(uint64_t) - sizeof(int));
        sentAt[size_t(i)] = nowNs();
        for (int fd : writers)
            sendAll(fd, part.data(), part.size());
    }
    const int64_t written = nowNs();
    while (readersDone.load() != viewers)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    const int64_t end = runEnd(readers, written);
    for (Reader &reader : readers) {
        reader.thread.join();
        ::close(reader.fd);
    }
    for (int fd : writers)
        ::close(fd);
    ::close(listener);
    return summarize(sentAt, readers, start, end, frames);
}

// Reads one request head from a connection into `head`; bytes after the
// blank line (the start of a body) stay at its end.
bool readRequestHead(int fd, std::string &head)
{
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
        if (head.size() > 65536)
            return false;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        head.append(buffer, size_t(n));
    }
    return true;
}

size_t contentLength(const std::string &head)
{
    const size_t at = head.find("Content-Length: ");
    return at == std::string::npos ? 0 : std::stoul(head.substr(at + 16));
}

// Frames through a plain server that keeps the page's contract and nothing
// more: one connection per frame, the frame written to every viewer, then
// the 204; the pusher sends the next frame once the 204 is in.
Result runContractBaseline(int viewers, int frames)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
    ::listen(listener, 64);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
    const uint16_t port = ntohs(address.sin_port);
    const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";

    std::atomic<int> readersDone{ 0 };
    std::vector<Reader> readers(static_cast<size_t>(viewers));
    std::vector<int> viewerFds;
    for (Reader &reader : readers) {
        reader.fd = connectTo(port);
        const std::string request = "GET /stream HTTP/1.1\r\n" + host + "\r\n";
        sendAll(reader.fd, request.data(), request.size());
        const int fd = ::accept(listener, nullptr, nullptr);
        std::string head;
        readRequestHead(fd, head);
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        int buffer = 2 * 1024 * 1024;
        ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
        const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=frame\r\n"
                                   "Cache-Control: no-cache\r\nConnection: keep-alive\r\n\r\n"
            + Boundary;
        sendAll(fd, answer.data(), answer.size());
        viewerFds.push_back(fd);
    }
    for (Reader &reader : readers)
        reader.thread = std::thread([&reader, frames, &readersDone] { reader.run(frames, true, readersDone); });

    std::thread server([&] {
        std::string body;
        for (int i = 0; i < frames; ++i) {
            const int fd = ::accept(listener, nullptr, nullptr);
            std::string head;
            if (!readRequestHead(fd, head)) {
                ::close(fd);
                continue;
            }
            const size_t headEnd = head.find("\r\n\r\n") + 4;
            const size_t size = contentLength(head);
            body.assign(head, headEnd, std::string::npos);
            const size_t have = body.size();
            body.resize(size);
            if (size > have)
                recvExactly(fd, body.data() + have, size - have);
            const std::string partHeadText
                = "Content-Type: image/jpeg\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n";
            for (int viewer : viewerFds) {
                iovec pieces[3] = { { const_cast<char *>(partHeadText.data()), partHeadText.size() },
                    { body.data(), body.size() }, { const_cast<char *>(PartEnd.data()), PartEnd.size() } };
                size_t left = partHeadText.size() + body.size() + PartEnd.size();
                iovec *next = pieces;
                int count = 3;
                while (left > 0) {
                    ssize_t n = ::writev(viewer, next, count);
                    if (n <= 0)
                        break;
                    left -= size_t(n);
                    while (count > 0 && size_t(n) >= next->iov_len) {
                        n -= ssize_t(next->iov_len);
                        ++next;
                        --count;
                    }
                    if (count > 0) {
                        next->iov_base = static_cast<char *>(next->iov_base) + n;
                        next->iov_len -= size_t(n);
                    }
                }
            }
            const std::string answer = "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n";
            sendAll(fd, answer.data(), answer.size());
            ::close(fd);
        }
    });

    std::vector<int64_t> sentAt(size_t(frames), 0);
    std::vector<int64_t> answeredAt(size_t(frames), 0);
    int64_t start = nowNs();
    std::thread pusher([&] { start = pushFrames(port, "/push", frames, 0, sentAt, &answeredAt); });
    pusher.join();
    server.join();
    while (readersDone.load() != viewers)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    const int64_t end = runEnd(readers, answeredAt.back());
    for (Reader &reader : readers) {
        reader.thread.join();
        ::close(reader.fd);
    }
    for (int fd : viewerFds)
        ::close(fd);
    ::close(listener);
    return summarize(sentAt, readers, start, end, frames);
}

struct StallResult {
    int delivered = 0; // parts the healthy viewer received within the run
    double longestGapMs = 0; // its longest wait between two parts
    double longestPushMs = 0; // the slowest push, until its 204
};

// One healthy viewer and `stalled` viewers that never read, with frames
// pushed at 30 per second for `seconds`.
StallResult runStalled(int stalled, int seconds)
{
    velmora::RelayServer server;
    server.setPortCandidates(0, [] { return QList<quint16>{}; });
    bool started = false;
    QCoro::connect(server.start(), &server, [&](bool ok) { started = ok; });
    spinUntil([&] { return started || server.isListening(); });
    const uint16_t port = server.port();
    const std::string request = "GET /stream HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";

    std::vector<int> stalledFds;
    for (int i = 0; i < stalled; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        int size = 4096;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
        sendAll(fd, request.data(), request.size());
        stalledFds.push_back(fd);
    }
    const int healthy = connectTo(port);
    sendAll(healthy, request.data(), request.size());
    spinUntil([&] { return server.viewerCount() == stalled + 1; });

    StallResult result;
    std::atomic<int> delivered{ 0 };
    std::thread reader([&] {
        const size_t partSize = partHead().size() + FrameSize + PartEnd.size();
        std::vector<char> part(partSize);
        if (!readHead(healthy) || !recvExactly(healthy, part.data(), Boundary.size()))
            return;
        int64_t last = nowNs();
        while (recvExactly(healthy, part.data(), partSize)) {
            const int64_t now = nowNs();
            result.longestGapMs = std::max(result.longestGapMs, double(now - last) / 1e6);
            last = now;
            delivered.fetch_add(1);
        }
    });

    // Like the page: a frame every 1/30 s, posted only when the previous
    // post has been answered (frames that fall due meanwhile are not sent).
    // The healthy viewer's parts are counted for the run's fixed duration.
    const int64_t period = 1'000'000'000 / 30;
    const int64_t start = nowNs();
    const int64_t end = start + int64_t(seconds) * 30 * period;
    std::atomic<bool> pushDone{ false };
    std::thread pusher([&] {
        std::string frame = makeFrame();
        const std::string head = pushHead(port, server.pushPath().toStdString());
        uint64_t seq = 0;
        for (int64_t due = start; due < end;) {
            while (nowNs() < due)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            stamp(frame, seq++);
            const int64_t sent = nowNs();
            const int fd = connectTo(port);
            sendAll(fd, head.data(), head.size());
            sendAll(fd, frame.data(), frame.size());
            readAnswerHead(fd);
            ::close(fd);
            const int64_t answered = nowNs();
            result.longestPushMs = std::max(result.longestPushMs, double(answered - sent) / 1e6);
            due += period * std::max<int64_t>(1, (answered - due) / period + 1);
        }
        pushDone = true;
    });
    spinUntil([&] { return pushDone.load() && nowNs() >= end; });
    pusher.join();
    result.delivered = delivered.load();
    ::shutdown(healthy, SHUT_RDWR);
    reader.join();
    ::close(healthy);
    for (int fd : stalledFds)
        ::close(fd);
    return result;
}

void print(const char *what, int viewers, const char *mode, const Result &r)
{
    char skipped[64] = "";
    if (r.cpuUsPerFrame > 0)
        std::snprintf(skipped, sizeof skipped, "  relay CPU %.0f us/frame", r.cpuUsPerFrame);
    if (r.skipped > 0)
        std::snprintf(skipped + std::strlen(skipped), sizeof skipped - std::strlen(skipped), "  skipped %.1f %%",
            100 * r.skipped);
    std::printf("%-8s viewers=%d %-10s %8.1f frames/s (%7.1f per viewer) %8.1f MB/s   latency p50 %7.3f ms  p99 "
                "%7.3f ms%s\n",
        what, viewers, mode, r.fps, r.delivered, r.mbPerSecond, r.p50Ms, r.p99Ms, skipped);
    std::fflush(stdout);
}

} // namespace

// The run of a set with the median frame rate.
Result median(std::vector<Result> runs)
{
    // By what the viewers received, or by the push rate when there were none.
    const auto rate = [](const Result &r) { return r.delivered > 0 ? r.delivered : r.fps; };
    std::sort(runs.begin(), runs.end(), [&](const Result &a, const Result &b) { return rate(a) < rate(b); });
    return runs[runs.size() / 2];
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int frames
        = qEnvironmentVariableIntValue("BENCH_FRAMES") > 0 ? qEnvironmentVariableIntValue("BENCH_FRAMES") : 1000;
    const int rounds
        = qEnvironmentVariableIntValue("BENCH_ROUNDS") > 0 ? qEnvironmentVariableIntValue("BENCH_ROUNDS") : 5;
    const int pacedFrames = 150;
    std::printf("Frame: %d bytes (a 1280x720 JPEG's size). Flat out: %d frames, median of %d rounds run in turn "
                "with the baseline. Paced: %d frames at 30 per second.\n",
        FrameSize, frames, rounds, pacedFrames);

    double relayFour = 0;
    double baselineFour = 0;
    for (int viewers : { 0, 1, 4 }) {
        std::vector<Result> relayRuns;
        std::vector<Result> baselineRuns;
        for (int round = 0; round < rounds; ++round) {
            relayRuns.push_back(runRelay(viewers, frames, 0));
            if (viewers > 0)
                baselineRuns.push_back(runBaseline(viewers, frames, 0));
        }
        const Result relay = median(relayRuns);
        print("relay", viewers, "flat-out", relay);
        print("relay", viewers, "30 fps", runRelay(viewers, pacedFrames, 30));
        if (viewers > 0) {
            const Result base = median(baselineRuns);
            print("baseline", viewers, "flat-out", base);
            print("baseline", viewers, "30 fps", runBaseline(viewers, pacedFrames, 30));
            if (viewers == 4) {
                relayFour = relay.delivered;
                baselineFour = base.delivered;
            }
        }
    }
    // Many short rounds, each running two contenders back to back (in turns,
    // first one then the other), so that both meet about the same load on a
    // shared machine; the ratio is the median of the rounds' ratios.
    const int pairRounds = qEnvironmentVariableIntValue("BENCH_CONTRACT_ROUNDS") > 0
        ? qEnvironmentVariableIntValue("BENCH_CONTRACT_ROUNDS")
        : 15;
    const int pairFrames = std::max(100, frames / 2);
    struct Pair {
        std::vector<Result> first, second;
        double ratio = 0; // first / second, delivered frames, median of the rounds
    };
    const auto inTurns = [&](const std::function<Result()> &first, const std::function<Result()> &second) {
        Pair pair;
        std::vector<double> ratios;
        for (int round = 0; round < pairRounds; ++round) {
            Result a;
            Result b;
            if (round % 2 == 0) {
                a = first();
                b = second();
            } else {
                b = second();
                a = first();
            }
            pair.first.push_back(a);
            pair.second.push_back(b);
            ratios.push_back(b.delivered > 0 ? a.delivered / b.delivered : 0.0);
        }
        std::sort(ratios.begin(), ratios.end());
        pair.ratio = ratios[ratios.size() / 2];
        return pair;
    };
    const auto medianCpu = [](const std::vector<Result> &runs) {
        std::vector<double> values;
        for (const Result &r : runs)
            values.push_back(r.cpuUsPerFrame);
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };

    const Pair contract
        = inTurns([&] { return runRelay(4, pairFrames, 0); }, [&] { return runContractBaseline(4, pairFrames); });
    std::printf("Relay against the contract baseline: %d frames, %d rounds in turn.\n", pairFrames, pairRounds);
    print("relay", 4, "flat-out", median(contract.first));
    print("contract", 4, "flat-out", median(contract.second));
    std::printf("relay CPU per pushed frame (4 viewers, median): %.0f us\n", medianCpu(contract.first));
    std::printf(
        "relay/baseline throughput ratio (4 viewers): %.2f\n", baselineFour > 0 ? relayFour / baselineFour : 0.0);
    std::printf("relay/contract-baseline throughput ratio (4 viewers): %.2f\n", contract.ratio);
    std::fflush(stdout);

    const Pair transport = inTurns([&] { return runRelay(4, pairFrames, 0, Transport::WebSocket); },
        [&] { return runRelay(4, pairFrames, 0, Transport::Post); });
    std::printf("The page's WebSocket (two frames in flight) against a POST per frame: %d frames, %d rounds in "
                "turn.\n",
        pairFrames, pairRounds);
    print("ws", 4, "flat-out", median(transport.first));
    print("post", 4, "flat-out", median(transport.second));
    std::printf("relay CPU per pushed frame (4 viewers, median): websocket %.0f us, post %.0f us\n",
        medianCpu(transport.first), medianCpu(transport.second));
    std::printf("relay/websocket-to-post throughput ratio (4 viewers): %.2f\n", transport.ratio);
    std::fflush(stdout);

    const int stallSeconds = qEnvironmentVariableIntValue("BENCH_STALL_SECONDS") > 0
        ? qEnvironmentVariableIntValue("BENCH_STALL_SECONDS")
        : 20;
    const int stallRounds = qEnvironmentVariableIntValue("BENCH_STALL_ROUNDS") > 0
        ? qEnvironmentVariableIntValue("BENCH_STALL_ROUNDS")
        : 3;
    std::printf("Stalled viewers: one healthy viewer, frames pushed at 30 per second for %d s, median of %d rounds.\n",
        stallSeconds, stallRounds);
    double none = 0;
    for (int stalled : { 0, 1, 10 }) {
        std::vector<StallResult> runs;
        for (int round = 0; round < stallRounds; ++round)
            runs.push_back(runStalled(stalled, stallSeconds));
        std::sort(runs.begin(), runs.end(),
            [](const StallResult &a, const StallResult &b) { return a.delivered < b.delivered; });
        const StallResult &r = runs[runs.size() / 2];
        std::printf("stalled=%-2d healthy viewer got %4d of %d parts, longest gap %7.1f ms, slowest push %7.1f ms\n",
            stalled, r.delivered, stallSeconds * 30, r.longestGapMs, r.longestPushMs);
        if (stalled == 0)
            none = r.delivered;
        else
            std::printf("healthy viewer delivery with %d stalled: %.1f %%\n", stalled,
                none > 0 ? 100.0 * r.delivered / none : 0.0);
        std::fflush(stdout);
    }
    return 0;
}
