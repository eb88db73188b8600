/*
 * Builds the service's settings in layers on one ServiceConfig object. defaults() supplies the
 * lists and the release, applyFile() parses a JSON file and passes its object to applyJson(), and
 * applyEnvironment() writes some fields over from the process environment. Each layer changes only
 * what it names, so the order of the calls decides which value wins. Fields are stored while the
 * input is still being checked, so after a false return the object can hold a mix of old and new
 * values. The lookups by id return pointers into the object's own lists.
 */
#include "service_config.h"

#include "release_rules.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcessEnvironment>
#include <QRegularExpression>

namespace velmora::service {

// The network and both wallet fields are left out, so a field added to the struct reaches clients
// only when it is also added here.
QJsonObject CurrencyConfig::toPublicJson() const
{
    return QJsonObject{ { QStringLiteral("id"), id }, { QStringLiteral("label"), label } };
}

// Credits here are whole credits, not the thousandths used by the fields ending in Milli, and the
// price goes out as the text it was configured with.
QJsonObject PackConfig::toJson() const
{
    return QJsonObject{
        { QStringLiteral("id"), id },
        { QStringLiteral("label"), label },
        { QStringLiteral("credits"), credits },
        { QStringLiteral("price_usd"), priceUsd },
        { QStringLiteral("popular"), popular },
        { QStringLiteral("description"), description },
        { QStringLiteral("streaming_minutes"), streamingMinutes },
    };
}

// The struct's own initialisers already cover the numbers; this adds the model, the two lists and
// the release, which a plain ServiceConfig leaves empty. Pack sizes follow from the streaming
// price: 35 minutes x 60 seconds x 2 credits = 4200 credits.
ServiceConfig ServiceConfig::defaults()
{
    ServiceConfig c;
    // The macro must expand to a string literal, because QStringLiteral builds its text at compile
    // time.
    c.defaultModel = QStringLiteral(VELMORA_SERVICE_DEFAULT_MODEL);
    // The rows fill CurrencyConfig by position: id, label, network, wallet label, wallet address.
    // All five are QString, so reordering the struct would still compile and put texts in the
    // wrong fields. The closing {} leaves the address empty.
    c.currencies = {
        { QStringLiteral("usdttrc20"), QStringLiteral("USDT (TRC20)"), QStringLiteral("TRC20"),
            QStringLiteral("USDT TRC20 address"), {} },
        { QStringLiteral("usdterc20"), QStringLiteral("USDT (ERC20)"), QStringLiteral("ERC20"),
            QStringLiteral("USDT ERC20 address"), {} },
        { QStringLiteral("btc"), QStringLiteral("Bitcoin"), QStringLiteral("Bitcoin"), QStringLiteral("BTC address"),
            {} },
        { QStringLiteral("eth"), QStringLiteral("Ethereum"), QStringLiteral("ERC20"), QStringLiteral("ETH address"),
            {} },
    };
    // 2 credits buy one second of streaming.
    c.packs = {
        { QStringLiteral("starter"), QStringLiteral("Starter"), 1200, QStringLiteral("9.99"), false,
            QStringLiteral("Ten minutes to try live face swap."), 10 },
        { QStringLiteral("creator"), QStringLiteral("Creator"), 4200, QStringLiteral("29.99"), true,
            QStringLiteral("Thirty-five minutes for regular streams."), 35 },
        { QStringLiteral("pro"), QStringLiteral("Pro"), 9000, QStringLiteral("59.99"), false,
            QStringLiteral("Seventy-five minutes for long sessions."), 75 },
        { QStringLiteral("studio"), QStringLiteral("Studio"), 24000, QStringLiteral("149.99"), false,
            QStringLiteral("Two hundred minutes for studios and teams."), 200 },
    };
    c.release = { QStringLiteral("1.0.5"), QStringLiteral("https://velmora.app/download"), QString(), false };
    return c;
}

namespace {

// A missing key is a success that leaves *out alone, so the caller loads *out with the value to
// keep. JSON null is not a missing key and is refused. Both bounds are inclusive, and a refused
// value is never stored.
bool readInt(const QJsonObject &o, const char *key, qint64 *out, qint64 min, qint64 max, QString *error)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined())
        return true;
    const double d = v.toDouble(-1e300);
    // The type test comes first so that a text or null ends the check before the casts. A fraction
    // fails the round trip: 2.5 becomes 2, which differs from 2.5, while 30.0 passes as 30.
    if (!v.isDouble() || d != double(qint64(d)) || qint64(d) < min || qint64(d) > max) {
        *error
            = QStringLiteral("\"%1\" must be a whole number from %2 to %3").arg(QLatin1String(key)).arg(min).arg(max);
        return false;
    }
    *out = qint64(d);
    return true;
}

