#pragma once

#include "service/json.h"

#include <string>

namespace keld {

class Router;
struct ServiceState;

// Accounts and identity: POST "auth/bootstrap", GET "account", POST "analytics/enabled".
namespace accounts {

void registerRoutes(Router &router);

// A new guest account; the caller runs the transaction.
std::string create(ServiceState &state);

// The stored progress object of a live account; 401 "unauthorized" when it is gone.
Json progress(ServiceState &state, const std::string &accountId);
void setProgress(ServiceState &state, const std::string &accountId, const Json &progress);
// The JSON text of the "wins" value in a live account's progress, as progress(...)["wins"].dump()
// would write it ("null" when there is none), without reading the whole progress object;
// 401 "unauthorized" when the account is gone.
std::string winsText(ServiceState &state, const std::string &accountId);
void setSelectedDeck(ServiceState &state, const std::string &accountId, const std::string &deck);

} // namespace accounts
} // namespace keld
