#pragma once

namespace velmora::service {

class Router;
struct ServiceContext;

// The desktop password flows: a reset code by e-mail, its verification, and a
// password change for a signed-in user.
class PasswordRoutes
{
public:
    static void install(Router &router, ServiceContext &ctx);
};

} // namespace velmora::service