// Follows readInt's rule for a missing key. An empty text is a value like any other and overwrites
// *out, so it can be used to clear a setting.
bool readText(const QJsonObject &o, const char *key, QString *out, QString *error)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined())
        return true;
    if (!v.isString()) {
        *error = QStringLiteral("\"%1\" must be a text").arg(QLatin1String(key));
        return false;
    }
    *out = v.toString();
    return true;
}

// The where text is glued on right after the quoted key, so it is either empty or starts with a
// space: unknown setting "prise" in a pack. The first unknown key ends the check, and an empty
// object passes.
bool checkKeys(const QJsonObject &o, const QStringList &allowed, const QString &where, QString *error)
{
    for (auto it = o.begin(); it != o.end(); ++it) {
        if (!allowed.contains(it.key())) {
            *error = QStringLiteral("unknown setting \"%1\"%2").arg(it.key(), where);
            return false;
        }
    }
    return true;
}

// Shared by currency and pack ids. An entry without an id keeps an empty text and fails here,
// since at least one character is needed. The narrow alphabet also lets applyEnvironment() turn a
// currency id into part of a variable name.
const QRegularExpression &idPattern()
{
    static const QRegularExpression re(QStringLiteral("^[a-z0-9_-]{1,32}$"));
    return re;
}

} // namespace

bool ServiceConfig::applyFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read the configuration file %1").arg(path);
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    // A parse error gives a null document, so this one test catches broken JSON, an empty file and
    // a valid top-level array.
    if (!doc.isObject()) {
        *error
            = QStringLiteral("the configuration file %1 is not a JSON object (%2)").arg(path, parseError.errorString());
        return false;
    }
    return applyJson(doc.object(), error);
}

