/*
 * Serves the account routes and holds the shared reads and writes of the accounts table. Bootstrap
 * turns a credential into an account id, creating a guest when the credential is new; the other
 * two handlers act on the account that requireAccount finds. The handlers that write do so in one
 * transaction with their event, so a throw before the commit drops both. The functions after the
 * handlers open no transaction and leave that to their caller.
 */
#include "service/accounts.h"

#include "service/errors.h"
#include "service/decimal.h"
#include "service/identity.h"
#include "service/operations.h"
#include "service/route_context.h"
#include "service/router.h"
#include "service/service_state.h"

#include <sqlite3.h>

#include <algorithm>

namespace keld::accounts {
namespace {

// Zero wins keeps the nickname action refused until the first win, and the empty containers make
// nextChapter start at the first chapter.
Json freshProgress()
{
    Json progress = Json::object();
    progress["wins"] = 0;
    progress["completed_chapters"] = Json::array();
    progress["campaign_choices"] = Json::object();
    progress["flags"] = Json::object();
    return progress;
}

Reply bootstrap(RouteContext &context)
{
    context.body();
    ServiceState &state = context.state;
    const std::optional<Credential> credential = identity::credentialOf(context.request);
    if (!credential)
        throw ServiceError(401, "unauthorized");
    // The lookup, the account row, its binding and its event share this transaction, so a throw on
    // the way leaves no account without a binding.
    SQLite::Transaction transaction(state.database.handle());
    std::optional<Binding> binding = identity::verified(state, *credential);
    if (!binding) {
        // Trust on first use: an unknown credential becomes a new guest. A known id with another
        // secret is someone else's device.
        if (identity::exists(state, credential->bindingId))
            throw ServiceError(401, "unauthorized");
        const std::string accountId = create(state);
        binding = identity::registerBinding(state, *credential, accountId, BindingStatus::Active);
        operations::appendEvent(state, accountId, "bootstrap", Json::object());
    } else if (binding->status == BindingStatus::Candidate) {
        // A transfer candidate gets its account from the transfer, never from a bootstrap.
        throw ServiceError(403, "forbidden");
    } else if (binding->status != BindingStatus::Active || !binding->accountId) {
        // An existing binding that gets past this chain is active and has an account id, which the
        // code below dereferences.
        throw ServiceError(401, "unauthorized");
    }
    transaction.commit();
    context.account = binding->accountId;
    Json data = Json::object();
    data["account_id"] = *binding->accountId;
    return Reply::ok(std::move(data));
}

// The largest number of accounts whose GET "account" text is kept; past it the cache starts over.
constexpr std::size_t accountCacheLimit = 65536;

Reply account(RouteContext &context)
{
    const Binding binding = identity::requireAccount(context);
    ServiceState &state = context.state;
    const std::string &accountId = *binding.accountId;
    const ServiceState::CachedAccount *entry = nullptr;
    // Declared outside the branch because entry may point at it until the reply is built.
    ServiceState::CachedAccount loaded;
    // A hit skips the query and with it the deleted_at test, so an entry must not outlive a change
    // to its row.
    if (const auto found = state.accountCache.find(accountId); found != state.accountCache.end()) {
        entry = &found->second;
    } else {
        StatementUse query = state.database.statement(
            "SELECT rowid, progress, analytics_enabled, analytics_revision FROM accounts "
            "WHERE id = ? AND deleted_at IS NULL");
        query.bind(1, accountId);
        if (!query.executeStep())
            throw ServiceError(401, "unauthorized");
        // The hottest read: written as text. The id is hex, the revision digits, and the
        // progress text is our own compact serialisation, so nothing here needs escaping.
        loaded.rowId = query.getColumn(0).getInt64();
        // The object is left open after the revision; each reply adds its own server time and the
        // closing brace. The progress text is spliced in as it stands, so create and setProgress
        // must keep storing whole JSON values.
        loaded.text = R"({"account_id":")" + accountId + R"(","progress":)"
                      + query.getColumn(1).getString() + R"(,"analytics_enabled":)"
                      + (query.getColumn(2).getInt() != 0 ? "true" : "false")
                      + R"(,"analytics_revision":")" + query.getColumn(3).getString() + '"';
        query.reset();
        // Only committed rows are cached: inside a transaction the row may yet roll back.
        if (sqlite3_get_autocommit(state.database.handle().getHandle()) != 0) {
            // With 65536 entries held, the next miss empties both maps and then adds its own. They
            // are cleared together so that no row id leads to a dropped entry.
            if (state.accountCache.size() >= accountCacheLimit) {
                state.accountCache.clear();
                state.accountCacheRows.clear();
            }
            // Database's change hook names a row by its rowid alone; this map leads from there
            // back to the cache key.
            state.accountCacheRows[loaded.rowId] = accountId;
            entry = &state.accountCache.emplace(accountId, std::move(loaded)).first->second;
        } else {
            entry = &loaded;
        }
    }
    Reply reply;
    const std::string time = std::to_string(state.clock.nowSeconds());
    reply.rawData.reserve(entry->text.size() + 16 + time.size() + 1);
    reply.rawData += entry->text;
    reply.rawData += R"(,"server_time":)";
    reply.rawData += time;
    reply.rawData += '}';
    return reply;
}

Reply analyticsEnabled(RouteContext &context)
{
    const bool enabled = field::requireBool(context.body(), "enabled");
    ServiceState &state = context.state;
    // Opened before requireAccount so that the binding check, the revision read, the update and
    // the event belong to one unit.
    SQLite::Transaction transaction(state.database.handle());
    const Binding binding = identity::requireAccount(context);
    StatementUse query =
        state.database.statement("SELECT analytics_revision FROM accounts WHERE id = ?");
    query.bind(1, *binding.accountId);
    if (!query.executeStep())
        throw ServiceError(401, "unauthorized");
    // The stored flag is not compared, so sending the same value again still writes the revision
    // and appends an event. The text is copied out before the reset ends the read.
    const std::string revision = decimal::add(query.getColumn(0).getString(), 1);
    query.reset();
    StatementUse update = state.database.statement(
        "UPDATE accounts SET analytics_enabled = ?, analytics_revision = ? WHERE id = ?");
    update.bind(1, enabled ? 1 : 0);
    update.bind(2, revision);
    update.bind(3, *binding.accountId);
    update.exec();
    Json event = Json::object();
    event["analytics_enabled"] = enabled;
    event["analytics_revision"] = revision;
    operations::appendEvent(state, *binding.accountId, "analytics", event);
    transaction.commit();
    return Reply::ok(std::move(event));
}

} // namespace

