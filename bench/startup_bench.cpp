// Start-up time and memory of the client against a bare Qt Quick window.
//
// Starts, in turn and several times each, a bare Qt Quick window (a dark
// 1280 x 800 window with one text; this program itself with --bare-window) and
// the client (no stored tokens, so it ends on the sign-in screen), and prints
// the median time from process start to the first frame on screen
// (QQuickWindow::frameSwapped, reported by the child on its standard output)
// and the median resident memory once the process is idle.
//
// Needs a display: run it under Xvfb, e.g.
//   xvfb-run -n 99 -s "-screen 0 1280x800x24" build/bench/bench_startup [--runs N] [--client PATH]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <vector>

#include <unistd.h>

namespace {

constexpr auto FirstFrameMarker = "velmora-first-frame ";

qint64 steadyNowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The bare window: what any Qt Quick application shows at least.
int runBareWindow(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData(R"(
import QtQuick
Window {
    width: 1280
    height: 800
    visible: true
    color: "#0B0E11"
    Text {
        anchors.centerIn: parent
        text: "Velmora"
        color: "#EAECEF"
        font.pixelSize: 32
    }
}
)");
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [] {
            static std::atomic_bool reported = false;
            if (reported.exchange(true))
                return;
            std::printf("%s%lld\n", FirstFrameMarker, static_cast<long long>(steadyNowNs()));
            std::fflush(stdout);
        },
        Qt::DirectConnection);
    return app.exec();
}

// Resident memory of a process in KiB (VmRSS), or -1.
qint64 residentKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// CPU time (user + system, all threads) a process has used so far, in ms.
double cpuMs(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // The fields after the command name, which is in parentheses.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    const double ticks = fields.at(11).toDouble() + fields.at(12).toDouble(); // utime, stime
    return ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

struct Sample {
    double firstFrameMs = 0;
    double cpuMs = 0; // CPU time used by the first frame
    double rssMiB = 0;
};

// Starts one process, waits for its first frame, then for its memory to settle.
std::optional<Sample> measure(const QString &program, const QStringList &arguments, const QProcessEnvironment &env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardErrorFile(QProcess::nullDevice());
    const qint64 startNs = steadyNowNs();
    process.start(program, arguments);
    if (!process.waitForStarted(10000)) {
        std::fprintf(stderr, "cannot start %s\n", qPrintable(program));
        return std::nullopt;
    }

    std::optional<qint64> frameNs;
    double cpuAtFrame = 0;
    QByteArray out;
    QElapsedTimer waited;
    waited.start();
    while (!frameNs && waited.elapsed() < 60000 && process.state() == QProcess::Running) {
        process.waitForReadyRead(50);
        out += process.readAllStandardOutput();
        const qsizetype at = out.indexOf(FirstFrameMarker);
        const qsizetype end = at < 0 ? -1 : out.indexOf('\n', at);
        if (end > at) {
            frameNs = out.mid(at + qsizetype(strlen(FirstFrameMarker)), end - at).trimmed().toLongLong();
            cpuAtFrame = cpuMs(process.processId());
        }
    }
    std::optional<Sample> sample;
    if (!frameNs) {
        std::fprintf(stderr, "%s showed no frame\n", qPrintable(program));
    } else {
        // Idle: at least 1.5 s after the first frame, and the last second of
        // samples (every 100 ms) within 512 KiB of each other; at most 10 s.
        std::vector<qint64> rss;
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 10000 && process.state() == QProcess::Running) {
            QThread::msleep(100);
            process.readAllStandardOutput();
            rss.push_back(residentKiB(process.processId()));
            if (settle.elapsed() >= 1500 && rss.size() >= 10) {
                const auto last = rss.end() - 10;
                const auto [lo, hi] = std::minmax_element(last, rss.end());
                if (*hi - *lo < 512)
                    break;
            }
        }
        if (!rss.empty() && rss.back() > 0)
            sample = Sample{ double(*frameNs - startNs) / 1e6, cpuAtFrame, double(rss.back()) / 1024.0 };
    }
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
    return sample;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc > 1 && qstrcmp(argv[1], "--bare-window") == 0)
        return runBareWindow(argc, argv);

    QCoreApplication app(argc, argv);
    int runs = 5;
    QString client = QStringLiteral(VELMORA_CLIENT_BINARY);
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--runs"))
            runs = std::max(1, args.at(++i).toInt());
        else if (args.at(i) == QLatin1String("--client"))
            client = args.at(++i);
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "bench_startup needs a display: run it under xvfb-run\n");
        return 2;
    }

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELMORA_STARTUP_PROBE"), QStringLiteral("1"));
    for (const char *name : { "QT_QPA_PLATFORM", "QT_QUICK_BACKEND", "VELMORA_TESTING" })
        env.remove(QString::fromLatin1(name));
    QProcessEnvironment clientEnv = env;
    // No service and no keychain: the client keeps its (absent) tokens in
    // memory and ends on the sign-in screen without waiting on the network.
    clientEnv.insert(QStringLiteral("VELMORA_API_ORIGIN"), QStringLiteral("http://127.0.0.1:9"));
    clientEnv.insert(
        QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/velmora-bench-bus"));
    clientEnv.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));

    std::vector<double> bareMs, bareCpu, bareMiB, clientMs, clientCpu, clientMiB;
    for (int run = 1; run <= runs; ++run) {
        const auto bare = measure(QCoreApplication::applicationFilePath(), { QStringLiteral("--bare-window") }, env);
        const auto full = measure(client, {}, clientEnv);
        if (!bare || !full)
            return 1;
        bareMs.push_back(bare->firstFrameMs);
        bareCpu.push_back(bare->cpuMs);
        bareMiB.push_back(bare->rssMiB);
        clientMs.push_back(full->firstFrameMs);
        clientCpu.push_back(full->cpuMs);
        clientMiB.push_back(full->rssMiB);
        std::printf("run %d: bare window %.0f ms (cpu %.0f ms) %.1f MB | client %.0f ms (cpu %.0f ms) %.1f MB\n", run,
            bare->firstFrameMs, bare->cpuMs, bare->rssMiB, full->firstFrameMs, full->cpuMs, full->rssMiB);
        std::fflush(stdout);
    }
    const double bareTime = median(bareMs), clientTime = median(clientMs);
    const double bareRss = median(bareMiB), clientRss = median(clientMiB);
    std::printf("bare window: first frame %.0f ms (cpu %.0f ms), idle RSS %.1f MB (medians of %d)\n", bareTime,
        median(bareCpu), bareRss, runs);
    std::printf("client (sign-in screen): first frame %.0f ms (cpu %.0f ms), idle RSS %.1f MB (medians of %d)\n",
        clientTime, median(clientCpu), clientRss, runs);
    std::printf("cpu-time ratio: %.2f\n", median(clientCpu) / median(bareCpu));
    std::printf("startup/bare-window ratio: %.2f\n", clientTime / bareTime);
    std::printf("rss-over-bare-window: %.0f MB\n", clientRss - bareRss);
    return 0;
}
