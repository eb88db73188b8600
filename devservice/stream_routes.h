#pragma once

namespace velmora::service {

class Router;
struct ServiceContext;

// Stream tokens and the heartbeat that bills a running stream.
class StreamRoutes
{
public:
    static void install(Router &router, ServiceContext &ctx);
};

} // namespace velmora::service
