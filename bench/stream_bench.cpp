// The client's whole stream path at 30 fps, as a broadcaster meets it: the
// stream page in a real web view (Chromium's fake camera at 30 fps, the fake
// SDK handing the camera back as its output), the page relaying its output
// frames to the local relay, and one /stream viewer in a process of its own.
//
// One run measures, in turn and for the same page and stream, three phases,
// each over a window of its own, repeated for --rounds rounds (so a load that
// changes on the machine falls on all three alike):
//   display  the page shows the stream; the OBS relay is off;
//   viewer   the relay is on and one /stream viewer reads every part;
//   idle     the relay is on and nobody watches.
// It prints, for the viewer phase: frames the page pushed and the viewer
// received per second, the share of them the page sent raw (the relay
// encoded them), the push→viewer delay (from the relay holding a whole
// JPEG frame, after encoding a raw one, to the viewer holding the whole
// part) p50/p99, the client's
// CPU time per delivered frame (this process, which is the relay and the
// browser's main process, plus the web engine's helper processes; the
// viewer's own CPU is not counted); and as ratios of the same run:
//   stream/delivered-to-shown ratio   frames the viewer received ÷ output
//                                     frames the page showed
//   stream/relay CPU overhead         client CPU, viewer phase ÷ display phase
//   stream/no-viewer CPU ratio        client CPU, idle phase ÷ display phase
//   stream/no-viewer encode rate      frames the page sent per second, idle
//
// Run under a display (xvfb-run). Figures, not a pass/fail test.
//   bench_stream [--warmup S] [--seconds S] [--rounds N]
//   bench_stream --hold   keeps the page live with the relay on and prints
//                         "live PORT" (for the probes in tests/probes/)
#include "stream/relay_server.h"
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
#include <utility>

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

