/*
 * Links a new device to an existing account by a short-lived code. A code starts open; in basic
 * mode the candidate redeems it at once, in approval mode the candidate's request moves it to
 * requested and gives both sides a phrase, and the owner's approval then links it. Cancelling ends
 * a live code, and expiry is worked out on reading, not stored. A handler that changes a code
 * holds one transaction, so a refusal leaves the codes as they were, while the counts of wrong
 * guesses live in memory and survive the rollback. Candidates pass checkAttempts before liveCode
 * looks a code up.
 */
#include "service/pairing.h"

#include "service/errors.h"
#include "service/identity.h"
#include "service/route_context.h"
#include "service/router.h"
#include "service/service_state.h"

#include "rules/match.h"

#include <algorithm>
#include <cstring>

namespace keld::pairing {
namespace {

// One row of pair_codes with the status it has now (an open or requested code past its expiry
// reads as "expired").
struct PairCode
{
    std::string id;
    std::string code;
    std::string accountId;
    std::string mode;
    // Stored values are open, requested, linked and cancelled; "expired" is set by readCode and
    // never written back.
    std::string status;
    // In milliseconds, like createdAt; the lifetime option is in seconds.
    std::int64_t expiresAt = 0;
    std::int64_t createdAt = 0;
    // Empty until a candidate requests or redeems the code.
    std::optional<std::string> candidateId;
    // Set by an approval request; a code linked in basic mode has none.
    std::optional<std::string> phrase;
};

constexpr const char *codeColumns =
    "id, code, account_id, mode, status, expires_at, candidate_id, phrase, created_at";

PairCode readCode(ServiceState &state, SQLite::Statement &row)
{
    PairCode code;
    code.id = row.getColumn(0).getString();
    code.code = row.getColumn(1).getString();
    code.accountId = row.getColumn(2).getString();
    code.mode = row.getColumn(3).getString();
    code.status = row.getColumn(4).getString();
    code.expiresAt = row.getColumn(5).getInt64();
    if (!row.getColumn(6).isNull())
        code.candidateId = row.getColumn(6).getString();
    if (!row.getColumn(7).isNull())
        code.phrase = row.getColumn(7).getString();
    code.createdAt = row.getColumn(8).getInt64();
    // Linked and cancelled codes keep their status past the expiry, since only a live code can run
    // out. At the exact expiry millisecond a code already counts as expired.
    const bool live = code.status == "open" || code.status == "requested";
    if (live && state.clock.nowMilliseconds() >= code.expiresAt)
        code.status = "expired";
    return code;
}

// Returns the newest matching code, since a candidate may appear on several over time. The
// condition becomes part of the SQL, so it must be fixed text with one placeholder; anything from
// a request goes in as the value.
std::optional<PairCode> codeWhere(ServiceState &state, const std::string &condition,
                                  const std::string &value)
{
    StatementUse query =
        state.database.statement(std::string("SELECT ") + codeColumns + " FROM pair_codes WHERE "
                                 + condition + " ORDER BY created_at DESC, rowid DESC LIMIT 1");
    query.bind(1, value);
    if (!query.executeStep())
        return std::nullopt;
    PairCode code = readCode(state, *query);
    query.reset();
    return code;
}

// Overwrites candidate and phrase together with the status: an empty optional stores NULL, so a
// caller that means to keep them has to pass the old values back.
void updateCode(ServiceState &state, const std::string &id, const std::string &status,
                const std::optional<std::string> &candidateId,
                const std::optional<std::string> &phrase)
{
    StatementUse update = state.database.statement(
        "UPDATE pair_codes SET status = ?, candidate_id = ?, phrase = ? WHERE id = ?");
    update.bind(1, status);
    if (candidateId)
        update.bind(2, *candidateId);
    else
        update.bind(2);
    if (phrase)
        update.bind(3, *phrase);
    else
        update.bind(3);
    update.bind(4, id);
    update.exec();
}

bool isCodeText(const std::string &text)
{
    if (text.size() != static_cast<std::size_t>(Random::codeLength))
        return false;
    for (char c : text) {
        // strchr also finds the alphabet's terminating null, so a null character in the text needs
        // its own check.
        if (std::strchr(Random::codeAlphabet, c) == nullptr || c == '\0')
            return false;
    }
    return true;
}

// Wrong guesses are limited three ways, each within a window: per candidate credential, per
// source address, and from everyone together. The credential alone would not do, since a refused
// attempt stores nothing and a fresh credential costs nothing; the source limit stops one
// address; the limit for everyone bounds the guesses made at the live codes however many
// addresses make them. Past a limit attempts are refused unchecked, a right code as well, so no
// guess beyond it can hit; a code itself is never spent by guesses, so its owner links once the
// window is over.
using Guesses = ServiceState::PairGuesses;

// Window times are in milliseconds, the option in seconds: with 60, a window begun at 1000 is open
// up to 60999 and closed at 61000. A clock set back to before the start closes it too, so it
// cannot linger.
bool windowOpen(const ServiceState &state, const Guesses::Window &window, std::int64_t now)
{
    return now - window.since < state.options.pairFailureWindowSeconds * 1000
           && now >= window.since;
}

// Drops windows that have closed, once the maps have grown past the last sweep's size:
// amortised constant work per guess.
void sweepGuesses(ServiceState &state, std::int64_t now)
{
    Guesses &guesses = state.pairGuesses;
    if (guesses.byCredential.size() + guesses.bySource.size() < guesses.sweepAt)
        return;
    std::erase_if(guesses.byCredential,
                  [&](const auto &entry) { return !windowOpen(state, entry.second, now); });
    std::erase_if(guesses.bySource,
                  [&](const auto &entry) { return !windowOpen(state, entry.second, now); });
    // After a sweep the next one waits until the survivors have doubled, but at least for 64
    // entries: 100 left means 200, 10 left means 64.
    guesses.sweepAt =
        std::max<std::size_t>(64, 2 * (guesses.byCredential.size() + guesses.bySource.size()));
}

// Refuses a candidate, or a source, that has failed too many codes lately.
void checkAttempts(RouteContext &context, const std::string &bindingId)
{
    ServiceState &state = context.state;
    const std::int64_t now = state.clock.nowMilliseconds();
    Guesses &guesses = state.pairGuesses;
    const auto limited = [&](std::unordered_map<std::string, Guesses::Window> &map,
                             const std::string &key, int limit) {
        const auto found = map.find(key);
        if (found == map.end())
            return false;
        if (!windowOpen(state, found->second, now)) {
            map.erase(found);
            return false;
        }
        return found->second.count >= limit;
    };
    // Counts hold failures already made, so with a candidate limit of 5 the fifth wrong code is
    // still answered as invalid and the next attempt gets the 429. The throw comes before any
    // lookup, and a refused attempt adds to no count.
    const bool everyoneLimited = windowOpen(state, guesses.everyone, now)
                                 && guesses.everyone.count >= state.options.pairGuessLimit;
    if (everyoneLimited || limited(guesses.byCredential, bindingId, state.options.pairFailureLimit)
        || limited(guesses.bySource, context.request.source, state.options.pairSourceFailureLimit))
        throw ServiceError(429, "rate_limited");
}

// Counts one wrong guess against the candidate, the source and everyone, then throws. The
// enclosing transaction rolls back, taking a newly registered candidate with it, but the counts
// are in memory and stay.
[[noreturn]] void invalidCode(RouteContext &context, const std::string &bindingId)
{
    ServiceState &state = context.state;
    const std::int64_t now = state.clock.nowMilliseconds();
    Guesses &guesses = state.pairGuesses;
    // A window that has closed, or has counted nothing yet, restarts now; otherwise the guess adds
    // to the one running, whose start does not move, so the window is fixed and not sliding.
    for (Guesses::Window *window : {&guesses.byCredential[bindingId],
                                    &guesses.bySource[context.request.source], &guesses.everyone}) {
        if (window->count == 0 || !windowOpen(state, *window, now))
            *window = Guesses::Window{0, now};
        ++window->count;
    }
    sweepGuesses(state, now);
    throw ServiceError(400, "invalid_code");
}

// The live code a candidate typed, or 400 "invalid_code".
PairCode liveCode(RouteContext &context, const std::string &bindingId, const Json &body)
{
    ServiceState &state = context.state;
    const std::string &text = field::requireString(body, "code");
    // Text that cannot be a code counts as a wrong guess just as an unknown code does, and both
    // give the same answer.
    if (!isCodeText(text))
        invalidCode(context, bindingId);
    std::optional<PairCode> code =
        codeWhere(state, "code = ? AND status IN ('open', 'requested')", text);
    if (!code || code->status == "expired")
        invalidCode(context, bindingId);
    return *code;
}

int activeBindings(ServiceState &state, const std::string &accountId)
{
    StatementUse query = state.database.statement(
        "SELECT COUNT(*) FROM bindings WHERE account_id = ? AND status = 'active'");
    query.bind(1, accountId);
    query.executeStep();
    const int count = query.getColumn(0).getInt();
    query.reset();
    return count;
}

bool accountLive(ServiceState &state, const std::string &accountId)
{
    StatementUse query =
        state.database.statement("SELECT 1 FROM accounts WHERE id = ? AND deleted_at IS NULL");
    query.bind(1, accountId);
    const bool live = query.executeStep();
    query.reset();
    return live;
}

// Moves a candidate binding onto the code's account.
void link(ServiceState &state, const PairCode &code, const std::string &bindingId,
          const std::optional<std::string> &phrase)
{
    // The account may have been deleted since the code was issued.
    if (!accountLive(state, code.accountId))
        throw ServiceError(409, "CANDIDATE_UNAVAILABLE");
    // With a limit of 8, an account with 7 active devices gains its eighth and one with 8 is
    // refused. The count and the link belong in the caller's one transaction to stay consistent.
    if (activeBindings(state, code.accountId) >= state.options.deviceLimit)
        throw ServiceError(409, "DEVICE_LIMIT");
    identity::setStatus(state, bindingId, BindingStatus::Active, code.accountId);
    updateCode(state, code.id, "linked", bindingId, phrase);
}

Reply issue(RouteContext &context)
{
    const std::optional<std::string> flow = field::optionalString(context.body(), "flow");
    ServiceState &state = context.state;
    SQLite::Transaction transaction(state.database.handle());
    const Binding owner = identity::requireAccount(context);
    // Basic mode takes both the service option and a client that asks for "basic-v1"; a missing or
    // different flow gets approval.
    const std::string mode =
        state.options.pairMode == "basic" && flow == "basic-v1" ? "basic" : "approval";
    // Codes are unique among live codes.
    std::string code;
    // An expired code with the same text does not count as a clash, since liveCode would refuse it
    // anyway. Attempts count from 0, so the 102nd clash in a row gives up with 503.
    for (int attempt = 0;; ++attempt) {
        code = state.random.code();
        const std::optional<PairCode> clash =
            codeWhere(state, "code = ? AND status IN ('open', 'requested')", code);
        if (!clash || clash->status == "expired")
            break;
        if (attempt > 100)
            throw ServiceError(503, "unavailable");
    }
    const std::string id = state.random.hexId(32);
    const std::int64_t now = state.clock.nowMilliseconds();
    StatementUse insert = state.database.statement(
        "INSERT INTO pair_codes (id, code, account_id, owner_binding, mode, status, created_at, "
        "expires_at) VALUES (?, ?, ?, ?, ?, 'open', ?, ?)");
    insert.bind(1, id);
    insert.bind(2, code);
    insert.bind(3, *owner.accountId);
    insert.bind(4, owner.id);
    insert.bind(5, mode);
    insert.bind(6, now);
    insert.bind(7, now + state.options.pairCodeLifetimeSeconds * 1000);
    insert.exec();
    transaction.commit();
    Json data = Json::object();
    data["id"] = id;
    data["code"] = code;
    data["mode"] = mode;
    data["expires_in"] = state.options.pairCodeLifetimeSeconds;
    return Reply::ok(std::move(data));
}

// The owner's code with this id, or 404 "not_found".
PairCode ownedCode(RouteContext &context, const Binding &owner)
{
    const std::string &id = field::requireString(context.body(), "id");
    std::optional<PairCode> code = codeWhere(context.state, "id = ?", id);
    // A code of another account gets the same 404 as an unknown id, so the answer does not reveal
    // that it exists.
    if (!code || code->accountId != *owner.accountId)
        throw ServiceError(404, "not_found");
    return *code;
}

Reply cancel(RouteContext &context)
{
    context.body();
    ServiceState &state = context.state;
    SQLite::Transaction transaction(state.database.handle());
    const Binding owner = identity::requireAccount(context);
    const PairCode code = ownedCode(context, owner);
    // Cancelling a code that is already linked, cancelled or expired changes nothing and still
    // succeeds. The candidate and phrase are kept so that status can still find the code by
    // candidate and report "cancelled".
    if (code.status == "open" || code.status == "requested")
        updateCode(state, code.id, "cancelled", code.candidateId, code.phrase);
    transaction.commit();
    return Reply::ok();
}

Reply pending(RouteContext &context)
{
    const Binding owner = identity::requireAccount(context);
    ServiceState &state = context.state;
    StatementUse query = state.database.statement(
        std::string("SELECT ") + codeColumns
        + " FROM pair_codes WHERE account_id = ? AND status = 'requested' ORDER BY created_at");
    query.bind(1, *owner.accountId);
    Json list = Json::array();
    while (query.executeStep()) {
        const PairCode code = readCode(state, *query);
        // The query sees the stored status, so rows that have expired since are left out here.
        if (code.status != "requested")
            continue;
        Json entry = Json::object();
        entry["id"] = code.id;
        entry["phrase"] = code.phrase.value_or("");
        // Rounds up to whole seconds: 1500 ms left gives 2499 / 1000 = 2, and even 1 ms left gives
        // 1 rather than 0.
        entry["expires_in"] = (code.expiresAt - state.clock.nowMilliseconds() + 999) / 1000;
        list.push_back(std::move(entry));
    }
    return Reply::ok(std::move(list));
}

Reply approve(RouteContext &context)
{
    context.body();
    ServiceState &state = context.state;
    SQLite::Transaction transaction(state.database.handle());
    const Binding owner = identity::requireAccount(context);
    const PairCode code = ownedCode(context, owner);
    if (code.status != "requested" || !code.candidateId)
        throw ServiceError(409, "CANDIDATE_UNAVAILABLE");
    // The candidate may have abandoned the transfer or linked through another code since its
    // request, so its status is read afresh.
    const std::optional<Binding> candidate = identity::find(state, *code.candidateId);
    if (!candidate || candidate->status != BindingStatus::Candidate)
        throw ServiceError(409, "CANDIDATE_UNAVAILABLE");
    link(state, code, candidate->id, code.phrase);
    transaction.commit();
    Json data = Json::object();
    data["status"] = "linked";
    return Reply::ok(std::move(data));
}

// The candidate behind the request; an existing device may not act as one.
Binding requireCandidate(RouteContext &context)
{
    // May insert a binding for an unknown credential, so the callers open their transaction first.
    // An active binding is let through: request refuses it, redeem treats it as a possible repeat.
    Binding binding =
        identity::requireCredential(context, identity::UnknownCredential::RegisterCandidate);
    if (binding.status == BindingStatus::Revoked || binding.status == BindingStatus::Retired)
        throw ServiceError(401, "unauthorized");
    return binding;
}

Reply request(RouteContext &context)
{
    const Json &body = context.body();
    ServiceState &state = context.state;
    SQLite::Transaction transaction(state.database.handle());
    const Binding candidate = requireCandidate(context);
    if (candidate.status != BindingStatus::Candidate)
        throw ServiceError(403, "forbidden");
    checkAttempts(context, candidate.id);
    const PairCode code = liveCode(context, candidate.id, body);
    if (code.mode == "basic")
        throw ServiceError(403, "forbidden");
    std::optional<std::string> phrase = code.phrase;
    // A code already claimed by another candidate counts as a wrong guess and looks like an
    // unknown code. The candidate that claimed it gets its stored phrase again, so repeating a
    // request changes nothing.
    if (code.status == "requested" && code.candidateId != candidate.id)
        invalidCode(context, candidate.id);
    if (code.status == "open") {
        phrase = state.random.phrase();
        updateCode(state, code.id, "requested", candidate.id, phrase);
    }
    transaction.commit();
    Json data = Json::object();
    data["phrase"] = *phrase;
    return Reply::ok(std::move(data));
}

Reply redeem(RouteContext &context)
{
    const Json &body = context.body();
    const std::string &target = field::requireString(body, "target_id");
    field::optionalString(body, "from");
    ServiceState &state = context.state;
    SQLite::Transaction transaction(state.database.handle());
    const Binding candidate = requireCandidate(context);
    if (target != candidate.id)
        throw ServiceError(400, "selection_changed");

    Json data = Json::object();
    data["status"] = "linked";
    data["mode"] = "basic";
    if (candidate.status == BindingStatus::Active) {
        // A repeat after the reply was lost: the code this candidate already redeemed.
        const std::optional<PairCode> redeemed = codeWhere(state, "candidate_id = ?", candidate.id);
        // The code is read by hand here because a missing or non-text one must end in the 409
        // below, not in an error from requireString.
        const std::string *text = body.contains("code") && body["code"].is_string()
                                      ? &body["code"].get_ref<const std::string &>()
                                      : nullptr;
        if (!redeemed || redeemed->status != "linked" || !text || redeemed->code != *text)
            throw ServiceError(409, "CANDIDATE_UNAVAILABLE");
        data["account_id"] = *candidate.accountId;
        context.account = candidate.accountId;
        return Reply::ok(std::move(data));
    }
    checkAttempts(context, candidate.id);
    const PairCode code = liveCode(context, candidate.id, body);
    if (code.mode != "basic")
        throw ServiceError(403, "forbidden");
    link(state, code, candidate.id, std::nullopt);
    transaction.commit();
    // Success clears the failures of this credential only; those of the source and of everyone
    // still count. It waits for the commit, so a failed one leaves the counts alone.
    state.pairGuesses.byCredential.erase(candidate.id);
    data["account_id"] = code.accountId;
    context.account = code.accountId;
    return Reply::ok(std::move(data));
}

Reply abandon(RouteContext &context)
{
    const std::string &target = field::requireString(context.body(), "target_id");
    ServiceState &state = context.state;
    SQLite::Transaction transaction(state.database.handle());
    const Binding candidate =
        identity::requireCredential(context, identity::UnknownCredential::Refuse);
    if (target != candidate.id)
        throw ServiceError(400, "selection_changed");
    // Once linked, the transfer can no longer be undone from the candidate's side. A binding
    // already retired or revoked is left as it is and gets the same "retired" reply, so a repeat
    // is answered like the first call.
    if (candidate.status == BindingStatus::Active)
        throw ServiceError(409, "transfer_completed");
    if (candidate.status == BindingStatus::Candidate)
        identity::setStatus(state, candidate.id, BindingStatus::Retired, std::nullopt);
    transaction.commit();
    Json data = Json::object();
    data["status"] = "retired";
    return Reply::ok(std::move(data));
}

Reply status(RouteContext &context)
{
    ServiceState &state = context.state;
    const Binding binding =
        identity::requireCredential(context, identity::UnknownCredential::Refuse);
    if (const std::string *target = context.request.queryValue("target_id");
        target && *target != binding.id)
        throw ServiceError(400, "selection_changed");
    // Finds the newest code this binding requested or redeemed. An active device may have none, in
    // which case the mode falls back to the option.
    const std::optional<PairCode> code = codeWhere(state, "candidate_id = ?", binding.id);
    Json data = Json::object();
    switch (binding.status) {
    case BindingStatus::Active:
        data["status"] = "linked";
        data["mode"] = code ? code->mode : state.options.pairMode;
        data["account_id"] = *binding.accountId;
        break;
    case BindingStatus::Revoked:
    case BindingStatus::Retired:
        data["status"] = "retired";
        data["mode"] = code ? code->mode : state.options.pairMode;
        break;
    case BindingStatus::Candidate:
        if (!code)
            throw ServiceError(400, "invalid_code");
        // A candidate sees requested as "pending"; cancelled and expired go out under their own
        // names.
        data["status"] = code->status == "requested" ? "pending" : code->status;
        data["mode"] = code->mode;
        break;
    }
    if (code && code->phrase)
        data["phrase"] = *code->phrase;
    return Reply::ok(std::move(data));
}

Reply bindings(RouteContext &context)
{
    const Binding caller = identity::requireAccount(context);
    ServiceState &state = context.state;
    StatementUse query = state.database.statement(
        "SELECT id, status, label, last_seen FROM bindings "
        "WHERE account_id = ? AND status IN ('active', 'revoked') ORDER BY created_at, id");
    query.bind(1, *caller.accountId);
    Json list = Json::array();
    while (query.executeStep()) {
        Json entry = Json::object();
        entry["id"] = query.getColumn(0).getString();
        entry["revoked"] = query.getColumn(1).getString() == "revoked";
        entry["current"] = entry["id"] == caller.id;
        entry["label"] = query.getColumn(2).getString();
        entry["last_seen"] = rules::formatIsoUtc(query.getColumn(3).getInt64());
        list.push_back(std::move(entry));
    }
    return Reply::ok(std::move(list));
}

Reply revoke(RouteContext &context)
{
    const Json &body = context.body();
    const std::string &id = field::requireString(body, "id");
    bool confirmedLast = false;
    if (const auto found = body.find("confirmed_last"); found != body.end() && !found->is_null())
        confirmedLast = field::requireBool(body, "confirmed_last");
    ServiceState &state = context.state;
    SQLite::Transaction transaction(state.database.handle());
    const Binding caller = identity::requireAccount(context);
    const std::optional<Binding> target = identity::find(state, id);
    // Unknown, foreign, retired and candidate bindings all give the same 404. An already revoked
    // one passes and is left alone, so a repeat succeeds.
    if (!target || target->accountId != caller.accountId || target->status == BindingStatus::Retired
        || target->status == BindingStatus::Candidate)
        throw ServiceError(404, "not_found");
    if (target->status == BindingStatus::Active) {
        // The caller is itself active, so a count of 1 means it is about to revoke itself and
        // leave the account without a device.
        if (activeBindings(state, *caller.accountId) <= 1 && !confirmedLast)
            throw ServiceError(409, "last_device_confirmation_required");
        identity::setStatus(state, target->id, BindingStatus::Revoked, target->accountId);
    }
    transaction.commit();
    return Reply::ok();
}

} // namespace

// The seven POST handlers read a body and work in one transaction each; the three GET handlers do
// neither.
void registerRoutes(Router &router)
{
    router.add("POST", "auth/pair", issue);
    router.add("POST", "auth/pair/cancel", cancel);
    router.add("GET", "auth/pair/pending", pending);
    router.add("POST", "auth/pair/approve", approve);
    router.add("POST", "auth/pair/request", request);
    router.add("POST", "auth/pair/redeem", redeem);
    router.add("POST", "auth/pair/abandon", abandon);
    router.add("GET", "auth/pair/status", status);
    router.add("GET", "auth/bindings", bindings);
    router.add("POST", "auth/revoke", revoke);
}

} // namespace keld::pairing
