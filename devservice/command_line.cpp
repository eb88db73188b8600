/*
 * Turns the serving command line into a ServiceConfig and an Outcome that tells the caller to
 * serve, exit or report an error. Syntax is checked first, then help and version, then stray
 * arguments, and only after those is *config written. From there a later source replaces an
 * earlier one: defaults, the --config file, the environment, the flags. Text for the user goes to
 * *output; nothing is printed here.
 */
#include "command_line.h"

#include <QCommandLineParser>
#include <QDir>
#include <QStandardPaths>

namespace velmora::service {

// Only builds the path; neither the folder nor the file is created. GenericDataLocation carries no
// application name, so the velmora-service folder is added here.
QString CommandLine::defaultDatabasePath()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(base).filePath(QStringLiteral("velmora-service/service.db"));
}

QString CommandLine::helpText()
{
    // A fresh set of defaults, so the text shows the built-in values even where a file or the
    // environment changes them.
    const ServiceConfig d = ServiceConfig::defaults();
    // Each arg() fills the lowest numbered marker left, so the calls must stay in the order %1 to
    // %6. The last one fills two at once, so a %6 inside the e-mail would not be taken for a
    // marker.
    return QStringLiteral(
        "Usage: velmora-service [--port N] [--db PATH] [--data-dir DIR] [--config FILE] [--seed-demo]\n"
        "       velmora-service admin <action> --db PATH [options]   (velmora-service admin --help)\n"
        "\n"
        "The Velmora reference service. It serves the client's API on http://127.0.0.1:PORT/api/v1\n"
        "(loopback only) and keeps its data in one SQLite file.\n"
        "\n"
        "Options:\n"
        "  --port N           port on 127.0.0.1 (default %1; 0 picks a free one, printed at start)\n"
        "  --db PATH          database file (default %2); \":memory:\" keeps everything in memory\n"
        "  --data-dir DIR     folder for payment proofs and outbox.log (default: the database's folder;\n"
        "                     a temporary folder with --db :memory:)\n"
        "  --config FILE      JSON settings: access_token_ttl, refresh_token_ttl (seconds), signup_credits,\n"
        "                     payment_expiry, default_model, demo_email, demo_password, demo_credits,\n"
        "                     currencies [{id, label, network, wallet_label, wallet_address}],\n"
        "                     packs [{id, label, credits, price_usd, popular, description,\n"
        "                     streaming_minutes}], release {version, download_url, release_notes, mandatory},\n"
        "                     max_connections (0: from the descriptor limit), idle_timeout, head_timeout (s),\n"
        "                     realtime_api_key (see VELMORA_REALTIME_API_KEY)\n"
        "  --access-ttl S     access token lifetime in seconds (default %3)\n"
        "  --refresh-ttl S    refresh token lifetime in seconds (default %4)\n"
        "  --seed-demo        create the demo account (unless present) with 30 days of usage and payments\n"
        "                     in every status\n"
        "  -h, --help         this text\n"
        "  -v, --version      the version\n"
        "\n"
        "Environment:\n"
        "  VELMORA_DEMO_EMAIL       the demo account's e-mail (default %5)\n"
        "  VELMORA_DEMO_PASSWORD    the demo account's password (default %6)\n"
        "  VELMORA_WALLET_<ID>      the wallet address for a currency, e.g. VELMORA_WALLET_USDTTRC20;\n"
        "                           without one the client shows \"Address not configured\"\n"
        "  VELMORA_WALLET_LABEL_<ID> the caption shown above that address (default: the currency's own)\n"
        "  VELMORA_REALTIME_API_KEY your own key of the realtime video service, handed out as the stream\n"
        "                           token to EVERY signed-in client: for your own machine only\n"
        "\n"
        "There is no mail server: password reset codes and notices go to the console, to outbox.log in\n"
        "the data folder, and to `velmora-service admin outbox --db PATH`.\n")
        .arg(d.port)
        .arg(defaultDatabasePath())
        .arg(d.accessTokenTtlSecs)
        .arg(d.refreshTokenTtlSecs)
        .arg(d.demoEmail, d.demoPassword);
}