// Checks the top-level keys, then reads the single values, then the lists and the release. The
// single values are stored before the lists are looked at, so a bad pack is refused after a new
// token lifetime has already been taken over.
bool ServiceConfig::applyJson(const QJsonObject &o, QString *error)
{
    static const QStringList topKeys = {
        QStringLiteral("access_token_ttl"),
        QStringLiteral("refresh_token_ttl"),
        QStringLiteral("signup_credits"),
        QStringLiteral("payment_expiry"),
        QStringLiteral("default_model"),
        QStringLiteral("demo_email"),
        QStringLiteral("demo_password"),
        QStringLiteral("demo_credits"),
        QStringLiteral("currencies"),
        QStringLiteral("packs"),
        QStringLiteral("release"),
        QStringLiteral("max_connections"),
        QStringLiteral("idle_timeout"),
        QStringLiteral("head_timeout"),
        QStringLiteral("realtime_api_key"),
    };
    // Runs before anything is stored, so a misspelt top-level key leaves the whole configuration
    // as it was.
    if (!checkKeys(o, topKeys, QString(), error))
        return false;
    // The file speaks in whole credits and seconds, the fields in thousandths. The locals start
    // from the current values so that an absent key writes the same value back; this needs the
    // fields to hold whole thousands, as the defaults do (30000 ms becomes 30 and then 30000
    // again).
    qint64 signup = signupCreditsMilli / 1000, demo = demoCreditsMilli / 1000;
    qint64 connections = maxConnections, idle = idleTimeoutMs / 1000, head = headTimeoutMs / 1000;
    if (!readInt(o, "max_connections", &connections, 0, 100000, error)
        || !readInt(o, "idle_timeout", &idle, 1, 3600, error) || !readInt(o, "head_timeout", &head, 1, 3600, error))
        return false;
    // The upper bound of 100000 fits an int, so the narrowing loses nothing.
    maxConnections = int(connections);
    idleTimeoutMs = idle * 1000;
    headTimeoutMs = head * 1000;
    // Settings whose unit is the same in the file are read straight into their fields; only the
    // two credit amounts go through locals. The chain stops at the first bad value, and its
    // message is the one reported.
    if (!readInt(o, "access_token_ttl", &accessTokenTtlSecs, 10, 7LL * 24 * 3600, error)
        || !readInt(o, "refresh_token_ttl", &refreshTokenTtlSecs, 60, 365LL * 24 * 3600, error)
        || !readInt(o, "signup_credits", &signup, 0, 1000000000, error)
        || !readInt(o, "demo_credits", &demo, 0, 1000000000, error)
        || !readInt(o, "payment_expiry", &paymentExpirySecs, 60, 365LL * 24 * 3600, error)
        || !readText(o, "default_model", &defaultModel, error) || !readText(o, "demo_email", &demoEmail, error)
        || !readText(o, "demo_password", &demoPassword, error)
        || !readText(o, "realtime_api_key", &realtimeApiKey, error))
        return false;
    // The largest accepted amount, 1000000000 credits, becomes 10^12 thousandths, well inside a
    // qint64.
    signupCreditsMilli = signup * 1000;
    demoCreditsMilli = demo * 1000;

    // The list replaces the current one as a whole and is not merged by id: a file that names only
    // btc leaves one currency, and an empty list leaves none.
    if (o.contains(QStringLiteral("currencies"))) {
        const QJsonValue list = o.value(QStringLiteral("currencies"));
        if (!list.isArray()) {
            *error = QStringLiteral("\"currencies\" must be a list");
            return false;
        }
        // Collected aside and assigned after the last entry has passed, so a bad entry keeps the
        // old list intact.
        QList<CurrencyConfig> parsed;
        for (const QJsonValue &item : list.toArray()) {
            const QJsonObject c = item.toObject();
            CurrencyConfig currency;
            if (!item.isObject()
                || !checkKeys(c,
                    { QStringLiteral("id"), QStringLiteral("label"), QStringLiteral("network"),
                        QStringLiteral("wallet_label"), QStringLiteral("wallet_address") },
                    QStringLiteral(" in a currency"), error)
                || !readText(c, "id", &currency.id, error) || !readText(c, "label", &currency.label, error)
                || !readText(c, "network", &currency.network, error)
                || !readText(c, "wallet_label", &currency.walletLabel, error)
                || !readText(c, "wallet_address", &currency.walletAddress, error)) {
                // An entry that is not an object ends the condition before a helper has written a
                // message, which is how this case is told apart. It relies on *error being empty
                // when applyJson() is called.
                if (error->isEmpty())
                    *error = QStringLiteral("each currency must be an object");
                return false;
            }
            if (!idPattern().match(currency.id).hasMatch()) {
                *error = QStringLiteral("a currency id must be 1 to 32 of a-z, 0-9, _ and -");
                return false;
            }
            parsed.append(currency);
        }
        currencies = parsed;
    }

    if (o.contains(QStringLiteral("packs"))) {
        const QJsonValue list = o.value(QStringLiteral("packs"));
        if (!list.isArray()) {
            *error = QStringLiteral("\"packs\" must be a list");
            return false;
        }
        QList<PackConfig> parsed;
        for (const QJsonValue &item : list.toArray()) {
            const QJsonObject p = item.toObject();
            PackConfig pack;
            // Zero marks a missing credits key: readInt checks its minimum of 1 only when the key
            // is present, so the credits <= 0 test below catches the absence. Missing minutes
            // simply stay 0.
            qint64 credits = 0, minutes = 0;
            if (!item.isObject()
                || !checkKeys(p,
                    { QStringLiteral("id"), QStringLiteral("label"), QStringLiteral("credits"),
                        QStringLiteral("price_usd"), QStringLiteral("popular"), QStringLiteral("description"),
                        QStringLiteral("streaming_minutes") },
                    QStringLiteral(" in a pack"), error)
                || !readText(p, "id", &pack.id, error) || !readText(p, "label", &pack.label, error)
                || !readInt(p, "credits", &credits, 1, 1000000000, error)
                || !readText(p, "price_usd", &pack.priceUsd, error)
                || !readText(p, "description", &pack.description, error)
                || !readInt(p, "streaming_minutes", &minutes, 0, 1000000, error)) {
                if (error->isEmpty())
                    *error = QStringLiteral("each pack must be an object");
                return false;
            }
            const QJsonValue popular = p.value(QStringLiteral("popular"));
            if (!popular.isUndefined() && !popular.isBool()) {
                *error = QStringLiteral("\"popular\" must be true or false");
                return false;
            }
            bool priceOk = false;
            // Only the success flag matters; the text itself is kept. "9.99" passes, while "9,99"
            // and the empty text of a missing price do not.
            pack.priceUsd.toDouble(&priceOk);
            if (!idPattern().match(pack.id).hasMatch() || !priceOk || credits <= 0) {
                *error = QStringLiteral("a pack needs an id (a-z, 0-9, _ and -), credits and a decimal price_usd text");
                return false;
            }
            pack.credits = credits;
            pack.streamingMinutes = int(minutes);
            pack.popular = popular.toBool(false);
            parsed.append(pack);
        }
        packs = parsed;
    }

    if (o.contains(QStringLiteral("release"))) {
        // Unlike the lists, the release is merged field by field: a file that gives only a version
        // keeps the current address, notes and mandatory flag.
        const QJsonObject r = o.value(QStringLiteral("release")).toObject();
        if (!checkKeys(r,
                { QStringLiteral("version"), QStringLiteral("download_url"), QStringLiteral("release_notes"),
                    QStringLiteral("mandatory") },
                QStringLiteral(" in the release"), error)
            || !readText(r, "version", &release.version, error)
            || !readText(r, "download_url", &release.downloadUrl, error)
            || !readText(r, "release_notes", &release.releaseNotes, error))
            return false;
        release.mandatory = r.value(QStringLiteral("mandatory")).toBool(release.mandatory);
        // Tests the address after the merge, so one carried over from an earlier layer is checked
        // as well.
        if (!ReleaseRules::isDownloadUrl(release.downloadUrl)) {
            *error = QStringLiteral("the release's \"download_url\" must be an https address with a host");
            return false;
        }
    }
    return true;
}

