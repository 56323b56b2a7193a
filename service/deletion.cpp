#include "service/deletion.h"

#include "service/crypto.h"
#include "service/errors.h"
#include "service/identity.h"
#include "service/route_context.h"
#include "service/router.h"
#include "service/service_state.h"

namespace keld::deletion {
namespace {

struct DeletionRequest
{
    std::string accountId;
    std::string proofHash;
};

DeletionRequest readRequest(RouteContext &context)
{
    const Json &body = context.body();
    const std::string &accountId = field::requireString(body, "account_id");
    const std::string &proof = field::requireString(body, "proof");
    if (!identity::isHexId(accountId, 32) || !identity::isHexId(proof, 64))
        throw ServiceError(400, "invalid_request");
    return {accountId, crypto::sha256Hex(proof)};
}

// The recorded deletion's reply, or none when there is no deletion under this proof.
std::optional<Json> recorded(ServiceState &state, const DeletionRequest &request)
{
    StatementUse query = state.database.statement(
        "SELECT done_at, removed_bindings FROM deletions WHERE account_id = ? AND proof_hash = ?");
    query.bind(1, request.accountId);
    query.bind(2, request.proofHash);
    if (!query.executeStep())
        return std::nullopt;
    Json data = Json::object();
    if (state.clock.nowMilliseconds() < query.getColumn(0).getInt64()) {
        data["status"] = "pending";
    } else {
        data["status"] = "deleted";
        data["removed_bindings"] = Json::parse(query.getColumn(1).getString());
    }
    query.reset();
    return data;
}

// The caller must be, or have been, a device of the account. A deletion retires every binding,
// so its own status query is answered to a retired binding of that account too.
void requireFormerDevice(RouteContext &context, const DeletionRequest &request)
{
    const std::optional<Credential> credential = identity::credentialOf(context.request);
    const std::optional<Binding> binding =
        credential ? identity::verified(context.state, *credential) : std::nullopt;
    if (!binding || binding->accountId != request.accountId
        || binding->status == BindingStatus::Candidate)
        throw ServiceError(401, "unauthorized");
}

// The active device of the account named in the body.
void requireOwner(RouteContext &context, const DeletionRequest &request)
{
    const Binding binding = identity::requireAccount(context);
    if (*binding.accountId != request.accountId)
        throw ServiceError(403, "forbidden");
}

Reply status(RouteContext &context)
{
    const DeletionRequest request = readRequest(context);
    if (std::optional<Json> data = recorded(context.state, request)) {
        requireFormerDevice(context, request);
        return Reply::ok(std::move(*data));
    }
    requireOwner(context, request);
    Json data = Json::object();
    data["status"] = "unknown";
    return Reply::ok(std::move(data));
}

Reply remove(RouteContext &context, bool withTransfer)
{
    const DeletionRequest request = readRequest(context);
    const Json &body = context.body();
    if (!field::requireBool(body, "confirmed"))
        throw ServiceError(400, "confirmation_required");
    ServiceState &state = context.state;
    SQLite::Transaction transaction(state.database.handle());
    // One deletion per proof: a repeat after a lost reply reads the first one.
    if (std::optional<Json> data = recorded(state, request)) {
        requireFormerDevice(context, request);
        return Reply::ok(std::move(*data));
    }
    requireOwner(context, request);

    Json removed = Json::array();
    if (withTransfer) {
        const std::string &candidateId = field::requireString(body, "abandon_candidate_id");
        const std::string &secret = field::requireString(body, "abandon_candidate_secret");
        if (!identity::isHexId(candidateId, 32) || !identity::isHexId(secret, 64))
            throw ServiceError(401, "unauthorized");
        const std::optional<Binding> candidate = identity::verified(state, {candidateId, secret});
        if (!candidate)
            throw ServiceError(401, "unauthorized");
        if (candidate->status == BindingStatus::Active)
            throw ServiceError(409, "transfer_completed");
        identity::setStatus(state, candidate->id, BindingStatus::Retired, candidate->accountId);
        removed.push_back(candidate->id);
    }

    StatementUse bindings =
        state.database.statement("SELECT id FROM bindings WHERE account_id = ? AND status != "
                                 "'retired' ORDER BY created_at, id");
    bindings.bind(1, request.accountId);
    while (bindings.executeStep())
        removed.push_back(bindings.getColumn(0).getString());
    const std::int64_t now = state.clock.nowMilliseconds();
    StatementUse retire =
        state.database.statement("UPDATE bindings SET status = 'retired' WHERE account_id = ?");
    retire.bind(1, request.accountId);
    retire.exec();
    state.bindingCache.clear();
    StatementUse account =
        state.database.statement("UPDATE accounts SET deleted_at = ? WHERE id = ?");
    account.bind(1, now);
    account.bind(2, request.accountId);
    account.exec();
    StatementUse codes =
        state.database.statement("UPDATE pair_codes SET status = 'cancelled' WHERE account_id = ? "
                                 "AND status IN ('open', 'requested')");
    codes.bind(1, request.accountId);
    codes.exec();
    StatementUse insert = state.database.statement(
        "INSERT INTO deletions (account_id, proof_hash, requested_at, done_at, removed_bindings) "
        "VALUES (?, ?, ?, ?, ?)");
    insert.bind(1, request.accountId);
    insert.bind(2, request.proofHash);
    insert.bind(3, now);
    insert.bind(4, now + state.options.deletionPendingSeconds * 1000);
    insert.bind(5, removed.dump());
    insert.exec();
    std::optional<Json> data = recorded(state, request);
    transaction.commit();
    return Reply::ok(std::move(*data));
}

} // namespace

void registerRoutes(Router &router)
{
    router.add("POST", "auth/delete/status", status);
    router.add("POST", "auth/delete", [](RouteContext &context) { return remove(context, false); });
    router.add("POST", "auth/delete/with-transfer",
               [](RouteContext &context) { return remove(context, true); });
}

} // namespace keld::deletion
