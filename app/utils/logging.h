#pragma once

#include <QLoggingCategory>

// One logging category per area. Qt's default message pattern prints a line as
// "category: message", and QT_LOGGING_RULES turns an area on or off
// (e.g. "velmora.webview.debug=false"). No token, password, key or face image
// goes into any line.
namespace velmora {

Q_DECLARE_LOGGING_CATEGORY(lcApp) // start-up
Q_DECLARE_LOGGING_CATEGORY(lcService) // the request layer
Q_DECLARE_LOGGING_CATEGORY(lcKeychain) // where the login tokens persist
Q_DECLARE_LOGGING_CATEGORY(lcSession) // sign-in, profile, maintenance
Q_DECLARE_LOGGING_CATEGORY(lcPayments) // the payment watcher
Q_DECLARE_LOGGING_CATEGORY(lcStream) // the live stream screen, its page and bridge
Q_DECLARE_LOGGING_CATEGORY(lcWebView) // what the web views' pages say, and their profile
Q_DECLARE_LOGGING_CATEGORY(lcRelay) // the local Motion-JPEG relay
Q_DECLARE_LOGGING_CATEGORY(lcCamera) // the camera picker
Q_DECLARE_LOGGING_CATEGORY(lcNotifications) // desktop notifications
Q_DECLARE_LOGGING_CATEGORY(lcTheme) // fonts and theme resources

} // namespace velmora
