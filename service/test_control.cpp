/*
 * Lets tests script faults into requests, park requests midway and change service state directly.
 * A rule posted to the faults route waits in m_rules until take() finds a request it matches and
 * uses up one of its count. hold() parks its coroutine on a timer listed in m_held, release()
 * cancels that timer, and waitHeld() sleeps on timers of its own that each new hold cancels. The
 * remaining routes read or change ServiceState and check their input before they change anything.
 * Nothing here takes a lock, so calls from several threads must not overlap.
 */
#include "service/test_control.h"

#include "service/accounts.h"
#include "service/errors.h"
#include "service/route_context.h"
#include "service/router.h"
#include "service/service_state.h"

#include <boost/asio/redirect_error.hpp>

#include <algorithm>
#include <climits>

namespace keld {
namespace {

bool pathMatches(const std::string &pattern, std::string_view path)
{
    if (!pattern.empty() && pattern.back() == '*')
        return path.substr(0, pattern.size() - 1)
               == std::string_view(pattern).substr(0, pattern.size() - 1);
    return pattern == path;
}

// The kind must match one of these spellings exactly; any other text refuses the request with 400,
// so no rule is added for it.
FaultKind parseKind(const std::string &text)
{
    if (text == "hold_before_commit")
        return FaultKind::HoldBeforeCommit;
    if (text == "hold_after_commit")
        return FaultKind::HoldAfterCommit;
    if (text == "fail")
        return FaultKind::Fail;
    if (text == "commit_then_fail")
        return FaultKind::CommitThenFail;
    if (text == "delay")
        return FaultKind::Delay;
    throw ServiceError(400, "invalid_request");
}

// A member that is null counts as absent, so callers fall back to their default for both; any
// other value goes through requireInteger.
std::optional<std::int64_t> optionalInteger(const Json &body, const char *key)
{
    const auto found = body.find(key);
    if (found == body.end() || found->is_null())
        return std::nullopt;
    return field::requireInteger(body, key);
}

// An integer member within [low, high], or none when absent. Anything outside is refused rather
// than cut to fit, so a value near the integer limits never wraps into a small one.
std::optional<std::int64_t> integerIn(const Json &body, const char *key, std::int64_t low,
                                      std::int64_t high)
{
    const std::optional<std::int64_t> value = optionalInteger(body, key);
    if (value && (*value < low || *value > high))
        throw ServiceError(400, "invalid_request");
    return value;
}

// The test clock stays between 1970 and 2100, so the distance between any two of its readings
// fits a nanosecond duration (timers) and no deadline computed from it overflows.
constexpr std::int64_t latestClockMs = 4102444800000;
constexpr std::int64_t yearSeconds = 365LL * 24 * 3600;
// Well inside the range of int, so a count checked against it can be cast without loss.
constexpr std::int64_t largestCount = 1000000;

// Both groups start as empty objects, so a service that has counted nothing reports {} for them
// and a total of 0. The total is summed here: actions counted 2 and 3 give applied_total 5.
Json counters(const ServiceState &state)
{
    Json data = Json::object();
    data["requests"] = Json::object();
    for (const auto &[path, count] : state.counters.requests)
        data["requests"][path] = count;
    data["applied_actions"] = Json::object();
    std::int64_t total = 0;
    for (const auto &[id, count] : state.counters.appliedActions) {
        data["applied_actions"][id] = count;
        total += count;
    }
    data["applied_total"] = total;
    return data;
}

// Uses the same keys as the options route reads, so a test can post back what it received.
Json optionsOf(const ServiceState &state)
{
    Json data = Json::object();
    data["pair_mode"] = state.options.pairMode;
    data["pair_code_lifetime"] = state.options.pairCodeLifetimeSeconds;
    data["device_limit"] = state.options.deviceLimit;
    data["pair_failure_limit"] = state.options.pairFailureLimit;
    data["pair_source_failure_limit"] = state.options.pairSourceFailureLimit;
    data["pair_guess_limit"] = state.options.pairGuessLimit;
    data["deletion_pending"] = state.options.deletionPendingSeconds;
    return data;
}

} // namespace

// Overwrites whatever id the caller set. Ids count up from 1 and clearRules() does not reset the
// counter, so an old id never comes to mean a newer rule. Appending keeps the rules in the order
// in which take() tries them.
int TestControl::addRule(FaultRule rule)
{
    rule.id = m_nextRuleId++;
    m_rules.push_back(rule);
    return rule.id;
}

// The earliest added rule that matches wins, and later ones wait until it is used up.
std::optional<FaultRule> TestControl::take(std::string_view method, std::string_view path)
{
    for (auto it = m_rules.begin(); it != m_rules.end(); ++it) {
        if ((!it->method.empty() && it->method != method) || !pathMatches(it->path, path))
            continue;
        // Copied before the count drops, because the erase below destroys the stored rule. With a
        // count of 2, the first call leaves 1 behind and the second takes it to 0 and removes the
        // rule. Erasing inside the loop is fine since the function returns right after it.
        FaultRule taken = *it;
        if (--it->remaining <= 0)
            m_rules.erase(it);
        return taken;
    }
    return std::nullopt;
}

net::awaitable<void> TestControl::hold(int ruleId, std::string path)
{
    // Shared between this coroutine and m_held, so the timer stays alive until the wait has ended
    // even after release() drops the list's copy.
    auto held = std::make_shared<Held>(m_io);
    held->ruleId = ruleId;
    held->path = std::move(path);
    held->timer.expires_after(holdLimit);
    // Listed before the waiters are woken, so that their recount includes this request.
    m_held.push_back(held);
    wakeWaiters();
    boost::system::error_code ignored;
    // Cancelling the timer ends the wait with an error, which use_awaitable would throw;
    // redirected, a release and an expiry at holdLimit both simply resume the request.
    co_await held->timer.async_wait(net::redirect_error(net::use_awaitable, ignored));
    // Needed when the timer ran out by itself; after release() the entry is already gone and this
    // finds nothing.
    m_held.remove(held);
}

// An absent filter matches everything: with both absent every held request is let go, with both
// given a request must match the two. The path is compared exactly here, without the '*' prefix
// form that heldCount() accepts.
int TestControl::release(std::optional<int> ruleId, std::optional<std::string> path)
{
    int released = 0;
    for (auto it = m_held.begin(); it != m_held.end();) {
        if ((ruleId && (*it)->ruleId != *ruleId) || (path && (*it)->path != *path)) {
            ++it;
            continue;
        }
        (*it)->timer.cancel();
        // Removed now rather than when the coroutine resumes, so a second release() before then
        // does not count the same request again, and heldCount() drops at once.
        it = m_held.erase(it);
        ++released;
    }
    return released;
}

int TestControl::heldCount(const std::string &path) const
{
    return static_cast<int>(std::count_if(m_held.begin(), m_held.end(), [&path](const auto &held) {
        return pathMatches(path, held->path);
    }));
}

// Cancelling queues each waiter's completion instead of running it here, so waitHeld() cannot
// erase from m_waiters during this loop.
void TestControl::wakeWaiters()
{
    for (const auto &waiter : m_waiters)
        waiter->cancel();
}

net::awaitable<int> TestControl::waitHeld(std::string path, int count,
                                          std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Every wake-up recounts, because the new arrival may be on another path or still leave too
    // few. Waiting for 2, the first match wakes the loop, which finds 1 and sleeps again. On
    // timeout the result is below count, so the caller has to compare it.
    while (heldCount(path) < count && std::chrono::steady_clock::now() < deadline) {
        // Set to the fixed deadline, not to a fresh timeout, so repeated wake-ups do not lengthen
        // the total wait.
        auto waiter = std::make_shared<net::steady_timer>(m_io, deadline);
        m_waiters.push_back(waiter);
        boost::system::error_code ignored;
        co_await waiter->async_wait(net::redirect_error(net::use_awaitable, ignored));
        std::erase(m_waiters, waiter);
    }
    co_return heldCount(path);
}

// The handlers keep `this` and a reference to state, so both must outlive the router's use of
// them.
void TestControl::registerRoutes(Router &router, ServiceState &state)
{
    router.add("POST", "faults", [this](RouteContext &context) {
        const Json &body = context.body();
        FaultRule rule;
        rule.method = field::optionalString(body, "method").value_or("");
        rule.path = field::requireString(body, "path");
        rule.kind = parseKind(field::requireString(body, "kind"));
        // The bounds make the casts to int lossless. A body with just a path and the kind "fail"
        // gives a rule for one request of any method, answered with 503 and "unavailable".
        rule.remaining = static_cast<int>(integerIn(body, "count", 1, largestCount).value_or(1));
        rule.status = static_cast<int>(integerIn(body, "status", 200, 599).value_or(503));
        rule.code = field::optionalString(body, "code").value_or("unavailable");
        rule.delay =
            std::chrono::milliseconds(integerIn(body, "delay_ms", 0, 3600 * 1000).value_or(0));
        Json data = Json::object();
        data["id"] = addRule(rule);
        return Reply::ok(std::move(data));
    });
    router.add("POST", "faults/clear", [this](RouteContext &) {
        clearRules();
        return Reply::ok();
    });
    router.add("POST", "release", [this](RouteContext &context) {
        const Json &body = context.body();
        // Capped at INT_MAX because rule ids are int: a larger id is refused instead of being cast
        // into some other rule's id.
        const std::optional<std::int64_t> id = integerIn(body, "id", 1, INT_MAX);
        Json data = Json::object();
        data["released"] = release(id ? std::optional<int>(static_cast<int>(*id)) : std::nullopt,
                                   field::optionalString(body, "path"));
        return Reply::ok(std::move(data));
    });
    router.add("POST", "clock", [&state](RouteContext &context) {
        const Json &body = context.body();
        const auto now = integerIn(body, "now_ms", 0, latestClockMs);
        const auto delta = integerIn(body, "advance_ms", -latestClockMs, latestClockMs);
        // Worked out before the clock is touched, so a refused request leaves it alone. now_ms
        // 1000 with advance_ms 500 gives 1500; with advance_ms -2000 it gives -1000 and is
        // refused.
        const std::int64_t target = now.value_or(state.clock.nowMilliseconds()) + delta.value_or(0);
        if (target < 0 || target > latestClockMs)
            throw ServiceError(400, "invalid_request");
        if (now)
            state.clock.setNowMilliseconds(*now);
        if (delta)
            state.clock.advanceMilliseconds(*delta);
        // Called after both changes, so a request that sets and advances the clock is announced
        // once, at its final time.
        if (state.clockMoved)
            state.clockMoved();
        Json data = Json::object();
        data["now_ms"] = state.clock.nowMilliseconds();
        return Reply::ok(std::move(data));
    });
    // Sets members of an account's progress (a campaign part-way through, for example); the other
    // members stay as they are.
    router.add("POST", "progress", [&state](RouteContext &context) {
        const Json &body = context.body();
        const std::string &account = field::requireString(body, "account_id");
        const auto changes = body.find("progress");
        if (changes == body.end() || !changes->is_object())
            throw ServiceError(400, "invalid_request");
        Json progress = accounts::progress(state, account);
        // Merges top-level members only: a nested object replaces the old one whole, and a null is
        // stored as null instead of removing the member.
        for (const auto &[key, value] : changes->items())
            progress[key] = value;
        accounts::setProgress(state, account, progress);
        return Reply::ok(std::move(progress));
    });
    // Stores a finished match's result for one player, as settlement would, at the time given
    // (now when absent): a ratings board with results of any age without playing them.
    router.add("POST", "results", [&state](RouteContext &context) {
        const Json &body = context.body();
        const std::string &account = field::requireString(body, "account_id");
        const std::string &outcome = field::requireString(body, "outcome");
        if (outcome != "win" && outcome != "loss" && outcome != "draw")
            throw ServiceError(400, "invalid_request");
        const std::string character =
            field::optionalString(body, "character_id").value_or("an-kul");
        const std::int64_t at = integerIn(body, "finished_at", 0, latestClockMs)
                                    .value_or(state.clock.nowMilliseconds());
        // A random suffix gives each stored result a room of its own, as no real room stands
        // behind it.
        const std::string room = "test-result-" + std::to_string(state.random.next());
        {
            // The block ends the transaction before the ratings are updated: if the insert or
            // commit throws, state.ratings has not taken in a result that the database lacks.
            Transaction transaction(state.database);
            StatementUse insert = state.database.statement(
                "INSERT INTO match_results (room_id, account_id, mode, outcome, reason, deck_id, "
                "character_id, finished_at) VALUES (?, ?, 'duel', ?, 'hp', '', ?, ?)");
            insert.bind(1, room);
            insert.bind(2, account);
            insert.bind(3, outcome);
            insert.bind(4, character);
            insert.bind(5, at);
            insert.exec();
            transaction.commit();
        }
        state.ratings.add(account, outcome, at, character);
        return Reply::ok();
    });
    router.add("GET", "counters", [&state](RouteContext &) { return Reply::ok(counters(state)); });
    router.add("POST", "counters/reset", [&state](RouteContext &) {
        state.counters = Counters{};
        return Reply::ok();
    });
    router.add("POST", "options", [&state](RouteContext &context) {
        const Json &body = context.body();
        // Every value is checked before any is applied: a refused request changes nothing.
        struct Range
        {
            const char *key;
            std::int64_t low;
            std::int64_t high;
        };
        // The upper limits of the members stored as int also keep the casts below lossless.
        static constexpr Range ranges[] = {
            {"pair_code_lifetime", 1, yearSeconds},  {"device_limit", 1, 1000},
            {"pair_failure_limit", 1, largestCount}, {"pair_source_failure_limit", 1, largestCount},
            {"pair_guess_limit", 1, largestCount},   {"deletion_pending", 0, yearSeconds},
        };
        // Called just for the exception it throws on a bad value; the result is dropped and the
        // values are read again below.
        for (const Range &range : ranges)
            integerIn(body, range.key, range.low, range.high);
        const auto mode = field::optionalString(body, "pair_mode");
        if (mode && *mode != "basic" && *mode != "approval")
            throw ServiceError(400, "invalid_request");
        if (mode)
            state.options.pairMode = *mode;
        // Read without bounds, since the loop above has already checked them. An absent option
        // keeps its value, so an empty body changes nothing and returns the current options.
        if (const auto value = optionalInteger(body, "pair_code_lifetime"))
            state.options.pairCodeLifetimeSeconds = *value;
        if (const auto value = optionalInteger(body, "device_limit"))
            state.options.deviceLimit = static_cast<int>(*value);
        if (const auto value = optionalInteger(body, "pair_failure_limit"))
            state.options.pairFailureLimit = static_cast<int>(*value);
        if (const auto value = optionalInteger(body, "pair_source_failure_limit"))
            state.options.pairSourceFailureLimit = static_cast<int>(*value);
        if (const auto value = optionalInteger(body, "pair_guess_limit"))
            state.options.pairGuessLimit = static_cast<int>(*value);
        if (const auto value = optionalInteger(body, "deletion_pending"))
            state.options.deletionPendingSeconds = *value;
        return Reply::ok(optionsOf(state));
    });
    router.add("POST", "close-stream", [&state](RouteContext &context) {
        const Json &body = context.body();
        const std::optional<std::string> error = field::optionalString(body, "error");
        // Filled completely before any stream is closed, so a malformed tag refuses the request
        // with every stream still open.
        std::map<std::string, std::string> wanted;
        if (const auto tags = body.find("tags"); tags != body.end() && !tags->is_null()) {
            if (!tags->is_object())
                throw ServiceError(400, "invalid_request");
            for (const auto &[key, value] : tags->items()) {
                if (!value.is_string())
                    throw ServiceError(400, "invalid_request");
                wanted[key] = value.get<std::string>();
            }
        }
        int closed = 0;
        // The list holds weak pointers, so a stream may be gone, or still exist but be closed
        // already; neither is counted.
        for (const auto &weak : state.streams) {
            const auto stream = weak.lock();
            if (!stream || !stream->isOpen())
                continue;
            // A stream may carry more tags than were asked for: wanting room "r1" matches a stream
            // tagged with that room and an account. With no tags wanted, all_of is true and every
            // open stream is closed.
            const bool matches =
                std::all_of(wanted.begin(), wanted.end(), [&stream](const auto &tag) {
                    const auto found = stream->tags.find(tag.first);
                    return found != stream->tags.end() && found->second == tag.second;
                });
            if (!matches)
                continue;
            if (error)
                stream->closeWithError(*error);
            else
                stream->close();
            ++closed;
        }
        Json data = Json::object();
        data["closed"] = closed;
        return Reply::ok(std::move(data));
    });
}

} // namespace keld
