/*
 * Coroutine methods over one in-memory hash. None of them awaits anything, and the two flags make
 * a write or a removal fail before the hash is touched, so a failed call leaves the earlier value
 * readable.
 */
#include "services/token_store.h"

namespace velmora {

QCoro::Task<ApiResult<std::optional<QString>>> MemoryTokenStore::read(QString key)
{
    const auto found = values.constFind(key);
    co_return found == values.cend() ? std::optional<QString>() : std::optional<QString>(*found);
}

QCoro::Task<VoidResult> MemoryTokenStore::write(QString key, QString value)
{
    if (failWrites)
        co_return ApiError::other(QStringLiteral("Token storage is not writable"));
    values.insert(key, value);
    co_return Unit{};
}

QCoro::Task<VoidResult> MemoryTokenStore::remove(QString key)
{
    if (failRemovals)
        co_return ApiError::other(QStringLiteral("Token storage refused the removal"));
    values.remove(key);
    co_return Unit{};
}

} // namespace velmora