void spin(double seconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < qint64(seconds * 1000))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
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
        // A part is whole once its Content-Length bytes are in.
        while (true) {
            const qsizetype lengthAt = buffer.indexOf("Content-Length: ");
            const qsizetype bodyAt = lengthAt < 0 ? -1 : buffer.indexOf("\r\n\r\n", lengthAt);
            if (bodyAt < 0)
                break;
            const qsizetype size = buffer.mid(lengthAt + 16, bodyAt - lengthAt - 16).trimmed().toLongLong();
            const qsizetype partEnd = bodyAt + 4 + size;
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

// This process and its descendants, except the viewer (and anything under it).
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

QString fixed(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

// What one phase adds up to over all rounds.
struct Phase {
    double seconds = 0;
    double cpuSelfMs = 0;
    double cpuHelpersMs = 0;
    qint64 shown = 0; // output frames the page showed
    qint64 pushed = 0; // frames the relay took in
    qint64 delivered = 0; // parts the viewer received whole
    qint64 encoded = 0; // of the frames taken in, those the page sent raw and the relay encoded

    double cpuMs() const { return cpuSelfMs + cpuHelpersMs; }
    double perSecond(qint64 count) const { return seconds > 0 ? count / seconds : 0; }
};

} // namespace

int main(int argc, char *argv[])
{
    if (argc >= 3 && QByteArray(argv[1]) == "--viewer") {
        QCoreApplication app(argc, argv);
        return runViewer(quint16(QByteArray(argv[2]).toUInt()));
    }

    double warmupSeconds = 3;
    double measureSeconds = 8;
    int rounds = 2;
    bool hold = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        const QByteArray value = i + 1 < argc ? QByteArray(argv[i + 1]) : QByteArray();
        if (arg == "--warmup")
            warmupSeconds = value.toDouble();
        else if (arg == "--seconds")
            measureSeconds = value.toDouble();
        else if (arg == "--rounds")
            rounds = std::max(1, value.toInt());
        else if (arg == "--hold")
            hold = true;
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
    // The output frames the page shows, counted as the browser presents them.
    js(QStringLiteral("window.__shown = 0;"
                      "const _count = (now, m) => { window.__shown = m.presentedFrames;"
                      "  document.getElementById('remoteVideo').requestVideoFrameCallback(_count); };"
                      "document.getElementById('remoteVideo').requestVideoFrameCallback(_count); 1"));
    const auto shownFrames = [&] { return js(QStringLiteral("window.__shown")).toLongLong(); };
    const auto relayOn
        = [&] { return js(QStringLiteral("document.getElementById('obsBtn').classList.contains('active')")).toBool(); };
    const auto setRelay = [&](bool on) {
        if (relayOn() != on)
            js(QStringLiteral("document.getElementById('obsBtn').click()"));
        return relayOn() == on;
    };

    if (hold) {
        setRelay(true);
        out << "live " << server.port() << Qt::endl;
        int frames = 0;
        QObject::connect(&server, &RelayServer::frameReceived, &app, [&] { ++frames; });
        QTimer report;
        QObject::connect(&report, &QTimer::timeout, &app, [&] {
            out << "page: " << js(QStringLiteral("document.getElementById('statusText').textContent")).toString()
                << "; relay took " << std::exchange(frames, 0) << " frames; " << server.viewerCount() << " viewers"
                << Qt::endl;
        });
        report.start(1000);
        return app.exec();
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

    // The viewer, started and ended for each viewer phase.
    QProcess viewer;
    QList<QPair<qint64, quint64>> delivered; // (ns, fingerprint)
    QObject::connect(&viewer, &QProcess::readyReadStandardOutput, &app, [&] {
        while (viewer.canReadLine()) {
            const QList<QByteArray> fields = viewer.readLine().trimmed().split(' ');
            if (fields.size() == 3)
                delivered.append({ fields.at(0).toLongLong(), fields.at(2).toULongLong() });
        }
    });
    const auto startViewer = [&] {
        viewer.start(
            QCoreApplication::applicationFilePath(), { QStringLiteral("--viewer"), QString::number(server.port()) });
        return viewer.waitForStarted(5000) && waitFor([&] { return server.viewerCount() == 1; }, 10000);
    };
    const auto endViewer = [&] {
        viewer.kill();
        viewer.waitForFinished(2000);
        return waitFor([&] { return server.viewerCount() == 0; }, 10000);
    };

    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    QList<double> delaysMs;
    Phase display, watched, idle;
    const auto measure = [&](Phase &phase, qint64 excludedPid) {
        spin(warmupSeconds);
        const qint64 shownBefore = shownFrames();
        const qint64 from = monotonicNs();
        const CpuSample before = sampleCpu(excludedPid);
        const qint64 encodedBefore = server.encodedFrameCount();
        spin(measureSeconds);
        const CpuSample after = sampleCpu(excludedPid);
        phase.encoded += server.encodedFrameCount() - encodedBefore;
        const qint64 to = monotonicNs();
        phase.shown += shownFrames() - shownBefore;
        phase.seconds += double(to - from) / 1e9;
        phase.cpuSelfMs += double(after.self - before.self) * 1000.0 / ticksPerSecond;
        phase.cpuHelpersMs += double(after.helpers - before.helpers) * 1000.0 / ticksPerSecond;
        for (qint64 t : std::as_const(pushTimes))
            phase.pushed += (t >= from && t < to) ? 1 : 0;
        if (excludedPid == 0)
            return;
        spin(0.5); // the last parts reach the viewer
        for (const auto &[at, print] : std::as_const(delivered)) {
            if (at < from || at >= to)
                continue;
            ++phase.delivered;
            const auto pushed = pushedAt.constFind(print);
            if (pushed != pushedAt.cend() && *pushed <= at)
                delaysMs.append(double(at - *pushed) / 1e6);
        }
    };

    for (int round = 0; round < rounds; ++round) {
        if (!setRelay(false)) {
            out << "bench_stream: the relay did not stop" << Qt::endl;
            return 1;
        }
        measure(display, 0);

        if (!setRelay(true) || !waitFor([&] { return !server.latestFrame().isEmpty(); }, 15000)) {
            out << "bench_stream: no frame reached the relay" << Qt::endl;
            return 1;
        }
        if (!startViewer()) {
            out << "bench_stream: the viewer did not connect" << Qt::endl;
            return 1;
        }
        measure(watched, viewer.processId());
        if (!endViewer()) {
            out << "bench_stream: the viewer did not leave" << Qt::endl;
            return 1;
        }
        measure(idle, 0);
    }

    const auto corePercent = [](double ms, double seconds) { return seconds > 0 ? ms / seconds / 10 : 0; };
    const auto phaseLine = [&](const char *name, const Phase &p) {
        out << "stream/" << name << ": client CPU " << fixed(corePercent(p.cpuMs(), p.seconds), 1)
            << " % of a core (this process " << fixed(corePercent(p.cpuSelfMs, p.seconds), 1)
            << " %, web engine helpers " << fixed(corePercent(p.cpuHelpersMs, p.seconds), 1) << " %), page shows "
            << fixed(p.perSecond(p.shown), 1) << " fps, relay takes " << fixed(p.perSecond(p.pushed), 1) << " fps ("
            << fixed(p.seconds, 1) << " s)" << Qt::endl;
    };
    const double perFrame = watched.delivered > 0 ? watched.cpuMs() / watched.delivered : 0;

    out << "stream/frame size (average bytes): " << (pushTimes.isEmpty() ? 0 : frameBytes / pushTimes.size())
        << Qt::endl;
    out << "stream/frames pushed by the page per second: " << fixed(watched.perSecond(watched.pushed), 1) << Qt::endl;
    out << "stream/frames the page sent raw (encoded by the relay): "
        << fixed(watched.pushed > 0 ? 100.0 * watched.encoded / watched.pushed : 0, 0) << " %" << Qt::endl;
    out << "stream/frames delivered to the viewer per second: " << fixed(watched.perSecond(watched.delivered), 1)
        << Qt::endl;
    out << "stream/push->viewer delay p50: " << fixed(percentile(delaysMs, 0.50), 2)
        << " ms, p99: " << fixed(percentile(delaysMs, 0.99), 2) << " ms (" << delaysMs.size() << " frames matched)"
        << Qt::endl;
    out << "stream/client CPU per delivered frame: " << fixed(perFrame, 2) << " ms (this process "
        << fixed(corePercent(watched.cpuSelfMs, watched.seconds), 1) << " % of a core, web engine helpers "
        << fixed(corePercent(watched.cpuHelpersMs, watched.seconds), 1) << " %; window " << fixed(watched.seconds, 1)
        << " s)" << Qt::endl;
    phaseLine("display only", display);
    phaseLine("relay with a viewer", watched);
    phaseLine("relay with no viewer", idle);
    out << "stream/delivered-to-shown ratio: "
        << fixed(watched.shown > 0 ? double(watched.delivered) / watched.shown : 0, 2) << Qt::endl;
    out << "stream/relay CPU overhead: "
        << fixed(display.cpuMs() > 0 ? (watched.cpuMs() / watched.seconds) / (display.cpuMs() / display.seconds) : 0, 2)
        << Qt::endl;
    out << "stream/no-viewer CPU ratio: "
        << fixed(display.cpuMs() > 0 ? (idle.cpuMs() / idle.seconds) / (display.cpuMs() / display.seconds) : 0, 2)
        << Qt::endl;
    out << "stream/no-viewer encode rate: " << fixed(idle.perSecond(idle.pushed), 2) << " frames/s" << Qt::endl;
    server.closeNow();
    return 0;
}
