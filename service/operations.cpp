/*
 * Serves an account's feed of operations: it applies client actions once per id, looks operations
 * up, pages through them, and lets other code append entries. An action runs in one transaction
 * that covers the repeat check, the handler, the saved progress and the new row, so a throw on the
 * way leaves none of them. Rows become wire objects in two places, readOperation from a stored row
 * and append from the values just inserted, and the two must build the same keys in the same
 * order. The append functions open no transaction themselves and rely on the caller's.
 */
#include "service/operations.h"

#include "service/accounts.h"
#include "service/actions.h"
#include "service/decimal.h"
#include "service/errors.h"
#include "service/identity.h"
#include "service/route_context.h"
#include "service/router.h"
#include "service/service_state.h"

#include <limits>

namespace keld::operations {
namespace {

// readOperation picks these columns by position, 0 for seq to 9 for reply, so the order here and
// the indexes there change together. submitAction adds request after them and reads it as column
// 10.
constexpr const char *operationColumns =
    "seq, operation_id, source, action, session_id, epoch, terminal, occurred_at, committed_at, "
    "reply";

// Accepts 1 to 100 ASCII letters, digits, underscores or hyphens. submitAction holds the operation
// id to the same rule as the action name.
bool isActionName(const std::string &text)
{
    if (text.empty() || text.size() > 100)
        return false;
    for (char c : text) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
                             || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!allowed)
            return false;
    }
    return true;
}

Json nullable(const SQLite::Column &column)
{
    return column.isNull() ? Json(nullptr) : Json(column.getString());
}

// The wire object of the row the statement stands on (columns as operationColumns).
Json readOperation(ServiceState &state, SQLite::Statement &row)
{
    Json operation = Json::object();
    operation["operation_id"] = row.getColumn(1).getString();
    // The cursor is decimal text: offset "1000" and sequence 5 give "1005". listOperations takes
    // the offset off again.
    operation["cursor"] = decimal::add(state.options.cursorOffset, row.getColumn(0).getInt64());
    operation["source"] = row.getColumn(2).getString();
    operation["action"] = row.getColumn(3).getString();
    operation["session_id"] = nullable(row.getColumn(4));
    operation["epoch"] = nullable(row.getColumn(5));
    operation["terminal"] = row.getColumn(6).getInt() != 0;
    operation["occurred_at"] = row.getColumn(7).getInt64();
    operation["committed_at"] = row.getColumn(8).getInt64();
    operation["reply"] = Json::parse(row.getColumn(9).getString());
    return operation;
}

Reply submitAction(RouteContext &context)
{
    const Json &body = context.body();
    const std::string &id = field::requireString(body, "id");
    const std::string &action = field::requireString(body, "action");
    const Json &payload = field::requireObject(body, "payload");
    if (!isActionName(id) || !isActionName(action))
        throw ServiceError(400, "invalid_action");

    // This text decides whether a later request is a repeat. Dumping the parsed body drops
    // differences in whitespace, but ordered_json keeps the payload's keys as they came, so the
    // same fields in another order give another text.
    Json canonical = Json::object();
    canonical["action"] = action;
    canonical["payload"] = payload;
    const std::string request = canonical.dump();

    ServiceState &state = context.state;
    SQLite::Transaction transaction(state.database.handle());
    const Binding binding = identity::requireAccount(context);
    const std::string &accountId = *binding.accountId;

    // A repeat of an applied action returns the first operation; the same id with other content
    // is refused so a client cannot overwrite what it already did.
    StatementUse existing = state.database.statement(std::string("SELECT ") + operationColumns
                                                     + ", request FROM operations "
                                                       "WHERE account_id = ? AND operation_id = ?");
    existing.bind(1, accountId);
    existing.bind(2, id);
    if (existing.executeStep()) {
        // An operation stored without a request, as appendEvent does, can never match, so an
        // action sent under its id is a conflict.
        const bool same =
            !existing.getColumn(10).isNull() && existing.getColumn(10).getString() == request;
        if (!same)
            throw ServiceError(409, "conflict");
        Json operation = readOperation(state, *existing);
        existing.reset();
        return Reply::ok(std::move(operation));
    }
    existing.reset();

    // Looked up only after the repeat check, so a repeat gets its stored operation without needing
    // a handler.
    const auto handler = state.actions.find(action);
    if (handler == state.actions.end())
        throw ServiceError(400, "invalid_action");
    ActionContext actionContext(state, accountId, payload, accounts::progress(state, accountId));
    Json reply = handler->second(actionContext);
    if (actionContext.progressChanged)
        accounts::setProgress(state, accountId, actionContext.progress);

    NewOperation operation;
    operation.operationId = id;
    operation.source = "public";
    operation.action = action;
    operation.request = request;
    operation.occurredAt = state.clock.nowSeconds();
    operation.reply = std::move(reply);
    Json stored = append(state, accountId, operation);
    transaction.commit();
    // Kept for the test-control routes alone: an entry per action id would otherwise grow
    // with every id a client ever sends.
    if (state.options.testControl)
        ++state.counters.appliedActions[id];
    return Reply::ok(std::move(stored));
}

