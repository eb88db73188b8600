#pragma once

#include "service_config.h"

#include <QString>
#include <QStringList>

namespace velmora::service {

// The serving command line: velmora-service [--port N] [--db PATH] [--seed-demo] ...
class CommandLine
{
public:
    enum class Outcome { Serve, Exit, Error };

    // Fills *config from the defaults, the configuration file, the environment
    // and the flags, in that order. Exit: help or version was printed to *output.
    static Outcome parse(const QStringList &arguments, ServiceConfig *config, QString *output);

    // ~/.local/share/velmora-service/service.db (the platform's user data folder).
    static QString defaultDatabasePath();
    static QString helpText();
};

} // namespace velmora::service
