#pragma once

#include "service/clock.h"
#include "service/database.h"
#include "service/json.h"
#include "service/options.h"
#include "service/random.h"
#include "service/ratings.h"
#include "service/recent_cache.h"
#include "service/stream.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace keld {

class ActionContext;

// Applies one account action inside the caller's transaction and returns the operation's reply.
// Throws ServiceError to refuse; nothing is then stored.
using ActionHandler = std::function<Json(ActionContext &)>;

struct CampaignDecision
{
    std::string decisionId;
    std::vector<std::string> options;
    std::string flag;
};

// What other modules (the catalogue, rooms) plug into the account actions.
struct ServiceHooks
{
    // Is this deck id known? Unset: any id of [a-z0-9-] is accepted.
    std::function<bool(const std::string &)> deckExists;
    // The decision a chapter offers, if any. Unset: no chapter offers one.
    std::function<std::optional<CampaignDecision>(int chapter)> campaignDecision;
};

// Observations for tests: requests per route ("METHOD pattern") and applications per action id.
struct Counters
{
    std::map<std::string, std::int64_t> requests;
    std::map<std::string, std::int64_t> appliedActions;
};

// Everything the route handlers share. Lives as long as the server; one thread touches it.
struct ServiceState
{
    explicit ServiceState(ServiceOptions serviceOptions)
        : options(std::move(serviceOptions))
        , random(options.seed)
        , database(options.databasePath.empty() ? std::string(":memory:") : options.databasePath)
        , bindingCache(options.bindingCacheLimit)
    {
        // Any change to an account row drops its cached text.
        database.setChangeHook([this](std::string_view table, std::int64_t rowId) {
            if (table == "accounts") {
                forgetAccountRow(rowId);
                ratings.accountRowChanged(rowId);
            }
        });
    }
    ServiceState(const ServiceState &) = delete;
    ServiceState &operator=(const ServiceState &) = delete;

    ServiceOptions options;
    ServiceClock clock;
    Random random;
    Database database;
    Counters counters;
    ServiceHooks hooks;
    // The saved results behind the ratings board.
    ratings::Index ratings;
    std::map<std::string, ActionHandler> actions;

    // Committed bindings by id, with their salt and hash, so authentication of a busy device
    // skips the database. Filled only outside transactions; every write to a binding erases its
    // entry (or all of them), so the cache never holds what a rollback could undo. Holds the
    // devices used most recently, at most options.bindingCacheLimit of them.
    struct CachedBinding
    {
        std::string salt;
        std::string secretHash;
        std::optional<std::string> accountId;
        std::string status;
        std::string label;
        std::int64_t createdAt = 0;
        std::int64_t lastSeen = 0;
        // Keyed tag of the secret once it matched the stored hash: the next request with the
        // same secret is verified without hashing again. Goes with the entry.
        std::optional<std::uint64_t> verifiedTag;
    };
    RecentCache<CachedBinding> bindingCache;

    // GET "account" data of live, committed accounts by id, without the server time: everything
    // but the clock comes from the row. Filled only outside transactions; the database change
    // hook drops an entry whenever its row changes, committed or not.
    struct CachedAccount
    {
        std::int64_t rowId = 0;
        std::string text;
    };
    std::unordered_map<std::string, CachedAccount> accountCache;
    std::unordered_map<std::int64_t, std::string> accountCacheRows;

    void forgetAccountRow(std::int64_t rowId)
    {
        const auto found = accountCacheRows.find(rowId);
        if (found == accountCacheRows.end())
            return;
        accountCache.erase(found->second);
        accountCacheRows.erase(found);
    }

    // Wrong pairing-code guesses, kept in memory because a refused attempt stores nothing: per
    // candidate credential, per source address and from everyone (count and window start, ms).
    // Entries past their time are swept, so a flood of fresh credentials or addresses cannot
    // grow them without limit.
    struct PairGuesses
    {
        struct Window
        {
            int count = 0;
            std::int64_t since = 0;
        };
        std::unordered_map<std::string, Window> byCredential;
        std::unordered_map<std::string, Window> bySource;
        Window everyone;
        std::size_t sweepAt = 64; // entries in both maps at which the next sweep runs
    };
    PairGuesses pairGuesses;

    // The realtime stream: the hook a module installs, and every stream still open.
    StreamHook streamHook;
    std::vector<std::weak_ptr<StreamConnection>> streams;

    // Called after test control moved the clock, so deadlines that passed take effect at once.
    std::function<void()> clockMoved;
};

} // namespace keld
