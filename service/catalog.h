#pragma once

namespace keld {

class Router;
struct ServiceState;

// GET "catalog" from the built-in catalogue, and the account-action hooks it answers (which decks
// and campaign decisions exist).
namespace catalog {

void install(ServiceState &state, Router &router);

} // namespace catalog
} // namespace keld