// The account is part of the lookup, so another account's operation gives the same 404 as an
// unknown id.
Reply operationById(RouteContext &context)
{
    const Binding binding = identity::requireAccount(context);
    ServiceState &state = context.state;
    StatementUse query = state.database.statement(std::string("SELECT ") + operationColumns
                                                  + " FROM operations "
                                                    "WHERE account_id = ? AND operation_id = ?");
    query.bind(1, *binding.accountId);
    query.bind(2, context.param("id"));
    if (!query.executeStep())
        throw ServiceError(404, "not_found");
    Json operation = readOperation(state, *query);
    query.reset();
    return Reply::ok(std::move(operation));
}

// With "after" the page holds the first operations past that cursor; without it, the newest ones.
// Both come in ascending order. In a feed with sequences 1 to 100 and the default limit of 64, no
// cursor gives 37 to 100, and a cursor at sequence 10 gives 11 to 74.
Reply listOperations(RouteContext &context)
{
    const Binding binding = identity::requireAccount(context);
    ServiceState &state = context.state;
    const Request &request = context.request;

    std::int64_t limit = 64;
    if (const std::string *text = request.queryValue("limit")) {
        const std::optional<std::string> value = decimal::canonical(*text);
        // The length check comes before stoll: nine digits always fit, so the conversion cannot
        // overflow.
        if (!value || value->size() > 9)
            throw ServiceError(400, "invalid_request");
        limit = std::stoll(*value);
        if (limit < 1 || limit > state.options.operationsPageLimit)
            throw ServiceError(400, "invalid_request");
    }
    bool terminalOnly = false;
    if (const std::string *text = request.queryValue("terminal")) {
        if (*text != "true" && *text != "false")
            throw ServiceError(400, "invalid_request");
        terminalOnly = *text == "true";
    }
    // With offset "1000", "after" 1005 becomes sequence 5 and 900 becomes 0, which lets every row
    // through. A cursor too far above the offset is capped at the largest 64-bit value, which
    // gives an empty page rather than an overflow.
    std::optional<std::int64_t> afterSequence;
    if (const std::string *text = request.queryValue("after")) {
        const std::optional<std::string> after = decimal::canonical(*text);
        if (!after)
            throw ServiceError(400, "invalid_request");
        // Cursors are offset + sequence with sequence >= 1; a cursor below the offset is before
        // everything.
        afterSequence =
            decimal::compare(*after, state.options.cursorOffset) < 0
                ? 0
                : static_cast<std::int64_t>(decimal::differenceCapped(
                    *after, state.options.cursorOffset, std::numeric_limits<std::int64_t>::max()));
    }

    const std::string filter = std::string(" FROM operations WHERE account_id = ?")
                               + (terminalOnly ? " AND terminal = 1" : "");
    // The newest rows can only be cut off in descending order, so the inner query picks them and
    // the outer one turns them round.
    StatementUse query = state.database.statement(
        afterSequence ? std::string("SELECT ") + operationColumns + filter
                            + " AND seq > ? ORDER BY seq ASC LIMIT ?"
                      : std::string("SELECT * FROM (SELECT ") + operationColumns + filter
                            + " ORDER BY seq DESC LIMIT ?) ORDER BY seq ASC");
    // The number of placeholders depends on the "after" filter, hence the running index; the binds
    // must follow the order in the SQL text.
    int index = 1;
    query.bind(index++, *binding.accountId);
    if (afterSequence)
        query.bind(index++, *afterSequence);
    query.bind(index++, limit);
    Json list = Json::array();
    while (query.executeStep())
        list.push_back(readOperation(state, *query));
    return Reply::ok(std::move(list));
}

} // namespace

