/*
 * Starts the program in one of two modes: an admin command that runs and returns, or a server that
 * stays in the event loop until a signal ends it. The server path parses the options, opens the
 * service, begins to listen and only then installs the signal handlers. A signal reaches the loop
 * as one byte through a socket pair. The exit code is 2 for bad options and 1 for a failed start.
 */
#include "admin_commands.h"
#include "command_line.h"
#include "service.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

using namespace velmora::service;

namespace {

int signalPipe[2] = { -1, -1 };

void onSignal(int)
{
    // A signal handler may call only async-signal-safe functions; write() is one, while
    // QCoreApplication::quit() is not, so the notifier calls that from the event loop.
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

// Ctrl+C and SIGTERM end the event loop normally, so a temporary data folder
// (--db :memory:) is removed and the database is closed cleanly.
void quitOnSignals(QCoreApplication &app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        char byte;
        [[maybe_unused]] const auto got = ::read(signalPipe[0], &byte, 1);
        QCoreApplication::quit();
    });
    // The handlers come last, when the descriptor they write to exists.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velmora-service"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELMORA_SERVICE_VERSION));
    QTextStream out(stdout);
    QTextStream err(stderr);

    const QStringList arguments = QCoreApplication::arguments();
    // Checked before the option parser sees the arguments; mid(2) drops the program name and the
    // word "admin".
    if (arguments.size() > 1 && arguments.at(1) == QLatin1String("admin"))
        return AdminCommands::run(arguments.mid(2), out, err);

    ServiceConfig config;
    QString output;
    switch (CommandLine::parse(arguments, &config, &output)) {
    case CommandLine::Outcome::Exit:
        out << output;
        return 0;
    case CommandLine::Outcome::Error:
        err << output;
        return 2;
    case CommandLine::Outcome::Serve:
        break;
    }

    Service service(config);
    QString error;
    // The order matters: listen() is tried only after open() succeeded, and error holds the reason
    // of whichever failed.
    if (!service.open(&error) || !service.listen(QHostAddress::LocalHost, config.port, &error)) {
        err << "velmora-service: " << error << "\n";
        return 1;
    }
    quitOnSignals(app);
    out << "Velmora reference service " << VELMORA_SERVICE_VERSION
        << " listening on http://127.0.0.1:" << service.port() << "/api/v1\n"
        << "Database: " << service.config().dbPath << "\nData folder: " << service.dataDir() << "\n";
    if (config.seedDemo)
        out << "Demo account: " << service.config().demoEmail << " (password from VELMORA_DEMO_PASSWORD or the "
            << "documented default, see --help)\n";
    out << "Run the client with VELMORA_API_ORIGIN=http://127.0.0.1:" << service.port() << "\n";
    // exec() blocks, so without the flush the lines could sit in the stream's buffer while the
    // service runs.
    out.flush();
    return app.exec();
}
