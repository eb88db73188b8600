/*
 * Defines the category objects that the header declares, once for the whole program. Logging rules
 * match the quoted names, so renaming one stops existing rules from reaching it.
 */
#include "utils/logging.h"

namespace velmora {

Q_LOGGING_CATEGORY(lcApp, "velmora.app")
Q_LOGGING_CATEGORY(lcService, "velmora.service")
Q_LOGGING_CATEGORY(lcKeychain, "velmora.keychain")
Q_LOGGING_CATEGORY(lcSession, "velmora.session")
Q_LOGGING_CATEGORY(lcPayments, "velmora.payments")
Q_LOGGING_CATEGORY(lcStream, "velmora.stream")
Q_LOGGING_CATEGORY(lcWebView, "velmora.webview")
Q_LOGGING_CATEGORY(lcRelay, "velmora.relay")
Q_LOGGING_CATEGORY(lcCamera, "velmora.camera")
Q_LOGGING_CATEGORY(lcNotifications, "velmora.notifications")
Q_LOGGING_CATEGORY(lcTheme, "velmora.theme")

} // namespace velmora