void registerRoutes(Router &router)
{
    router.add("POST", "auth/bootstrap", bootstrap);
    router.add("GET", "account", account);
    router.add("POST", "analytics/enabled", analyticsEnabled);
}

// The insert does not name selected_deck and deleted_at, so they stay NULL and the account counts
// as live at once.
std::string create(ServiceState &state)
{
    const std::string accountId = state.random.hexId(32);
    StatementUse insert = state.database.statement(
        "INSERT INTO accounts (id, progress, analytics_enabled, analytics_revision, created_at) "
        "VALUES (?, ?, 0, '0', ?)");
    insert.bind(1, accountId);
    insert.bind(2, freshProgress().dump());
    insert.bind(3, state.clock.nowMilliseconds());
    insert.exec();
    return accountId;
}

Json progress(ServiceState &state, const std::string &accountId)
{
    StatementUse query = state.database.statement(
        "SELECT progress FROM accounts WHERE id = ? AND deleted_at IS NULL");
    query.bind(1, accountId);
    if (!query.executeStep())
        throw ServiceError(401, "unauthorized");
    Json result = Json::parse(query.getColumn(0).getString());
    query.reset();
    return result;
}

std::string winsText(ServiceState &state, const std::string &accountId)
{
    StatementUse query = state.database.statement(
        "SELECT progress -> '$.wins' FROM accounts WHERE id = ? AND deleted_at IS NULL");
    query.bind(1, accountId);
    if (!query.executeStep())
        throw ServiceError(401, "unauthorized");
    const SQLite::Column column = query.getColumn(0);
    if (column.isNull())
        return "null";
    // A plain integer reads back as nlohmann::json writes it; anything else (a fraction, a
    // string, an object) takes the JSON writer, so the text never differs from its own.
    std::string text = column.getString();
    const std::size_t digitsFrom = !text.empty() && text[0] == '-' ? 1 : 0;
    // "12" and "-7" pass; "-0" fails the leading-zero rule and "1.50" the digit test, so both go
    // to the JSON writer. The bound is 18 digits because every such number fits a signed 64-bit
    // integer, while some with 19 do not.
    const bool plainInteger =
        text.size() > digitsFrom && text.size() - digitsFrom <= 18
        && (text[digitsFrom] != '0' || text == "0")
        && std::all_of(text.begin() + static_cast<std::ptrdiff_t>(digitsFrom), text.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
    // The text is already a copy, so the statement can be released before progress() runs its own
    // query.
    query.reset();
    if (plainInteger)
        return text;
    Json whole = progress(state, accountId);
    return whole["wins"].dump();
}

// Replaces the whole stored object: pass one read by progress() and then changed, not just the
// changed keys.
void setProgress(ServiceState &state, const std::string &accountId, const Json &progress)
{
    StatementUse update = state.database.statement("UPDATE accounts SET progress = ? WHERE id = ?");
    update.bind(1, progress.dump());
    update.bind(2, accountId);
    update.exec();
}

// Stores the id unchecked; the select_deck action validates it before calling.
void setSelectedDeck(ServiceState &state, const std::string &accountId, const std::string &deck)
{
    StatementUse update =
        state.database.statement("UPDATE accounts SET selected_deck = ? WHERE id = ?");
    update.bind(1, deck);
    update.bind(2, accountId);
    update.exec();
}

} // namespace keld::accounts
