// Runs the stream relay alone, for the load and memory probes in this folder:
//   relay_probe_host PORT
// prints "listening PORT PUSH_PATH" once it serves and then runs until killed.
#include "stream/relay_server.h"

#include <QCoreApplication>

#include <QCoro/QCoroTask>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const quint16 port = argc > 1 ? quint16(QByteArray(argv[1]).toUInt()) : 0;
    velmora::RelayServer server;
    server.setPortCandidates(port, [] { return QList<quint16>{}; });
    server.setPageProvider([] { return QByteArray("<html>probe</html>"); });
    QCoro::connect(server.start(), &server, [&](bool ok) {
        if (!ok) {
            std::fprintf(stderr, "cannot listen: %s\n", qPrintable(server.errorString()));
            QCoreApplication::exit(1);
            return;
        }
        std::printf("listening %u %s\n", unsigned(server.port()), qPrintable(server.pushPath()));
        std::fflush(stdout);
    });
    return app.exec();
}
