// The client's whole stream path at 30 fps, as a broadcaster meets it: the
// stream page in a real web view (Chromium's fake camera at 30 fps, the fake
// SDK handing the camera back as its output), the page relaying each output
// frame to the local relay, and one /stream viewer in a process of its own.
//
// Prints, over a measured window: frames the page pushed per second, frames
// delivered to the viewer per second, the push→viewer delay (from the relay
// holding a whole pushed frame to the viewer holding the whole part) p50/p99,
// and the client's CPU time per delivered frame (this process, which is the
// relay and the browser's main process, plus the web engine's helper
// processes; the viewer's own CPU is not counted).
//
// Run under a display (xvfb-run). Figures, not a pass/fail test.
//   bench_stream [--warmup S] [--seconds S]
#include "stream/relay_server.h"
#include "stream/stream_bridge.h"
#include "stream/stream_page.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTcpSocket>
#include <QTextStream>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <unistd.h>

#ifdef VELMORA_STATIC_QML_MODULE
Q_IMPORT_QML_PLUGIN(VelmoraPlugin)
#endif

using namespace velmora;

namespace {

qint64 monotonicNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// FNV-1a, the same in every process (qHash is seeded per process).
quint64 fingerprint(QByteArrayView bytes)
{
    quint64 hash = 1469598103934665603ULL;
    for (char c : bytes) {
        hash ^= quint8(c);
        hash *= 1099511628211ULL;
    }
    return hash;
}

bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// ---- the viewer: its own process, prints "<ns> <size> <fingerprint>" per part ----

int runViewer(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return 1;
    socket.write("GET /stream HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n\r\n");
    socket.flush();
    QByteArray buffer;
    bool headDone = false;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    while (socket.state() == QAbstractSocket::ConnectedState || socket.bytesAvailable() > 0) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(30000))
            break;
        buffer += socket.readAll();
        if (!headDone) {
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            if (end < 0)
                continue;
            buffer.remove(0, end + 4);
            headDone = true;
        }
        while (true) {
            const qsizetype lengthAt = buffer.indexOf("Content-Length: ");
            const qsizetype bodyAt = lengthAt < 0 ? -1 : buffer.indexOf("\r\n\r\n", lengthAt);
            if (bodyAt < 0)
                break;
            const qsizetype size = buffer.mid(lengthAt + 16, bodyAt - lengthAt - 16).trimmed().toLongLong();
            const qsizetype partEnd = bodyAt + 4 + size + 2;
            if (buffer.size() < partEnd)
                break;
            const qint64 now = monotonicNs();
            std::printf("%lld %lld %llu\n", (long long)now, (long long)size,
                (unsigned long long)fingerprint(QByteArrayView(buffer).sliced(bodyAt + 4, size)));
            buffer.remove(0, partEnd);
        }
    }
    return 0;
}

// ---- CPU time of this process and its helpers ----------------------------------

// utime + stime of a process, in clock ticks, and its parent.
bool readStat(const QString &pid, qint64 *ticks, qint64 *parent)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = file.readAll();
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return false;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    if (fields.size() < 13)
        return false;
    *parent = fields.at(1).toLongLong(); // field 4
    *ticks = fields.at(11).toLongLong() + fields.at(12).toLongLong(); // fields 14, 15
    return true;
}

struct CpuSample {
    qint64 self = 0; // ticks
    qint64 helpers = 0;
};

CpuSample sampleCpu(qint64 excludedPid)
{
    QHash<qint64, qint64> parentOf;
    QHash<qint64, qint64> ticksOf;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        qint64 ticks = 0, parent = 0;
        if (numeric && readStat(entry, &ticks, &parent)) {
            parentOf.insert(pid, parent);
            ticksOf.insert(pid, ticks);
        }
    }
    const qint64 self = QCoreApplication::applicationPid();
    CpuSample sample;
    sample.self = ticksOf.value(self);
    for (auto it = parentOf.cbegin(); it != parentOf.cend(); ++it) {
        if (it.key() == self || it.key() == excludedPid)
            continue;
        // A descendant of this process?
        qint64 up = it.value();
        for (int depth = 0; depth < 8 && up > 1; ++depth) {
            if (up == excludedPid)
                break;
            if (up == self) {
                sample.helpers += ticksOf.value(it.key());
                break;
            }
            up = parentOf.value(up, 0);
        }
    }
    return sample;
}

