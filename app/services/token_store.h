#pragma once

#include "services/api_result.h"

#include <QHash>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace velmora {

// Where the login tokens persist between runs.
class TokenStore
{
public:
    static inline const QString accessTokenKey = QStringLiteral("access_token");
    static inline const QString refreshTokenKey = QStringLiteral("refresh_token");

    virtual ~TokenStore() = default;

    // An absent key reads as nullopt.
    virtual QCoro::Task<ApiResult<std::optional<QString>>> read(QString key) = 0;
    virtual QCoro::Task<VoidResult> write(QString key, QString value) = 0;
    virtual QCoro::Task<VoidResult> remove(QString key) = 0;
};

// Keeps the tokens for this run only. Used by tests, and by the keychain store
// when the system has no keychain.
class MemoryTokenStore : public TokenStore
{
public:
    QCoro::Task<ApiResult<std::optional<QString>>> read(QString key) override;
    QCoro::Task<VoidResult> write(QString key, QString value) override;
    QCoro::Task<VoidResult> remove(QString key) override;

    QHash<QString, QString> values;
    bool failWrites = false; // lets tests see a storage failure
    bool failRemovals = false; // ... and a removal that does not happen
};

} // namespace velmora
