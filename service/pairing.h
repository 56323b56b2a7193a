#pragma once

namespace keld {

class Router;

// Device transfer and devices: pairing codes ("auth/pair", "auth/pair/cancel|pending|approve"
// for the owner; "auth/pair/request|redeem|abandon|status" for the candidate), and the bindings
// list with revocation.
namespace pairing {

void registerRoutes(Router &router);

} // namespace pairing
} // namespace keld
