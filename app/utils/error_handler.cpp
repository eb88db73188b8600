/*
 * Connection failures get one fixed text; other errors show their message after "Error: ".
 */
#include "utils/error_handler.h"

namespace velmora {

QString ErrorHandler::sanitize(const ApiError &error)
{
    if (error.isConnectionFailure())
        return connectionMessage;
    return QStringLiteral("Error: ") + error.message;
}

} // namespace velmora
