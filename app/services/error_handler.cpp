#include "services/error_handler.h"

namespace velmora {

QString ErrorHandler::sanitize(const ApiError &error)
{
    if (error.isConnectionFailure())
        return connectionMessage;
    // The service's own words for the user, never the exception that carried them.
    if (error.kind == ApiError::Kind::Maintenance && error.maintenance)
        return error.maintenance->message();
    return QStringLiteral("Error: ") + error.message;
}

} // namespace velmora
