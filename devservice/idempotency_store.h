#pragma once

#include "api_response.h"

#include <QString>

#include <optional>

namespace velmora::service {

class Clock;
class Database;

// Remembers the answer given to a request sent with an Idempotency-Key, so a
// repeat of that request (a retry after a time-out) gets the first answer
// again instead of being carried out twice.
class IdempotencyStore
{
public:
    static constexpr qint64 kKeepMs = 24LL * 3600 * 1000;

    IdempotencyStore(Database &db, Clock &clock);

    // Letters, digits, "-" and "_", 8 to 128 of them.
    static bool isValidKey(const QByteArray &key);

    struct Stored {
        QString scope; // what the key was first used for
        ApiResponse response;
    };
    std::optional<Stored> find(qint64 userId, const QString &key);
    bool store(qint64 userId, const QString &key, const QString &scope, const ApiResponse &response);

private:
    Database &m_db;
    Clock &m_clock;
};

} // namespace velmora::service
