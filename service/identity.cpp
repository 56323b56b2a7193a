#include "service/identity.h"

#include "service/crypto.h"
#include "service/errors.h"
#include "service/route_context.h"
#include "service/service_state.h"

#include <sqlite3.h>

#include <array>
#include <string_view>

namespace keld::identity {
namespace {

[[noreturn]] void unauthorized()
{
    throw ServiceError(401, "unauthorized");
}

BindingStatus parseStatus(const std::string &text)
{
    if (text == "active")
        return BindingStatus::Active;
    if (text == "candidate")
        return BindingStatus::Candidate;
    if (text == "revoked")
        return BindingStatus::Revoked;
    return BindingStatus::Retired;
}

Binding readBinding(SQLite::Statement &row, int first)
{
    Binding binding;
    binding.id = row.getColumn(first).getString();
    if (!row.getColumn(first + 1).isNull())
        binding.accountId = row.getColumn(first + 1).getString();
    binding.status = parseStatus(row.getColumn(first + 2).getString());
    binding.label = row.getColumn(first + 3).getString();
    binding.createdAt = row.getColumn(first + 4).getInt64();
    binding.lastSeen = row.getColumn(first + 5).getInt64();
    return binding;
}

// A fixed salt and hash to compare against when the id is unknown, so a miss costs the same.
const std::string &decoyHash()
{
    static const std::string hash = crypto::saltedHash("decoy", std::string(64, '0'));
    return hash;
}

void touch(ServiceState &state, Binding &binding)
{
    const std::int64_t now = state.clock.nowMilliseconds();
    if (now - binding.lastSeen < state.options.lastSeenResolutionSeconds * 1000)
        return;
    StatementUse update =
        state.database.statement("UPDATE bindings SET last_seen = ? WHERE id = ?");
    update.bind(1, now);
    update.bind(2, binding.id);
    update.exec();
    state.bindingCache.erase(binding.id);
    binding.lastSeen = now;
}

} // namespace

const char *statusName(BindingStatus status)
{
    switch (status) {
    case BindingStatus::Active:
        return "active";
    case BindingStatus::Candidate:
        return "candidate";
    case BindingStatus::Revoked:
        return "revoked";
    case BindingStatus::Retired:
        return "retired";
    }
    return "retired";
}

namespace {

// Table-driven and without early exit: credentials are random hex, which defeats branch
// prediction on every character.
bool isLowerHex(std::string_view text)
{
    static constexpr auto hexTable = [] {
        std::array<unsigned char, 256> table{};
        for (char c = '0'; c <= '9'; ++c)
            table[static_cast<unsigned char>(c)] = 1;
        for (char c = 'a'; c <= 'f'; ++c)
            table[static_cast<unsigned char>(c)] = 1;
        return table;
    }();
    unsigned char all = 1;
    for (char c : text)
        all &= hexTable[static_cast<unsigned char>(c)];
    return all != 0;
}

} // namespace

bool isHexId(const std::string &text, std::size_t digits)
{
    return text.size() == digits && isLowerHex(text);
}

std::optional<Credential> credentialOf(const Request &request)
{
    const std::string *header = request.header("authorization");
    if (!header)
        return std::nullopt;
    constexpr std::string_view scheme = "Keld ";
    const std::string_view text = *header;
    if (text.size() != scheme.size() + 32 + 1 + 64 || !text.starts_with(scheme)
        || text[scheme.size() + 32] != ':')
        unauthorized();
    const std::string_view id = text.substr(scheme.size(), 32);
    const std::string_view secret = text.substr(scheme.size() + 33);
    if (!isLowerHex(id) || !isLowerHex(secret))
        unauthorized();
    return Credential{std::string(id), std::string(secret)};
}

std::optional<Binding> verified(ServiceState &state, const Credential &credential)
{
    auto &cache = state.bindingCache;
    ServiceState::CachedBinding loaded;
    ServiceState::CachedBinding *entry = cache.find(credential.bindingId);
    if (!entry) {
        StatementUse query = state.database.statement(
            "SELECT salt, secret_hash, account_id, status, label, created_at, last_seen "
            "FROM bindings WHERE id = ?");
        query.bind(1, credential.bindingId);
        if (!query.executeStep()) {
            crypto::constantTimeEquals(crypto::saltedHash("decoy", credential.secret), decoyHash());
            return std::nullopt;
        }
        loaded.salt = query.getColumn(0).getString();
        loaded.secretHash = query.getColumn(1).getString();
        if (!query.getColumn(2).isNull())
            loaded.accountId = query.getColumn(2).getString();
        loaded.status = query.getColumn(3).getString();
        loaded.label = query.getColumn(4).getString();
        loaded.createdAt = query.getColumn(5).getInt64();
        loaded.lastSeen = query.getColumn(6).getInt64();
        query.reset();
        // Only committed rows are cached: inside a transaction the row may yet roll back.
        if (sqlite3_get_autocommit(state.database.handle().getHandle()) != 0)
            entry = &cache.insert(credential.bindingId, std::move(loaded));
        else
            entry = &loaded;
    }
    // A secret this entry has already matched against the stored hash is recognised by its
    // keyed tag; anything else (a first use, another secret) is checked against the hash.
    const std::uint64_t tag = crypto::processTag(credential.secret);
    const bool known = entry->verifiedTag && crypto::constantTimeEquals(*entry->verifiedTag, tag);
    if (!known) {
        if (!crypto::constantTimeEquals(crypto::saltedHash(entry->salt, credential.secret),
                                        entry->secretHash))
            return std::nullopt;
        entry->verifiedTag = tag;
    }
    Binding binding;
    binding.id = credential.bindingId;
    binding.accountId = entry->accountId;
    binding.status = parseStatus(entry->status);
    binding.label = entry->label;
    binding.createdAt = entry->createdAt;
    binding.lastSeen = entry->lastSeen;
    return binding;
}

bool exists(ServiceState &state, const std::string &bindingId)
{
    StatementUse query = state.database.statement("SELECT 1 FROM bindings WHERE id = ?");
    query.bind(1, bindingId);
    return query.executeStep();
}

std::optional<Binding> find(ServiceState &state, const std::string &bindingId)
{
    StatementUse query = state.database.statement(
        "SELECT id, account_id, status, label, created_at, last_seen FROM bindings WHERE id = ?");
    query.bind(1, bindingId);
    if (!query.executeStep())
        return std::nullopt;
    Binding binding = readBinding(*query, 0);
    query.reset();
    return binding;
}

Binding registerBinding(ServiceState &state, const Credential &credential,
                        std::optional<std::string> accountId, BindingStatus status)
{
    Binding binding;
    binding.id = credential.bindingId;
    binding.accountId = std::move(accountId);
    binding.status = status;
    binding.createdAt = state.clock.nowMilliseconds();
    binding.lastSeen = binding.createdAt;
    binding.label = "Device " + binding.id.substr(0, 6);
    const std::string salt = state.random.hexId(32);
    StatementUse insert = state.database.statement(
        "INSERT INTO bindings (id, salt, secret_hash, account_id, status, label, created_at, "
        "last_seen) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    insert.bind(1, binding.id);
    insert.bind(2, salt);
    insert.bind(3, crypto::saltedHash(salt, credential.secret));
    if (binding.accountId)
        insert.bind(4, *binding.accountId);
    else
        insert.bind(4);
    insert.bind(5, statusName(status));
    insert.bind(6, binding.label);
    insert.bind(7, binding.createdAt);
    insert.bind(8, binding.lastSeen);
    insert.exec();
    state.bindingCache.erase(binding.id);
    return binding;
}

void setStatus(ServiceState &state, const std::string &bindingId, BindingStatus status,
               const std::optional<std::string> &accountId)
{
    StatementUse update =
        state.database.statement("UPDATE bindings SET status = ?, account_id = ? WHERE id = ?");
    update.bind(1, statusName(status));
    if (accountId)
        update.bind(2, *accountId);
    else
        update.bind(2);
    update.bind(3, bindingId);
    update.exec();
    state.bindingCache.erase(bindingId);
}

Binding requireAccount(RouteContext &context)
{
    const std::optional<Credential> credential = credentialOf(context.request);
    if (!credential)
        unauthorized();
    std::optional<Binding> binding = verified(context.state, *credential);
    if (!binding || binding->status != BindingStatus::Active || !binding->accountId)
        unauthorized();
    touch(context.state, *binding);
    context.account = binding->accountId;
    return std::move(*binding);
}

Binding requireCredential(RouteContext &context, UnknownCredential unknown)
{
    const std::optional<Credential> credential = credentialOf(context.request);
    if (!credential)
        unauthorized();
    if (std::optional<Binding> binding = verified(context.state, *credential)) {
        touch(context.state, *binding);
        if (binding->status == BindingStatus::Active)
            context.account = binding->accountId;
        return *binding;
    }
    if (unknown == UnknownCredential::Refuse || exists(context.state, credential->bindingId))
        unauthorized();
    return registerBinding(context.state, *credential, std::nullopt, BindingStatus::Candidate);
}

} // namespace keld::identity
