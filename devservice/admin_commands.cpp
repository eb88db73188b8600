/*
 * Runs the command-line administration of a service by working on its database file. The run
 * method parses the arguments, insists on an existing file, initialises the crypto library, opens
 * the database and then enters the one block that matches the action. The objects an action needs
 * are built together on that database, and payment changes go through a shared helper that turns
 * the billing outcome into text. Exit codes are consistent: 0 for success, 1 when the operation
 * could not be carried out, 2 for wrong usage. Results go to out and problems to err.
 */
#include "admin_commands.h"

#include "accounts.h"
#include "billing.h"
#include "clock.h"
#include "credits.h"
#include "crypto.h"
#include "database.h"
#include "outbox.h"
#include "runtime_settings.h"
#include "service_config.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QUrl>

namespace velmora::service {

namespace {

// The same objects serve to register the options and to look up their values, so a name is spelled
// only once. Descriptions stay empty because helpText is written by hand; a new option must be
// added there and to the addOptions list too.
struct Options {
    QCommandLineOption db{ QStringLiteral("db"), QString(), QStringLiteral("PATH") };
    QCommandLineOption payment{ QStringLiteral("payment"), QString(), QStringLiteral("ID") };
    QCommandLineOption email{ QStringLiteral("email"), QString(), QStringLiteral("EMAIL") };
    QCommandLineOption credits{ QStringLiteral("credits"), QString(), QStringLiteral("N") };
    QCommandLineOption message{ QStringLiteral("message"), QString(), QStringLiteral("TEXT") };
    QCommandLineOption title{ QStringLiteral("title"), QString(), QStringLiteral("TEXT") };
    QCommandLineOption retryAfter{ QStringLiteral("retry-after"), QString(), QStringLiteral("S") };
    QCommandLineOption start{ QStringLiteral("start"), QString(), QStringLiteral("ISO") };
    QCommandLineOption end{ QStringLiteral("end"), QString(), QStringLiteral("ISO") };
    QCommandLineOption platform{ QStringLiteral("platform"), QString(), QStringLiteral("NAME") };
    QCommandLineOption version{ QStringLiteral("version"), QString(), QStringLiteral("X.Y.Z") };
    QCommandLineOption url{ QStringLiteral("url"), QString(), QStringLiteral("URL") };
    QCommandLineOption notes{ QStringLiteral("notes"), QString(), QStringLiteral("TEXT") };
    // Without a value name the parser treats this as a plain switch that takes no value.
    QCommandLineOption mandatory{ QStringLiteral("mandatory"), QString() };
    QCommandLineOption status{ QStringLiteral("status"), QString(), QStringLiteral("STATUS") };
    QCommandLineOption limit{ QStringLiteral("limit"), QString(), QStringLiteral("N") };
    QCommandLineOption to{ QStringLiteral("to"), QString(), QStringLiteral("EMAIL") };
    QCommandLineOption help{ { QStringLiteral("h"), QStringLiteral("help") }, QString() };
};

// Everything an action works with, on the one database file.
struct Workbench {
    // Members are initialised in the order of their declaration, not of this list. The clock,
    // database and config must stay declared ahead of the objects that receive them.
    explicit Workbench(const QString &path)
        : db(path)
        , config(ServiceConfig::defaults())
        , accounts(db, clock)
        , billing(db, clock, config)
        , settings(db, clock, config.release)
        , outbox(db, clock, QString())
    { }
    Clock clock;
    Database db;
    ServiceConfig config;
    Accounts accounts;
    Billing billing;
    RuntimeSettings settings;
    Outbox outbox;
};

// Empty input is valid and stays empty, meaning the option was not given. Other text is parsed and
// written out again in the clock's own format; a negative parse result sets ok to false.
QString isoOrEmpty(const QString &text, bool *ok)
{
    *ok = true;
    if (text.isEmpty())
        return {};
    const qint64 ms = Clock::parseIso(text);
    *ok = ms >= 0;
    return *ok ? Clock::iso(ms) : QString();
}

// Expects action to be confirm, fail or expire, which the caller has checked; anything else would
// be handled as expire. Returns the exit code of the process.
int paymentAction(Workbench &w, const QString &action, const QString &id, QTextStream &out, QTextStream &err)
{
    // Filled in by confirm only, and printed only when that confirmation was carried out.
    qint64 balance = 0;
    Billing::Outcome outcome;
    // A waiting payment past its time counts as expired here too.
    w.billing.expireOverdue();
    if (action == QLatin1String("confirm"))
        outcome = w.billing.confirm(id, &balance);
    else if (action == QLatin1String("fail"))
        outcome = w.billing.fail(id);
    else
        outcome = w.billing.expire(id);
    const QString done = action == QLatin1String("confirm") ? QStringLiteral("confirmed")
        : action == QLatin1String("fail")                   ? QStringLiteral("failed")
                                                            : QStringLiteral("expired");
    switch (outcome) {
    case Billing::Outcome::Done:
        if (action == QLatin1String("confirm")) {
            // The payment is read again for its credit count, since confirm hands back just the
            // balance.
            const auto p = w.billing.find(id);
            out << "Payment " << id << " confirmed: +" << (p ? p->credits : 0) << " credits, balance now "
                << Credits::toDouble(balance) << ".\n";
        } else {
            out << "Payment " << id << " " << done << ".\n";
        }
        return 0;
    // Repeating an action that already took effect counts as success, so a script can run it twice
    // without getting an error code.
    case Billing::Outcome::Unchanged:
        out << "Payment " << id << " was already " << done << "; nothing changed.\n";
        return 0;
    case Billing::Outcome::NotFound:
        err << "No payment " << id << ".\n";
        return 1;
    case Billing::Outcome::NotAllowed:
        err << "Payment " << id << " is confirmed and credited; it cannot be " << done << ".\n";
        return 1;
    case Billing::Outcome::Ended: {
        const auto p = w.billing.find(id);
        err << "Payment " << id << " has " << (p ? p->status : QStringLiteral("ended"))
            << "; it cannot be confirmed.\n";
        return 1;
    }
    // Leaves the switch for the database message below, where an outcome without its own case
    // would end up as well.
    case Billing::Outcome::Failed:
        break;
    }
    err << "The database could not be updated.\n";
    return 1;
}

} // namespace

QString AdminCommands::helpText()
{
    return QStringLiteral(
        "Usage: velmora-service admin <action> --db PATH [options]\n"
        "\n"
        "Works directly on the database file of a service (a running service sees the change at once).\n"
        "\n"
        "Actions:\n"
        "  payments [--status S] [--limit N]        list the latest payments of every user\n"
        "  confirm --payment ID                     confirm a pending payment and add its credits (once only;\n"
        "                                           a failed or expired payment is refused)\n"
        "  fail --payment ID                        mark a payment failed\n"
        "  expire --payment ID                      mark a payment expired\n"
        "  add-credits --email EMAIL --credits N    add credits to an account (negative removes, not below 0)\n"
        "  maintenance on [--message TEXT] [--title TEXT] [--retry-after S] [--start ISO] [--end ISO]\n"
        "  maintenance off                          every call answers 503 while maintenance is on\n"
        "  set-version --platform NAME --version X.Y.Z --url URL [--notes TEXT] [--mandatory]\n"
        "                                           the release offered to that platform's clients\n"
        "  outbox [--limit N] [--to EMAIL]          the latest messages (password reset codes, notices)\n");
}

int AdminCommands::run(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    Options o;
    QCommandLineParser parser;
    parser.addOptions({ o.db, o.payment, o.email, o.credits, o.message, o.title, o.retryAfter, o.start, o.end,
        o.platform, o.version, o.url, o.notes, o.mandatory, o.status, o.limit, o.to, o.help });
    // The parser skips the first element as the program name, so one is put in front of the
    // arguments. Unlike process(), parse() does not end the program on an error, which leaves the
    // message and the exit code to this method.
    if (!parser.parse(QStringList{ QStringLiteral("velmora-service admin") } + arguments)) {
        err << parser.errorText() << "\n\n" << helpText();
        return 2;
    }
    const QStringList positional = parser.positionalArguments();
    // Help that was asked for goes to out with code 0. A call without any action prints the same
    // text to err with code 2.
    if (parser.isSet(o.help) || positional.isEmpty()) {
        (positional.isEmpty() && !parser.isSet(o.help) ? err : out) << helpText();
        return parser.isSet(o.help) ? 0 : 2;
    }
    const QString action = positional.first();

    // Admin actions only ever touch an existing database file on this machine.
    const QString path = parser.value(o.db);
    // Checked before the database is opened, because SQLite by default creates a file that does
    // not exist, and a mistyped path would then act on an empty database. A directory is refused
    // too.
    if (path.isEmpty() || path == QLatin1String(":memory:") || !QFileInfo(path).isFile()) {
        err << "admin needs --db with the path of an existing service database file"
            << (path.isEmpty() ? QString() : QStringLiteral(" (no such file: %1)").arg(path)) << ".\n";
        return 2;
    }
    if (!Crypto::init()) {
        err << "libsodium could not be initialised.\n";
        return 1;
    }
    Workbench w(path);
    QString error;
    if (!w.db.open(&error)) {
        err << error << "\n";
        return 1;
    }
    // A missing, non-numeric, zero or negative limit gives the fallback, and large ones are cut:
    // 5000 becomes 1000.
    auto limitValue = [&](int fallback) {
        bool ok = false;
        const int n = parser.value(o.limit).toInt(&ok);
        return ok && n > 0 ? std::min(n, 1000) : fallback;
    };

    if (action == QLatin1String("confirm") || action == QLatin1String("fail") || action == QLatin1String("expire")) {
        if (!parser.isSet(o.payment)) {
            err << action << " needs --payment ID.\n";
            return 2;
        }
        return paymentAction(w, action, parser.value(o.payment).trimmed(), out, err);
    }

    if (action == QLatin1String("payments")) {
        // Runs before the listing so that the printed statuses, and the --status filter, take
        // overdue payments into account.
        w.billing.expireOverdue();
        const auto payments = w.billing.recent(limitValue(20), parser.value(o.status));
        for (const Payment &p : payments) {
            const auto user = w.accounts.byId(p.userId);
            // The status is padded to ten characters to keep the columns aligned. A payment whose
            // account is not found is still listed, with a question mark for the address.
            out << p.publicId << "  " << p.status.leftJustified(10) << "  " << Clock::iso(p.createdAt) << "  $"
                << p.amountUsd << "  " << p.credits << " credits  " << p.currency << "  "
                << (user ? user->email : QStringLiteral("?")) << "\n";
        }
        if (payments.isEmpty())
            out << "No payments.\n";
        return 0;
    }

    if (action == QLatin1String("add-credits")) {
        bool ok = false;
        qint64 milli = 0;
        const double amount = parser.value(o.credits).toDouble(&ok);
        const auto user = w.accounts.byEmail(parser.value(o.email));
        // The amount is judged before the account, so a bad number gives code 2 even if the
        // address is unknown too. Testing milli rather than amount also refuses a value that
        // becomes zero in the conversion.
        if (!ok || !Credits::fromDouble(amount, &milli) || milli == 0) {
            err << "add-credits needs --credits with a number other than 0.\n";
            return 2;
        }
        if (!user) {
            err << "No account with the e-mail " << parser.value(o.email) << ".\n";
            return 1;
        }
        const qint64 balance = w.accounts.addCredits(user->id, milli);
        // A balance of 0 is a valid result, for example after removing more than the account held;
        // only a negative one means failure.
        if (balance < 0) {
            err << "The database could not be updated.\n";
            return 1;
        }
        out << "Balance of " << user->email << " is now " << Credits::toDouble(balance) << " credits.\n";
        return 0;
    }

    if (action == QLatin1String("maintenance")) {
        // value(1) gives an empty string when the word is missing, which ends in the error branch
        // below instead of reading past the list.
        const QString mode = positional.value(1);
        MaintenanceState state = w.settings.maintenance();
        if (mode == QLatin1String("off")) {
            // Only the flag changes here; the texts and times loaded above are written back as
            // they were.
            state.enabled = false;
        } else if (mode == QLatin1String("on")) {
            bool startOk = true, endOk = true, retryOk = true;
            // Starts from the defaults, so nothing from an earlier maintenance period carries over
            // when an option is left out this time.
            state = MaintenanceState();
            state.enabled = true;
            state.message = parser.value(o.message);
            state.title = parser.value(o.title);
            state.scheduledStart = isoOrEmpty(parser.value(o.start), &startOk);
            state.scheduledEnd = isoOrEmpty(parser.value(o.end), &endOk);
            // Without the option the default delay of MaintenanceState stays in place. Text that
            // is not a number would convert to 0, which is in range, so retryOk is needed to tell
            // the two apart.
            if (parser.isSet(o.retryAfter))
                state.retryAfterSecs = parser.value(o.retryAfter).toLongLong(&retryOk);
            // The delay may be at most 7 * 86400 = 604800 seconds, one week. All values are
            // checked before anything is saved, so a refused command leaves the stored state as it
            // was.
            if (!startOk || !endOk || !retryOk || state.retryAfterSecs < 0 || state.retryAfterSecs > 7 * 86400) {
                err << "maintenance on: --start and --end take ISO-8601 date-times, --retry-after whole seconds.\n";
                return 2;
            }
        } else {
            err << "maintenance takes \"on\" or \"off\".\n";
            return 2;
        }
        if (!w.settings.setMaintenance(state)) {
            err << "The database could not be updated.\n";
            return 1;
        }
        out << "Maintenance is " << (state.enabled ? "on" : "off") << ".\n";
        return 0;
    }

    if (action == QLatin1String("set-version")) {
        static const QRegularExpression platformPattern(QStringLiteral("^[a-z0-9_-]{1,32}$"));
        static const QRegularExpression versionPattern(QStringLiteral("^\\d{1,6}(\\.\\d{1,6}){0,3}$"));
        const QString platform = parser.value(o.platform);
        // Strict mode matters because the release keeps the text as typed. The default tolerant
        // mode would repair some mistakes while parsing, and the check would then apply to a
        // different address than the one stored.
        const QUrl url(parser.value(o.url), QUrl::StrictMode);
        // The values are matched by position: version, address, notes, mandatory flag.
        ReleaseConfig release{ parser.value(o.version), parser.value(o.url), parser.value(o.notes),
            parser.isSet(o.mandatory) };
        // The client opens this address in the browser: web addresses only.
        if (!platformPattern.match(platform).hasMatch() || !versionPattern.match(release.version).hasMatch()
            || !url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))
            || url.host().isEmpty()) {
            err << "set-version needs --platform (a-z, 0-9, _ and -), --version (like 1.2.3) and an http(s) --url.\n";
            return 2;
        }
        if (!w.settings.setRelease(platform, release)) {
            err << "The database could not be updated.\n";
            return 1;
        }
        out << "Release " << release.version << " is offered to " << platform << ".\n";
        return 0;
    }

    if (action == QLatin1String("outbox")) {
        // The address is trimmed and lower-cased like those of accounts, so its capitalisation on
        // the command line does not matter.
        const auto messages = w.outbox.latest(limitValue(10), Accounts::normalizeEmail(parser.value(o.to)));
        for (const OutboxMessage &m : messages) {
            out << "Date: " << Clock::iso(m.createdAt) << "\nTo: " << m.recipient << "\nSubject: " << m.subject
                << "\n\n"
                << m.body << "\n\n";
        }
        if (messages.isEmpty())
            out << "The outbox is empty.\n";
        return 0;
    }

    // Reached only after the database was opened, so a misspelled action without a usable --db is
    // answered with the message about the file first.
    err << "Unknown action \"" << action << "\".\n\n" << helpText();
    return 2;
}

} // namespace velmora::service
