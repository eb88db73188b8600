#pragma once

namespace velmora::service {

class Router;
struct ServiceContext;

// The health check and the latest desktop release.
class SystemRoutes
{
public:
    static void install(Router &router, ServiceContext &ctx);
};

} // namespace velmora::service
