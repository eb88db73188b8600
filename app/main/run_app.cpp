#include "main/run_app.h"

#include "app_config.h"
#include "main/router.h"
#include "platform/desktop_notifier.h"
#include "platform/lifecycle.h"
#include "services/api_origin.h"
#include "services/api_service.h"
#include "services/auth_provider.h"
#include "services/keychain_token_store.h"
#include "services/payment_watcher.h"
#include "services/payment_watcher_notices.h"
#include "theme/fonts.h"
#include "utils/logging.h"

#include <QDebug>
#include <QGuiApplication>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <atomic>
#include <chrono>
#include <cstdio>

namespace velmora {

namespace {

// With VELMORA_STARTUP_PROBE set, the client prints one line when its first
// frame is on screen: "velmora-first-frame <steady clock in ns>". The start-up
// benchmark (bench/startup_bench.cpp) reads it.
void reportFirstFrame(QQuickWindow *window)
{
    if (qEnvironmentVariableIsEmpty("VELMORA_STARTUP_PROBE"))
        return;
    // frameSwapped comes from the render thread.
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [] {
            static std::atomic_bool reported = false;
            if (reported.exchange(true))
                return;
            const auto now = std::chrono::steady_clock::now().time_since_epoch();
            std::printf("velmora-first-frame %lld\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
            std::fflush(stdout);
        },
        Qt::DirectConnection);
}

// Set before the application object exists.
void prepareGraphics()
{
    // Qt WebEngine is not started here: its QML module loads with the first
    // screen that shows a WebEngineView (the stream screen, the camera
    // capture), and the browser engine with it. It can only start that late
    // when Qt Quick renders with OpenGL and shares its context, which Qt Quick
    // must know before the application object exists. QML files that start-up
    // creates must therefore never import QtWebEngine (app/platform/README.md).
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);

    // Qt Quick's texture atlas for small images defaults to the window's size
    // rounded up to powers of two (8 MB at 1280 x 800, 32 MB on a 2x display).
    // Our small images are two logos: 1024 x 512 holds them at 2x as well.
    if (!qEnvironmentVariableIsSet("QSG_ATLAS_WIDTH") && !qEnvironmentVariableIsSet("QSG_ATLAS_HEIGHT")) {
        qputenv("QSG_ATLAS_WIDTH", "1024");
        qputenv("QSG_ATLAS_HEIGHT", "512");
    }
}

// The stream page's web content reaches a screen reader only when the browser
// engine builds its accessibility tree, which Qt WebEngine leaves off on
// Linux unless asked. Asked, it builds it exactly while an assistive
// technology is active (and stops when none is), so a desktop without a
// screen reader pays nothing. Read when the engine starts, with the first web
// view. A value the user set wins.
void enableWebContentAccessibility()
{
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY"))
        qputenv("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY", "1");
}

// The application's identity: the names the system, the keychain and the
// settings see, and the desktop entry (velmora.desktop) the window belongs to.
void setIdentity()
{
    QGuiApplication::setApplicationName(QStringLiteral("Velmora"));
    QGuiApplication::setOrganizationName(QStringLiteral("Velmora"));
    QGuiApplication::setOrganizationDomain(QStringLiteral("velmora.app"));
    QGuiApplication::setApplicationVersion(QString::fromUtf8(config::appVersion));
    QGuiApplication::setDesktopFileName(QStringLiteral("velmora"));
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/assets/images/logo.png")));
}

} // namespace

int runApp(int argc, char *argv[])
{
    prepareGraphics();
    enableWebContentAccessibility();
    QGuiApplication app(argc, argv);
    setIdentity();
    registerApplicationFonts();

    const QString origin = ApiOrigin::configured();
    const ApiResult<QUrl> apiBase = ApiOrigin::apiBase(origin);
    if (!apiBase) {
        qCCritical(lcApp).noquote() << "Velmora cannot start:" << apiBase.error().message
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

    // Pending payments are followed for the whole signed-in session, whatever
    // page is open; the watcher follows the session's sign-in and sign-out.
    PaymentWatcher watcher(ApiService::instance(), &auth);
    PaymentWatcher::setQmlInstance(&watcher);
    DesktopNotifier *notifier = DesktopNotifier::createForPlatform(&app);
    PaymentNotices paymentNotices(&watcher, &router, notifier);

    // init marks the session as initialising before its first wait, so the
    // first frame already shows the splash screen.
    auth.init();

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Velmora/main/VelmoraApp.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    if (!window)
        return 1;
    lifecycle.watchWindow(window);
    paymentNotices.setWindow(window);
    reportFirstFrame(window);

    // The application lives as long as its main window: closing it quits,
    // even while another window (a file dialog, say) is still open.
    QGuiApplication::setQuitOnLastWindowClosed(true);
    QObject::connect(window, &QWindow::visibleChanged, &app, [](bool visible) {
        if (!visible)
            QCoreApplication::quit();
    });
    return app.exec();
}

} // namespace velmora
