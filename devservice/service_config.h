#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

namespace velmora::service {

// A currency that payments can be made in, with the wallet that receives it.
struct CurrencyConfig {
    QString id; // "usdttrc20"
    QString label; // "USDT (TRC20)"
    QString network; // shown to the buyer as the network to send on
    QString walletLabel; // caption above the address
    QString walletAddress; // empty: "not configured" (the client says so)

    QJsonObject toPublicJson() const; // {id, label}
};

// A credit pack for sale.
struct PackConfig {
    QString id;
    QString label;
    qint64 credits = 0;
    QString priceUsd; // kept as text so "10.00" keeps its cents
    bool popular = false;
    QString description;
    int streamingMinutes = 0;

    QJsonObject toJson() const;
};

// The desktop release offered when no release was set for a platform.
struct ReleaseConfig {
    QString version;
    QString downloadUrl;
    QString releaseNotes;
    bool mandatory = false;
};

// Every setting of the service. Defaults are below; a JSON file (--config)
// and environment variables override them, command-line flags override those.
struct ServiceConfig {
    quint16 port = 8787;
    QString dbPath; // ":memory:" for a private in-memory database
    QString dataDir; // proofs and the outbox file; default: the database's folder
    bool seedDemo = false;

    qint64 accessTokenTtlSecs = 15 * 60;
    qint64 refreshTokenTtlSecs = 30LL * 24 * 3600;
    qint64 signupCreditsMilli = 0;

    // Sign-in and password-change guard: failures per key within the window.
    int loginMaxFailures = 5;
    int loginMaxFailuresPerAddress = 50;
    qint64 loginWindowSecs = 15 * 60;

    // Password reset codes.
    qint64 resetCodeTtlSecs = 10 * 60;
    int resetCodeMaxAttempts = 5;
    int resetRequestsPerHour = 5;

    // Streaming.
    QString defaultModel;
    int creditsPerSecond = 2;
    int minStreamCredits = 20;
    qint64 heartbeatIntervalSecs = 10; // how often the client beats
    qint64 heartbeatMaxGapSecs = 15; // the longest gap billed for one beat
    // A developer's own key of the outside realtime service, handed out as the
    // stream token to every signed-in client (a real live swap on one's own
    // machine). Empty: the service's own opaque token.
    QString realtimeApiKey;

    // Billing.
    qint64 paymentExpirySecs = 24 * 3600;
    int maxProofsPerPayment = 5;
    int maxApiKeysPerUser = 25;

    // Connections: at most this many open at once (0: what the descriptor
    // limit allows, at most 256); closed when the client sends (or takes)
    // nothing for the idle time-out; a request head must arrive whole within
    // the head time-out.
    int maxConnections = 0;
    qint64 idleTimeoutMs = 30 * 1000;
    qint64 headTimeoutMs = 20 * 1000;

    // Request size limits.
    qint64 maxJsonBodyBytes = 64 * 1024;
    qint64 maxFaceImageBytes = 10 * 1024 * 1024;
    qint64 maxProofImageBytes = 10 * 1024 * 1024;

    // The account --seed-demo creates.
    QString demoEmail = QStringLiteral("demo@velmora.local");
    QString demoPassword = QStringLiteral("velmora-demo");
    qint64 demoCreditsMilli = 5000 * 1000;

    QList<CurrencyConfig> currencies;
    QList<PackConfig> packs;
    ReleaseConfig release;

    // The defaults: four packs (one popular), four currencies without wallets,
    // the release 1.0.5.
    static ServiceConfig defaults();

    // Applies a JSON configuration file over this one. Unknown keys are refused
    // so that a typo does not silently leave a default in place.
    bool applyFile(const QString &path, QString *error);
    bool applyJson(const QJsonObject &object, QString *error);
    // VELMORA_DEMO_EMAIL, VELMORA_DEMO_PASSWORD, VELMORA_WALLET_<CURRENCY ID>,
    // VELMORA_WALLET_LABEL_<CURRENCY ID>, VELMORA_REALTIME_API_KEY.
    void applyEnvironment();

    // Where proofs and the outbox live: dataDir when set, else the database's
    // folder; empty for an in-memory database without a dataDir. The service
    // and the admin commands both go by this.
    QString dataFolder() const;

    const CurrencyConfig *currency(const QString &id) const;
    const PackConfig *pack(const QString &id) const;
};

} // namespace velmora::service
