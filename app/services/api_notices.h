#pragma once

#include "models/maintenance_info.h"

#include <QObject>

namespace velmora {

// What the request layer tells the rest of the client about the service,
// whichever call learnt it and whoever made that call.
class ApiNotices : public QObject
{
    Q_OBJECT

Q_SIGNALS:
    // An answer was the service's maintenance reply (503 with "maintenance": true).
    void maintenanceMet(const velmora::MaintenanceInfo &notice);
};

} // namespace velmora
