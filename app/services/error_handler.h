#pragma once

#include "services/api_result.h"

#include <QString>

namespace velmora {

class ErrorHandler
{
public:
    static inline const QString connectionMessage
        = QStringLiteral("Connection error. Please check your internet connection.");

    // Any caught failure as the one line the user sees: connection failures
    // (socket, host lookup, refused, TLS handshake, transport) read as
    // connectionMessage, a maintenance reply as the service's message,
    // everything else as "Error: " + its description.
    static QString sanitize(const ApiError &error);
};

} // namespace velmora