void registerRoutes(Router &router)
{
    router.add("POST", "actions", submitAction);
    router.add("GET", "operations/{id}", operationById);
    router.add("GET", "operations", listOperations);
}

namespace {

// What the insert itself decides, handed back so that append can build the wire object without a
// query.
struct Inserted
{
    std::int64_t sequence = 0;
    std::int64_t committedAt = 0;
};

// Adds one row and returns its sequence, which is the rowid SQLite gave it. The rowid is read
// straight after exec, because another insert on this connection would replace it.
Inserted insertOperation(ServiceState &state, const std::string &accountId,
                         const NewOperation &operation)
{
    StatementUse insert = state.database.statement(
        "INSERT INTO operations (account_id, operation_id, source, action, request, session_id, "
        "epoch, terminal, occurred_at, committed_at, reply) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    const auto bindOptional = [&insert](int index, const std::optional<std::string> &value) {
        if (value)
            insert.bind(index, *value);
        else
            insert.bind(index);
    };
    insert.bind(1, accountId);
    insert.bind(2, operation.operationId);
    insert.bind(3, operation.source);
    insert.bind(4, operation.action);
    bindOptional(5, operation.request);
    bindOptional(6, operation.sessionId);
    bindOptional(7, operation.epoch);
    insert.bind(8, operation.terminal ? 1 : 0);
    insert.bind(9, operation.occurredAt);
    // One reading of the clock serves both the row and the caller, so append reports exactly the
    // stored time.
    const std::int64_t committedAt = state.clock.nowSeconds();
    insert.bind(10, committedAt);
    // Text the caller wrote itself takes precedence over reply. It is bound without a copy, so
    // operation must stay alive and unchanged until exec has run.
    if (operation.replyText.empty())
        insert.bind(11, operation.reply.dump());
    else
        (*insert).bindNoCopy(11, operation.replyText);
    insert.exec();
    return Inserted{state.database.handle().getLastInsertRowid(), committedAt};
}

} // namespace

std::string appendForCursor(ServiceState &state, const std::string &accountId,
                            const NewOperation &operation)
{
    return decimal::add(state.options.cursorOffset,
                        insertOperation(state, accountId, operation).sequence);
}

Json append(ServiceState &state, const std::string &accountId, const NewOperation &operation)
{
    const auto [sequence, committedAt] = insertOperation(state, accountId, operation);

    // The row as readOperation would read it back, without reading it.
    const auto optional = [](const std::optional<std::string> &value) {
        return value ? Json(*value) : Json(nullptr);
    };
    Json stored = Json::object();
    stored["operation_id"] = operation.operationId;
    stored["cursor"] = decimal::add(state.options.cursorOffset, sequence);
    stored["source"] = operation.source;
    stored["action"] = operation.action;
    stored["session_id"] = optional(operation.sessionId);
    stored["epoch"] = optional(operation.epoch);
    stored["terminal"] = operation.terminal;
    stored["occurred_at"] = operation.occurredAt;
    stored["committed_at"] = committedAt;
    stored["reply"] =
        operation.replyText.empty() ? operation.reply : Json::parse(operation.replyText);
    return stored;
}

// Leaves request, session and epoch unset, so they are stored as NULL, and terminal stays false.
Json appendEvent(ServiceState &state, const std::string &accountId, const std::string &action,
                 Json reply)
{
    NewOperation operation;
    operation.operationId = "event-" + state.random.hexId(32);
    operation.source = "event";
    operation.action = action;
    operation.occurredAt = state.clock.nowSeconds();
    operation.reply = std::move(reply);
    return append(state, accountId, operation);
}

} // namespace keld::operations
