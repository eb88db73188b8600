#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>

namespace velmora::service {

// `velmora-service admin <action> --db PATH ...`: administration for demos and
// tests, working directly on a service's database file (never over the
// network). A running service sees the changes at once.
class AdminCommands
{
public:
    // arguments: what follows "admin". Returns the process exit code.
    static int run(const QStringList &arguments, QTextStream &out, QTextStream &err);
    static QString helpText();
};

} // namespace velmora::service