double percentile(QList<double> values, double p)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype index = std::min<qsizetype>(values.size() - 1, qsizetype(p * (values.size() - 1) + 0.5));
    return values.at(index);
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc >= 3 && QByteArray(argv[1]) == "--viewer") {
        QCoreApplication app(argc, argv);
        return runViewer(quint16(QByteArray(argv[2]).toUInt()));
    }

    double warmupSeconds = 3;
    double measureSeconds = 10;
    for (int i = 1; i + 1 < argc; ++i) {
        if (QByteArray(argv[i]) == "--warmup")
            warmupSeconds = QByteArray(argv[i + 1]).toDouble();
        if (QByteArray(argv[i]) == "--seconds")
            measureSeconds = QByteArray(argv[i + 1]).toDouble();
    }
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS")) {
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
            "--use-fake-device-for-media-stream=fps=30 --disable-gpu --no-first-run "
            "--disable-background-networking --disable-component-update --disable-sync");
    }
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QtWebEngineQuick::initialize();
    QGuiApplication app(argc, argv);
    QTextStream out(stdout);

    // The relay with the page, the fake SDK as its module.
    RelayServer server;
    server.setPortCandidates(0, [] { return QList<quint16>(); });
    QFile sdk(QStringLiteral(VELMORA_FAKE_SDK));
    if (!sdk.open(QIODevice::ReadOnly)) {
        out << "bench_stream: the fake SDK is missing: " << VELMORA_FAKE_SDK << Qt::endl;
        return 1;
    }
    server.setScript(sdk.readAll());
    StreamPageValues values;
    values.token = QStringLiteral("bench-token");
    values.modelId = QStringLiteral("lucy-latest");
    values.creditsRemaining = 1000;
    server.setPageProvider([&] {
        values.port = server.port();
        return StreamPage::buildHtml(values);
    });
    bool started = false;
    QCoro::connect(server.start(), &app, [&](bool ok) { started = ok; });
    if (!waitFor([&] { return started; }, 5000)) {
        out << "bench_stream: the relay did not start: " << server.errorString() << Qt::endl;
        return 1;
    }

    // The web view, as the stream screen shows it.
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.load(QUrl::fromLocalFile(QStringLiteral(VELMORA_BENCH_HOST_QML)));
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    QObject *view = window->property("view").value<QObject *>();
    const auto js = [&](const QString &script) {
        const int before = window->property("results").toInt();
        QMetaObject::invokeMethod(window, "run", Q_ARG(QVariant, script));
        waitFor([&] { return window->property("results").toInt() > before; }, 10000);
        return window->property("lastResult");
    };
    const auto waitJs = [&](const QString &expression, const QVariant &expected) {
        return waitFor([&] { return js(expression) == expected; }, 30000);
    };
    view->setProperty("url", QUrl(server.pageUrl()));
    if (!waitJs(QStringLiteral("typeof window.startStream"), QStringLiteral("function"))) {
        out << "bench_stream: the page did not load" << Qt::endl;
        return 1;
    }
    js(QStringLiteral("document.getElementById('startBtn').click()"));
    if (!waitJs(
            QStringLiteral("document.getElementById('statusText').textContent"), QStringLiteral("Streaming live"))) {
        out << "bench_stream: the page did not go live" << Qt::endl;
        return 1;
    }
    // Where the page's time per relayed frame goes: the JPEG encoding and the post.
    js(QStringLiteral(
        "window.__timing = { encode: [], post: [], frames: 0 };"
        "const _toBlob = HTMLCanvasElement.prototype.toBlob;"
        "HTMLCanvasElement.prototype.toBlob = function (cb, ...rest) {"
        "  const t0 = performance.now();"
        "  return _toBlob.call(this, (b) => { window.__timing.encode.push(performance.now() - t0); cb(b); }, ...rest);"
        "};"
        "const _fetch = window.fetch;"
        "window.fetch = async (...args) => {"
        "  const t0 = performance.now();"
        "  try { return await _fetch(...args); } finally { window.__timing.post.push(performance.now() - t0); }"
        "};"
        "const _count = (now, m) => { window.__timing.frames = m.presentedFrames;"
        "  document.getElementById('remoteVideo').requestVideoFrameCallback(_count); };"
        "document.getElementById('remoteVideo').requestVideoFrameCallback(_count); 1"));
    js(QStringLiteral("document.getElementById('obsBtn').click()"));
    if (!waitFor([&] { return !server.latestFrame().isEmpty(); }, 15000)) {
        out << "bench_stream: no frame reached the relay" << Qt::endl;
        return 1;
    }

    // Every frame the relay takes in: when, and which.
    QHash<quint64, qint64> pushedAt;
    QList<qint64> pushTimes;
    qint64 frameBytes = 0;
    QObject::connect(&server, &RelayServer::frameReceived, &app, [&] {
        const qint64 now = monotonicNs();
        const QByteArray frame = server.latestFrame();
        pushedAt.insert(fingerprint(frame), now);
        pushTimes.append(now);
        frameBytes += frame.size();
    });

    // The viewer.
    QProcess viewer;
    QList<QPair<qint64, quint64>> delivered; // (ns, fingerprint)
    QObject::connect(&viewer, &QProcess::readyReadStandardOutput, &app, [&] {
        while (viewer.canReadLine()) {
            const QList<QByteArray> fields = viewer.readLine().trimmed().split(' ');
            if (fields.size() == 3)
                delivered.append({ fields.at(0).toLongLong(), fields.at(2).toULongLong() });
        }
    });
    viewer.start(
        QCoreApplication::applicationFilePath(), { QStringLiteral("--viewer"), QString::number(server.port()) });
    if (!viewer.waitForStarted(5000) || !waitFor([&] { return server.viewerCount() == 1; }, 10000)) {
        out << "bench_stream: the viewer did not connect" << Qt::endl;
        return 1;
    }

    const auto spin = [&](double seconds) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < qint64(seconds * 1000))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    };
    spin(warmupSeconds);

    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    const qint64 from = monotonicNs();
    const CpuSample cpuBefore = sampleCpu(viewer.processId());
    spin(measureSeconds);
    const CpuSample cpuAfter = sampleCpu(viewer.processId());
    const qint64 to = monotonicNs();
    spin(0.5); // the last parts reach the viewer

    int pushedInWindow = 0;
    for (qint64 t : std::as_const(pushTimes))
        pushedInWindow += (t >= from && t < to) ? 1 : 0;
    QList<double> delaysMs;
    int deliveredInWindow = 0;
    for (const auto &[at, print] : std::as_const(delivered)) {
        if (at < from || at >= to)
            continue;
        ++deliveredInWindow;
        const auto pushed = pushedAt.constFind(print);
        if (pushed != pushedAt.cend() && *pushed <= at)
            delaysMs.append(double(at - *pushed) / 1e6);
    }
    const double window_s = double(to - from) / 1e9;
    const QVariant timing = js(QStringLiteral("(function () { const t = window.__timing; const avg = (l) => l.length ? "
                                              "l.reduce((a, b) => a + b, 0) / l.length : 0;"
                                              " return [avg(t.encode), avg(t.post), t.encode.length, t.frames]; })()"));
    const double cpuSelfMs = double(cpuAfter.self - cpuBefore.self) * 1000.0 / ticksPerSecond;
    const double cpuHelpersMs = double(cpuAfter.helpers - cpuBefore.helpers) * 1000.0 / ticksPerSecond;
    const double perFrame = deliveredInWindow > 0 ? (cpuSelfMs + cpuHelpersMs) / deliveredInWindow : 0;

    out << "stream/frame size (average bytes): " << (pushTimes.isEmpty() ? 0 : frameBytes / pushTimes.size())
        << Qt::endl;
    out << "stream/frames pushed by the page per second: " << QString::number(pushedInWindow / window_s, 'f', 1)
        << Qt::endl;
    out << "stream/frames delivered to the viewer per second: " << QString::number(deliveredInWindow / window_s, 'f', 1)
        << Qt::endl;
    out << "stream/push->viewer delay p50: " << QString::number(percentile(delaysMs, 0.50), 'f', 2)
        << " ms, p99: " << QString::number(percentile(delaysMs, 0.99), 'f', 2) << " ms (" << delaysMs.size()
        << " frames matched)" << Qt::endl;
    out << "stream/client CPU per delivered frame: " << QString::number(perFrame, 'f', 2) << " ms (this process "
        << QString::number(cpuSelfMs / window_s / 10, 'f', 1) << " % of a core, web engine helpers "
        << QString::number(cpuHelpersMs / window_s / 10, 'f', 1) << " %; window " << QString::number(window_s, 'f', 1)
        << " s)" << Qt::endl;

    const QVariantList page = timing.toList();
    if (page.size() == 4) {
        out << "stream/page: JPEG encoding " << QString::number(page.at(0).toDouble(), 'f', 1) << " ms, post "
            << QString::number(page.at(1).toDouble(), 'f', 1) << " ms on average (" << page.at(2).toInt()
            << " frames); output video frames shown in all: " << page.at(3).toInt() << Qt::endl;
    }
    viewer.kill();
    viewer.waitForFinished(2000);
    server.closeNow();
    return 0;
}
