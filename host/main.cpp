/*
 * Passes the process arguments to velmora::runApp and returns its result.
 */
#include "main/run_app.h"

#include <QtQml/qqmlextensionplugin.h>

#ifdef VELMORA_STATIC_QML_MODULE
Q_IMPORT_QML_PLUGIN(VelmoraPlugin)
#endif

int main(int argc, char *argv[])
{
    return velmora::runApp(argc, argv);
}
