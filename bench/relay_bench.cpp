// Pushes 1280x720-sized JPEG frames through the relay server's /push to 0, 1
// and 4 /stream viewers reading as fast as they can, and writes the same
// bytes over plain loopback TCP to the same number of readers as a baseline.
// Prints frames per second, MB/s and push-to-viewer latency.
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
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <random>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int FrameSize = 120 * 1024; // a 1280x720 JPEG at quality 0.8 is about this size
constexpr int SeqOffset = 2; // after the JPEG start marker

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
    return frame;
}

void stamp(std::string &frame, uint64_t seq)
{
    std::memcpy(frame.data() + SeqOffset, &seq, sizeof seq);
}

std::string partHead()
{
    return "--frame\r\nContent-Type: image/jpeg\r\nContent-Length: " + std::to_string(FrameSize) + "\r\n\r\n";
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

// A viewer: reads `frames` parts and notes when each one has fully arrived.
struct Reader {
    int fd = -1;
    std::vector<int64_t> receivedAt;
    std::thread thread;

    void run(int frames, bool httpHead, std::atomic<int> &done)
    {
        receivedAt.assign(size_t(frames), 0);
        const size_t partSize = partHead().size() + FrameSize + 2;
        std::vector<char> part(partSize);
        if (!httpHead || readHead(fd)) {
            for (int i = 0; i < frames; ++i) {
                if (!recvExactly(fd, part.data(), partSize))
                    break;
                uint64_t seq = 0;
                std::memcpy(&seq, part.data() + partHead().size() + SeqOffset, sizeof seq);
                if (seq < receivedAt.size())
                    receivedAt[seq] = nowNs();
            }
        }
        done.fetch_add(1);
    }
};

struct Result {
    double fps = 0;
    double mbPerSecond = 0;
    double p50Ms = 0;
    double p99Ms = 0;
    int missing = 0;
};

Result summarize(
    const std::vector<int64_t> &sentAt, const std::vector<Reader> &readers, int64_t start, int64_t end, int frames)
{
    Result result;
    const double seconds = double(end - start) / 1e9;
    result.fps = frames / seconds;
    result.mbPerSecond = result.fps * FrameSize * std::max<size_t>(1, readers.size()) / 1e6;
    std::vector<double> latencies;
    for (const Reader &reader : readers) {
        for (int i = 0; i < frames; ++i) {
            if (reader.receivedAt[size_t(i)] == 0)
                ++result.missing;
            else
                latencies.push_back(double(reader.receivedAt[size_t(i)] - sentAt[size_t(i)]) / 1e6);
        }
    }
    if (!latencies.empty()) {
        std::sort(latencies.begin(), latencies.end());
        result.p50Ms = latencies[latencies.size() / 2];
        result.p99Ms = latencies[std::min(latencies.size() - 1, size_t(double(latencies.size()) * 0.99))];
    }
    return result;
}

// Runs the event loop until pred() holds.
void spinUntil(const std::function<bool()> &pred)
{
    QEventLoop loop;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        if (pred())
            loop.quit();
    });
    timer.start(1);
    if (!pred())
        loop.exec();
}

// Frames through the relay: a pusher thread posts each frame to /push and
// waits for its answer, as the page does.
Result runRelay(int viewers, int frames, double pacedFps)
{
    velmora::RelayServer server;
    server.setPortCandidates(0, [] { return QList<quint16>{}; });
    bool started = false;
    QCoro::connect(server.start(), &server, [&](bool ok) { started = ok; });
    spinUntil([&] { return started || server.isListening(); });
    const uint16_t port = server.port();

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
    std::atomic<bool> pushDone{ false };
    int64_t start = nowNs();
    std::thread pusher([&] {
        std::string frame = makeFrame();
        const std::string head = "POST /push HTTP/1.1\r\n" + host
            + "Content-Type: image/jpeg\r\nContent-Length: " + std::to_string(FrameSize) + "\r\n\r\n";
        start = nowNs();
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
            ::close(fd);
        }
        pushDone = true;
    });
    spinUntil([&] { return pushDone.load() && readersDone.load() == viewers; });
    const int64_t end = nowNs();
    pusher.join();
    for (Reader &reader : readers) {
        reader.thread.join();
        ::close(reader.fd);
    }
    return summarize(sentAt, readers, start, end, frames);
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

    std::vector<int64_t> sentAt(size_t(frames), 0);
    std::string part = partHead() + makeFrame() + "\r\n";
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
    while (readersDone.load() != viewers)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    const int64_t end = nowNs();
    for (Reader &reader : readers) {
        reader.thread.join();
        ::close(reader.fd);
    }
    for (int fd : writers)
        ::close(fd);
    ::close(listener);
    return summarize(sentAt, readers, start, end, frames);
}

void print(const char *what, int viewers, const char *mode, const Result &r)
{
    std::printf("%-8s viewers=%d %-10s %8.1f frames/s %9.1f MB/s   latency p50 %7.3f ms  p99 %7.3f ms%s\n", what,
        viewers, mode, r.fps, r.mbPerSecond, r.p50Ms, r.p99Ms, r.missing ? "  (frames missing!)" : "");
    std::fflush(stdout);
}

} // namespace

// The run of a set with the median frame rate.
Result median(std::vector<Result> runs)
{
    std::sort(runs.begin(), runs.end(), [](const Result &a, const Result &b) { return a.fps < b.fps; });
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
                relayFour = relay.fps;
                baselineFour = base.fps;
            }
        }
    }
    std::printf(
        "relay/baseline throughput ratio (4 viewers): %.2f\n", baselineFour > 0 ? relayFour / baselineFour : 0.0);
    return 0;
}
