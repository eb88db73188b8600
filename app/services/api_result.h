#pragma once

#include "models/maintenance_info.h"

#include <QString>

#include <optional>
#include <utility>
#include <variant>

namespace velmora {

// A failure of a service call that is not an HTTP status: the transport, a
// time-out, a maintenance reply, an unreadable body, or anything else.
struct ApiError {
    enum class Kind {
        Network, // no connection: socket error, host lookup, refused, broken off
        Tls, // TLS handshake failure
        Timeout, // no answer in time
        Maintenance, // the service's maintenance reply; `maintenance` holds the notice
        Decode, // a body that is not the JSON the call expects
        Other,
    };

    Kind kind = Kind::Other;
    QString message; // the description text
    std::optional<MaintenanceInfo> maintenance;

    static ApiError network(QString message) { return { Kind::Network, std::move(message), {} }; }
    static ApiError tls(QString message) { return { Kind::Tls, std::move(message), {} }; }
    static ApiError timeout(QString message) { return { Kind::Timeout, std::move(message), {} }; }
    static ApiError decode(QString message) { return { Kind::Decode, std::move(message), {} }; }
    static ApiError other(QString message) { return { Kind::Other, std::move(message), {} }; }
    static ApiError maintenanceReply(const MaintenanceInfo &info)
    {
        return { Kind::Maintenance, QStringLiteral("MaintenanceException: ") + info.message(), info };
    }

    bool isConnectionFailure() const { return kind == Kind::Network || kind == Kind::Tls; }
};

// The empty value of a call that succeeds without a result.
struct Unit {
    bool operator==(const Unit &) const = default;
};

// Either a value or an ApiError. (std::expected cannot be a QCoro task's
// result with GCC 12, hence this small type.)
template <typename T> class ApiResult
{
public:
    // Empty results exist only for containers that need a default (QCoro::waitFor).
    ApiResult()
        : m_data(std::in_place_index<1>, ApiError::other(QStringLiteral("No result")))
    { }
    ApiResult(T value)
        : m_data(std::in_place_index<0>, std::move(value))
    { }
    ApiResult(ApiError error)
        : m_data(std::in_place_index<1>, std::move(error))
    { }

    bool ok() const { return m_data.index() == 0; }
    explicit operator bool() const { return ok(); }

    const T &value() const & { return std::get<0>(m_data); }
    T &value() & { return std::get<0>(m_data); }
    T &&value() && { return std::get<0>(std::move(m_data)); }
    const T *operator->() const { return &value(); }
    T *operator->() { return &value(); }

    const ApiError &error() const { return std::get<1>(m_data); }

private:
    std::variant<T, ApiError> m_data;
};

using VoidResult = ApiResult<Unit>;

} // namespace velmora
