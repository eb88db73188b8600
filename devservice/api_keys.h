#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace velmora::service {

class Clock;
class Database;

struct ApiKey {
    qint64 id = 0;
    QString name;
    QString prefix;
    qint64 createdAt = 0;
    qint64 lastUsedAt = -1; // -1: never used

    // {id, name, prefix, created_at, last_used_at}; never the key itself.
    QJsonObject toJson() const;
};

// The API keys with which a user's own programs call the streaming API. The
// full key is returned once, at creation; only its digest and a public prefix
// are stored.
class ApiKeys
{
public:
    static const QString kKeyStart; // every key begins with it
    static constexpr int kPrefixLength = 11; // kKeyStart and 8 characters

    ApiKeys(Database &db, Clock &clock);

    struct Created {
        ApiKey key;
        QString secret;
    };
    std::optional<Created> create(qint64 userId, const QString &name);
    QList<ApiKey> list(qint64 userId); // live keys, newest first
    int liveCount(qint64 userId);
    bool revoke(qint64 userId, qint64 keyId);

    struct Use {
        qint64 userId = 0;
        qint64 keyId = 0;
    };
    // The owner of a live key (and notes its use); none for anything else.
    std::optional<Use> use(const QString &secret);

private:
    Database &m_db;
    Clock &m_clock;
};

} // namespace velmora::service
