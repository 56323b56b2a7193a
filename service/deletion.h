#pragma once

namespace keld {

class Router;

// Account deletion, keyed by (account id, proof): "auth/delete/status", "auth/delete",
// "auth/delete/with-transfer". The proof is stored only as a hash.
namespace deletion {

void registerRoutes(Router &router);

} // namespace deletion
} // namespace keld
