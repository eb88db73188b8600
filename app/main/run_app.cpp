#include "main/run_app.h"

#include "app_config.h"
#include "main/router.h"
#include "platform/lifecycle.h"
#include "services/api_origin.h"
#include "services/api_service.h"
#include "services/auth_provider.h"
#include "services/keychain_token_store.h"
#include "theme/fonts.h"

#include <QDebug>
#include <QGuiApplication>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

namespace velmora {

int runApp(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Velmora"));
    QGuiApplication::setOrganizationName(QStringLiteral("Velmora"));
    QGuiApplication::setApplicationVersion(QString::fromUtf8(config::appVersion));
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/assets/images/logo.png")));
    registerApplicationFonts();

    const QString origin = ApiOrigin::configured();
    const ApiResult<QUrl> apiBase = ApiOrigin::apiBase(origin);
    if (!apiBase) {
        qCritical().noquote() << "Velmora cannot start:" << apiBase.error().message
                              << "(set VELMORA_API_ORIGIN to the service's https origin)";
        return 2;
    }

    KeychainTokenStore tokenStore;
    ApiService::instance().configure(apiBase.value(), &tokenStore);

    Lifecycle lifecycle;
    AuthProvider auth(ApiService::instance(), &lifecycle);
    Router router(&auth);
    AuthProvider::setQmlInstance(&auth);
    Router::setQmlInstance(&router);

    // init marks the session as initialising before its first wait, so the
    // first frame already shows the splash screen.
    auth.init();

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Velmora/main/VelmoraApp.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    if (auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst()))
        lifecycle.watchWindow(window);
    return app.exec();
}

} // namespace velmora
