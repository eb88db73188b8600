#include "main/run_app.h"

#include <QtQml/qqmlextensionplugin.h>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

int main(int argc, char *argv[])
{
    // WebEngine shares its OpenGL context with Qt Quick, so it has to be set up
    // before the application object exists.
    QtWebEngineQuick::initialize();
    return velmora::runApp(argc, argv);
}
