// One GET through the client's HTTP layer, for the reply probes in this folder:
//   http_probe_client URL
// prints how the call ended, how long it took and the peak resident memory.
#include "services/error_handler.h"
#include "services/http_client.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>

#include <QCoro/QCoroTask>

#include <cstdio>

namespace {

QByteArray peakResident()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return "?";
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).simplified();
    }
    return "?";
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: http_probe_client URL\n");
        return 2;
    }
    QNetworkAccessManager manager;
    velmora::HttpClient client(&manager);
    QElapsedTimer timer;
    timer.start();
    QCoro::connect(client.send("GET", QUrl(QString::fromLocal8Bit(argv[1])), {}, std::nullopt, {}), &app,
        [&](const velmora::ApiResult<velmora::HttpResponse> &result) {
            const QString outcome = result
                ? QStringLiteral("status %1, %2 bytes").arg(result->status).arg(result->body.size())
                : velmora::ErrorHandler::sanitize(result.error());
            std::printf("%s after %.1f s; peak RSS %s\n", qPrintable(outcome), double(timer.elapsed()) / 1000,
                peakResident().constData());
            std::fflush(stdout);
            QCoreApplication::exit(result ? 0 : 1);
        });
    return app.exec();
}
