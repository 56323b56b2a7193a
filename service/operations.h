#pragma once

#include "service/json.h"

#include <cstdint>
#include <optional>
#include <string>

namespace keld {

class Router;
struct ServiceState;

// An entry for an account's operations feed.
struct NewOperation
{
    std::string operationId;
    std::string source; // "public", "effect" or "event"
    std::string action;
    std::optional<std::string> request; // the action's canonical text, for repeats
    std::optional<std::string> sessionId;
    std::optional<std::string> epoch;
    bool terminal = false;
    std::int64_t occurredAt = 0; // seconds
    Json reply = Json::object();
    // The reply's JSON text, when the caller wrote it itself; reply is then not used.
    std::string replyText;
};

// The account operations feed: POST "actions" (applied once per id), GET "operations/<id>" and
// GET "operations". Cursors are the configured offset plus a sequence that rises across the whole
// service, so each account's feed rises strictly.
namespace operations {

void registerRoutes(Router &router);

// Stores the operation in the caller's transaction and returns it as the wire object.
Json append(ServiceState &state, const std::string &accountId, const NewOperation &operation);
// The same, returning only the operation's cursor, for a caller that needs nothing else.
std::string appendForCursor(ServiceState &state, const std::string &accountId,
                            const NewOperation &operation);

// An "event" operation for a change the service made itself (bootstrap, analytics).
Json appendEvent(ServiceState &state, const std::string &accountId, const std::string &action,
                 Json reply);

} // namespace operations
} // namespace keld