// *config is untouched after a syntax error, help, version or a stray argument, but may be partly
// filled when a later step fails; use it only after Serve.
CommandLine::Outcome CommandLine::parse(const QStringList &arguments, ServiceConfig *config, QString *output)
{
    QCommandLineParser parser;
    // Lets a single dash introduce a long name, so -port 8080 reads like --port 8080; -h and -v
    // still match as registered names.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption port(QStringLiteral("port"), QString(), QStringLiteral("N"));
    const QCommandLineOption db(QStringLiteral("db"), QString(), QStringLiteral("PATH"));
    const QCommandLineOption dataDir(QStringLiteral("data-dir"), QString(), QStringLiteral("DIR"));
    const QCommandLineOption configFile(QStringLiteral("config"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption accessTtl(QStringLiteral("access-ttl"), QString(), QStringLiteral("S"));
    const QCommandLineOption refreshTtl(QStringLiteral("refresh-ttl"), QString(), QStringLiteral("S"));
    const QCommandLineOption seedDemo(QStringLiteral("seed-demo"), QString());
    const QCommandLineOption help({ QStringLiteral("h"), QStringLiteral("help") }, QString());
    const QCommandLineOption version({ QStringLiteral("v"), QStringLiteral("version") }, QString());
    parser.addOptions({ port, db, dataDir, configFile, accessTtl, refreshTtl, seedDemo, help, version });
    // The first entry is skipped as the program's name. Unknown options and missing values fail
    // here, ahead of the help check, so --help beside a misspelt flag still ends in Error.
    if (!parser.parse(arguments)) {
        *output = parser.errorText() + QStringLiteral("\n\n") + helpText();
        return Outcome::Error;
    }
    if (parser.isSet(help)) {
        *output = helpText();
        return Outcome::Exit;
    }
    if (parser.isSet(version)) {
        *output = QStringLiteral("velmora-service %1\n").arg(QStringLiteral(VELMORA_SERVICE_VERSION));
        return Outcome::Exit;
    }
    if (!parser.positionalArguments().isEmpty()) {
        *output = QStringLiteral("unexpected argument: %1\n\n%2").arg(parser.positionalArguments().first(), helpText());
        return Outcome::Error;
    }

    *config = ServiceConfig::defaults();
    QString error;
    if (parser.isSet(configFile) && !config->applyFile(parser.value(configFile), &error)) {
        *output = error + u'\n';
        return Outcome::Error;
    }
    config->applyEnvironment();

    // Returns true without touching *out when the flag is absent, so the value from the earlier
    // layers survives. Unreadable text and values outside min to max both fail: --port 65535
    // passes, 65536 does not.
    auto number = [&](const QCommandLineOption &option, qint64 min, qint64 max, qint64 *out) {
        if (!parser.isSet(option))
            return true;
        bool ok = false;
        const qint64 value = parser.value(option).toLongLong(&ok);
        if (!ok || value < min || value > max) {
            *output = QStringLiteral("--%1 must be a whole number from %2 to %3\n")
                          .arg(option.names().first())
                          .arg(min)
                          .arg(max);
            return false;
        }
        *out = value;
        return true;
    };
    // The lambda writes a qint64, so the port goes through a wider copy; the range check makes the
    // cast back to quint16 lossless. The || chain stops at the first bad flag, whose message stays
    // in *output.
    qint64 portValue = config->port;
    if (!number(port, 0, 65535, &portValue) || !number(accessTtl, 1, 7LL * 24 * 3600, &config->accessTokenTtlSecs)
        || !number(refreshTtl, 60, 365LL * 24 * 3600, &config->refreshTokenTtlSecs))
        return Outcome::Error;
    config->port = quint16(portValue);
    // These three come from the flags alone and replace whatever the earlier layers held; without
    // --data-dir the folder is left empty.
    config->dbPath = parser.isSet(db) ? parser.value(db) : defaultDatabasePath();
    config->dataDir = parser.value(dataDir);
    config->seedDemo = parser.isSet(seedDemo);
    return Outcome::Serve;
}

} // namespace velmora::service
