#pragma once

#include "service/asio.h"
#include "service/json.h"

#include <chrono>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace keld {

class Router;
struct ServiceState;

enum class FaultKind { HoldBeforeCommit, HoldAfterCommit, Fail, CommitThenFail, Delay };

// A scripted fault for the next `remaining` API requests that match method (empty: any) and
// path (exact, or a prefix when it ends in "*").
struct FaultRule
{
    int id = 0;
    std::string method;
    std::string path;
    int remaining = 1;
    FaultKind kind = FaultKind::Fail;
    int status = 503;
    std::string code = "unavailable";
    std::chrono::milliseconds delay{0};
};

// Fault injection and observation for tests, reachable only under "/_test/" when the service
// runs with --test-control. Held requests wait on timers that release() cancels; waiters for
// held requests wake on every new arrival. Lives as long as the Service.
class TestControl final
{
public:
    explicit TestControl(net::io_context &io)
        : m_io(io)
    {}
    TestControl(const TestControl &) = delete;
    TestControl &operator=(const TestControl &) = delete;

    int addRule(FaultRule rule);
    void clearRules() { m_rules.clear(); }
    // The rule that applies to this request, its count taken.
    std::optional<FaultRule> take(std::string_view method, std::string_view path);

    net::awaitable<void> hold(int ruleId, std::string path);
    int release(std::optional<int> ruleId, std::optional<std::string> path);
    // Waits until at least count requests to path are held; returns how many are.
    net::awaitable<int> waitHeld(std::string path, int count, std::chrono::milliseconds timeout);

    void registerRoutes(Router &router, ServiceState &state);

    // An unreleased hold ends by itself after this long, so a forgotten test cannot wedge a
    // connection forever.
    std::chrono::milliseconds holdLimit{120000};

private:
    struct Held
    {
        int ruleId = 0;
        std::string path;
        net::steady_timer timer;
        explicit Held(net::io_context &io)
            : timer(io)
        {}
    };

    int heldCount(const std::string &path) const;
    void wakeWaiters();

    net::io_context &m_io;
    std::vector<FaultRule> m_rules;
    int m_nextRuleId = 1;
    std::list<std::shared_ptr<Held>> m_held;
    std::vector<std::shared_ptr<net::steady_timer>> m_waiters;
};

} // namespace keld
