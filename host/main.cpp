#include "main/run_app.h"

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

int main(int argc, char *argv[])
{
    return velmora::runApp(argc, argv);
}
