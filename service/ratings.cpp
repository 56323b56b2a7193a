/*
 * Answers the duel board request from an in-memory index of match results. install fills the index
 * from the database, then registers the route; a request goes through duelBoard to boardText,
 * which returns its kept text or has board count and sort the rows anew. Changes reach kept boards
 * through m_version: add and accountRowChanged raise it, and a text stored under an older version
 * is no longer used. Names are refreshed lazily, when board meets a player marked stale.
 */
#include "service/ratings.h"

#include "service/database.h"
#include "service/decimal.h"
#include "service/errors.h"
#include "service/identity.h"
#include "service/request.h"
#include "service/route_context.h"
#include "service/router.h"
#include "service/service_state.h"

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <tuple>

namespace keld::ratings {

std::optional<Metric> metricNamed(std::string_view name)
{
    if (name == "wins")
        return Metric::Wins;
    if (name == "win_ratio")
        return Metric::WinRatio;
    if (name == "battles")
        return Metric::Battles;
    return std::nullopt;
}

Index::Player &Index::player(const std::string &accountId)
{
    auto [found, added] = m_players.try_emplace(accountId);
    if (added)
        found->second.accountId = accountId;
    return found->second;
}

// Rebuilds from nothing, so it may be called again. The query's order by finish time makes each
// add an append, which spares the shifting of later counts.
void Index::load(Database &database)
{
    ++m_version;
    m_boards.clear();
    m_players.clear();
    m_byRow.clear();
    {
        StatementUse results = database.statement(
            "SELECT account_id, outcome, finished_at, character_id FROM match_results "
            "ORDER BY account_id, finished_at");
        while (results.executeStep()) {
            add(results.getColumn(0).getString(), results.getColumn(1).getString(),
                results.getColumn(2).getInt64(), results.getColumn(3).getString());
        }
    }
    StatementUse names = database.statement(
        "SELECT rowid, id, json_extract(progress, '$.nickname'), deleted_at IS NULL "
        "FROM accounts WHERE id IN (SELECT DISTINCT account_id FROM match_results)");
    while (names.executeStep()) {
        const auto found = m_players.find(names.getColumn(1).getString());
        if (found == m_players.end())
            continue;
        Player &entry = found->second;
        entry.rowId = names.getColumn(0).getInt64();
        m_byRow[entry.rowId] = entry.accountId;
        // A deleted account keeps its results and its m_byRow entry but gets no name, and board
        // leaves out players without one. Should the row change again, the name is read anew.
        if (!names.getColumn(2).isNull() && names.getColumn(3).getInt() != 0)
            entry.name = names.getColumn(2).getString();
        entry.nameStale = false;
    }
}

// Keeps counts one longer than times. With times 10 and 30, a win at 20 gets index 1: counts[1]
// plus the win is inserted as counts[2], and the old counts[2], now counts[3], gains the win too.
// An outcome other than win, loss or draw still adds a time, so it counts as a battle only.
void Index::add(const std::string &accountId, std::string_view outcome, std::int64_t finishedAt,
                const std::string &characterId)
{
    ++m_version;
    Player &entry = player(accountId);
    const auto count = [outcome](Player::Counts &counts) {
        if (outcome == "win")
            ++counts.wins;
        else if (outcome == "loss")
            ++counts.losses;
        else if (outcome == "draw")
            ++counts.draws;
    };
    // Results come in time order; one from a test clock set back goes among the earlier ones,
    // and every running count after it takes it in.
    const auto at = std::upper_bound(entry.times.begin(), entry.times.end(), finishedAt);
    const auto index = at - entry.times.begin();
    entry.times.insert(at, finishedAt);
    Player::Counts counts = entry.counts[static_cast<std::size_t>(index)];
    count(counts);
    entry.counts.insert(entry.counts.begin() + index + 1, counts);
    for (auto later = entry.counts.begin() + index + 2; later != entry.counts.end(); ++later)
        count(*later);
    // The size test lets a first result set the champion whatever its time, as latestAt starts at
    // 0. On equal times the result added last wins.
    if (entry.times.size() == 1 || finishedAt >= entry.latestAt) {
        entry.latestAt = finishedAt;
        entry.championId = characterId;
    }
}

// Only marks the name; the read waits for board. Rows of accounts outside the index are ignored,
// so their changes leave kept boards valid.
void Index::accountRowChanged(std::int64_t rowId)
{
    const auto found = m_byRow.find(rowId);
    if (found == m_byRow.end())
        return;
    const auto entry = m_players.find(found->second);
    if (entry != m_players.end()) {
        entry->second.nameStale = true;
        ++m_version;
    }
}

void Index::readName(Database &database, Player &entry)
{
    StatementUse read = database.statement("SELECT rowid, json_extract(progress, '$.nickname'), "
                                           "deleted_at IS NULL FROM accounts WHERE id = ?");
    read.bind(1, entry.accountId);
    entry.name.reset();
    if (read.executeStep()) {
        // A player first seen through add has rowId 0 until this read, which enters the real row
        // in m_byRow so that accountRowChanged can find it.
        if (entry.rowId != read.getColumn(0).getInt64()) {
            m_byRow.erase(entry.rowId);
            entry.rowId = read.getColumn(0).getInt64();
            m_byRow[entry.rowId] = entry.accountId;
        }
        if (!read.getColumn(1).isNull() && read.getColumn(2).getInt() != 0)
            entry.name = read.getColumn(1).getString();
    }
    // What an open transaction wrote may still be rolled back: read again next time.
    entry.nameStale = sqlite3_get_autocommit(database.handle().getHandle()) == 0;
    m_readInTransaction = m_readInTransaction || entry.nameStale;
}

std::vector<Row> Index::board(Database &database, Metric metric, std::int64_t since,
                              std::int64_t *nextEdge)
{
    std::vector<Row> rows;
    std::int64_t edge = std::numeric_limits<std::int64_t>::max();
    for (auto &[id, entry] : m_players) {
        // times is sorted, so its last entry decides whether the window holds anything. Past this
        // test first is a valid index and battles is at least 1, so the ratio never divides by
        // zero.
        if (entry.times.empty() || entry.times.back() < since)
            continue;
        const std::size_t first = static_cast<std::size_t>(
            std::lower_bound(entry.times.begin(), entry.times.end(), since) - entry.times.begin());
        // With times 10, 20 and 30 and since 20, first is 1: counts.back() minus counts[1] leaves
        // the last two results. The edge is 20, since a window starting at 21 would lose one. It
        // is taken before the name test, so a nameless player can only make a kept board expire
        // sooner.
        edge = std::min(edge, entry.times[first]);
        if (entry.nameStale)
            readName(database, entry);
        if (!entry.name)
            continue;
        const Player::Counts &all = entry.counts.back();
        const Player::Counts &before = entry.counts[first];
        Row row;
        row.name = *entry.name;
        row.wins = std::int64_t(all.wins) - before.wins;
        row.losses = std::int64_t(all.losses) - before.losses;
        row.draws = std::int64_t(all.draws) - before.draws;
        row.battles = std::int64_t(entry.times.size() - first);
        row.ratio = double(row.wins) / double(row.battles);
        row.championId = entry.championId;
        rows.push_back(std::move(row));
    }
    // By wins, 5 of 8 goes ahead of 5 of 10 on ratio; by win ratio, 1 of 1 goes ahead of 9 of 10.
    // The name settles full ties, so the order does not depend on the hash map's.
    const auto better = [metric](const Row &a, const Row &b) {
        // Each board orders by its own value, then by the other two, then by name.
        const auto key = [metric](const Row &row) {
            switch (metric) {
            case Metric::Wins:
                return std::make_tuple(double(row.wins), row.ratio, double(row.battles));
            case Metric::WinRatio:
                return std::make_tuple(row.ratio, double(row.wins), double(row.battles));
            case Metric::Battles:
                break;
            }
            return std::make_tuple(double(row.battles), double(row.wins), row.ratio);
        };
        const auto left = key(a);
        const auto right = key(b);
        if (left != right)
            return left > right;
        return a.name < b.name;
    };
    const std::size_t shown = std::min(rows.size(), boardLimit);
    std::partial_sort(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(shown), rows.end(),
                      better);
    rows.resize(shown);
    if (nextEdge)
        *nextEdge = edge;
    return rows;
}

// Each request's since moves on with the clock, so the kept text is matched by range, not by
// equality. A since before the kept one, as after a clock set back, forces a recount because older
// results may come into the window.
std::shared_ptr<const std::string> Index::boardText(Database &database, Metric metric,
                                                    std::int64_t hours, std::int64_t now)
{
    const std::int64_t since = now - hours * 3600 * 1000;
    CachedBoard &cached = m_boards[{metric, hours}];
    if (cached.text && cached.version == m_version && since >= cached.since
        && since <= cached.until)
        return cached.text;
    const std::uint64_t version = m_version;
    std::int64_t edge = 0;
    Json list = Json::array();
    // readName only ever sets this flag, so it is cleared here to speak for this board alone.
    m_readInTransaction = false;
    for (Row &row : board(database, metric, since, &edge)) {
        Json entry = Json::object();
        entry["name"] = std::move(row.name);
        entry["wins"] = row.wins;
        entry["losses"] = row.losses;
        entry["draws"] = row.draws;
        entry["battles"] = row.battles;
        entry["win_ratio"] = row.ratio;
        entry["champion_id"] = std::move(row.championId);
        list.push_back(std::move(entry));
    }
    auto text = std::make_shared<const std::string>(list.dump());
    // A name read inside an open transaction may yet be rolled back: such a board is not kept.
    if (!m_readInTransaction)
        cached = CachedBoard{version, since, edge, text};
    else
        cached = CachedBoard{};
    return text;
}

namespace {

Reply duelBoard(ServiceState &state, RouteContext &context)
{
    identity::requireAccount(context);
    const std::string *name = context.request.queryValue("metric");
    const std::optional<Metric> metric = name ? metricNamed(*name) : std::nullopt;
    if (!metric)
        throw ServiceError(400, "invalid_request");
    std::int64_t hours = 24;
    if (const std::string *text = context.request.queryValue("hours")) {
        const std::optional<std::string> value = decimal::canonical(*text);
        // The length limit makes 9999 the longest window, keeps stoll in range and bounds how many
        // boards m_boards can hold.
        if (!value || value->size() > 4 || *value == "0" || value->front() == '-')
            throw ServiceError(400, "invalid_request");
        hours = std::stoll(*value);
    }
    Reply reply;
    // The reply shares the kept string without copying it; it stays alive for the reply even if
    // the cache replaces it meanwhile.
    reply.sharedData =
        state.ratings.boardText(state.database, *metric, hours, state.clock.nowMilliseconds());
    return reply;
}

} // namespace

// Loading comes first, so the route never answers from an unfilled index. The handler holds state
// by reference, so state must outlive the route.
void install(ServiceState &state, Router &router)
{
    state.ratings.load(state.database);
    router.add("GET", "ratings/duel",
               [&state](RouteContext &context) { return duelBoard(state, context); });
}

} // namespace keld::ratings
