#pragma once

namespace velmora::service {

class Router;
struct ServiceContext;

// The API keys: list, create (the full key shown once) and revoke.
class KeyRoutes
{
public:
    static void install(Router &router, ServiceContext &ctx);
};

} // namespace velmora::service
