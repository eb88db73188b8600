#pragma once

namespace velmora::service {

class Router;
struct ServiceContext;

// Sign-in, registration, token refresh, the profile and the balance poll.
class SessionRoutes
{
public:
    static void install(Router &router, ServiceContext &ctx);
};

} // namespace velmora::service