// Must run after the file is applied, because the wallet variables are looked up for the
// currencies in the list at that moment. A variable that is set but empty still counts and clears
// the field.
void ServiceConfig::applyEnvironment()
{
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (env.contains(QStringLiteral("VELMORA_DEMO_EMAIL")))
        demoEmail = env.value(QStringLiteral("VELMORA_DEMO_EMAIL"));
    if (env.contains(QStringLiteral("VELMORA_DEMO_PASSWORD")))
        demoPassword = env.value(QStringLiteral("VELMORA_DEMO_PASSWORD"));
    // Trimmed, unlike the password, where outer spaces may be meant. A value of nothing but spaces
    // ends up empty, which turns the key off.
    if (env.contains(QStringLiteral("VELMORA_REALTIME_API_KEY")))
        realtimeApiKey = env.value(QStringLiteral("VELMORA_REALTIME_API_KEY")).trimmed();
    for (CurrencyConfig &currency : currencies) {
        // "btc" reads VELMORA_WALLET_BTC and "my-coin" reads VELMORA_WALLET_MY_COIN. Ids that
        // differ only in - and _ therefore share one variable.
        const QString id = currency.id.toUpper().replace(u'-', u'_');
        const QString name = QStringLiteral("VELMORA_WALLET_") + id;
        if (env.contains(name))
            currency.walletAddress = env.value(name).trimmed();
        const QString label = QStringLiteral("VELMORA_WALLET_LABEL_") + id;
        if (env.contains(label))
            currency.walletLabel = env.value(label).trimmed();
    }
}

QString ServiceConfig::dataFolder() const
{
    if (!dataDir.isEmpty())
        return dataDir;
    if (dbPath.isEmpty() || dbPath == QLatin1String(":memory:"))
        return {};
    // A relative path is resolved against the working directory at the time of the call:
    // "data/service.db" started from /srv gives /srv/data.
    return QFileInfo(dbPath).absolutePath();
}

// Returns null for an unknown id; the match is case-sensitive. The first match wins if an id is
// repeated. The pointer goes into the list, so it must not be kept across a change of currencies.
const CurrencyConfig *ServiceConfig::currency(const QString &id) const
{
    for (const CurrencyConfig &c : currencies) {
        if (c.id == id)
            return &c;
    }
    return nullptr;
}

// The same rules as currency(): null when nothing matches, and a pointer that lasts only as long
// as the packs list is unchanged.
const PackConfig *ServiceConfig::pack(const QString &id) const
{
    for (const PackConfig &p : packs) {
        if (p.id == id)
            return &p;
    }
    return nullptr;
}

} // namespace velmora::service
