#include "main/run_app.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>

namespace velmora {

int runApp(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Velmora/main/VelmoraApp.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    return app.exec();
}

} // namespace velmora
