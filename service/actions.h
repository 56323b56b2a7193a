#pragma once

#include "service/json.h"

#include <string>

namespace keld {

struct ServiceState;

// What an action handler works on: the payload, and the account's progress, which it may change
// (set progressChanged). Everything runs in the transaction that also stores the operation.
class ActionContext final
{
public:
    ActionContext(ServiceState &serviceState, std::string account, const Json &actionPayload,
                  Json accountProgress)
        : state(serviceState)
        , accountId(std::move(account))
        , payload(actionPayload)
        , progress(std::move(accountProgress))
    {}

    ServiceState &state;
    const std::string accountId;
    const Json &payload;
    Json progress;
    bool progressChanged = false;
};

namespace actions {

// The actions the app sends: "select_deck", "nickname", "campaign_choice", "telemetry".
void registerDefaults(ServiceState &state);

} // namespace actions
} // namespace keld
