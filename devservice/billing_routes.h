#pragma once

namespace velmora::service {

class Router;
struct ServiceContext;

// Credit packs, currencies, crypto payments, their status and payment proofs.
class BillingRoutes
{
public:
    static void install(Router &router, ServiceContext &ctx);
};

} // namespace velmora::service
