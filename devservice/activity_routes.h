#pragma once

namespace velmora::service {

class Router;
struct ServiceContext;

// The dashboard summary and the full usage log.
class ActivityRoutes
{
public:
    static void install(Router &router, ServiceContext &ctx);
};

} // namespace velmora::service
