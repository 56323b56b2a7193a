#pragma once

#include "service/json.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace keld {

class Database;
class Router;
struct ServiceState;

// The ratings board: GET "ratings/duel" ("metric" wins, win_ratio or battles; "hours", the window
// back from now, 24 unless given) lists the players with a nickname by their saved matches in the
// window, best first, at most boardLimit of them.
namespace ratings {

inline constexpr std::size_t boardLimit = 50;

enum class Metric { Wins, WinRatio, Battles };
std::optional<Metric> metricNamed(std::string_view name);

// One row of a board.
struct Row
{
    std::string name;
    std::int64_t wins = 0;
    std::int64_t losses = 0;
    std::int64_t draws = 0;
    std::int64_t battles = 0;
    double ratio = 0;
    std::string championId;
};

// The saved results of every player, in memory, so a board is counted without a scan of the
// match table: per player the finish times in order with running counts of wins, losses and
// draws, so the results inside any window are two subtractions after one binary search. The
// index is loaded once from the database and told of each result after its transaction
// committed. Names come from the accounts table: a change to a player's account row (a nickname,
// a deletion, a win) marks the name stale, and it is read again, committed, when a board needs
// it. One thread uses it.
class Index final
{
public:
    // Reads every saved result and the names of their players.
    void load(Database &database);
    // A result whose transaction committed.
    void add(const std::string &accountId, std::string_view outcome, std::int64_t finishedAt,
             const std::string &characterId);
    // The database changed the accounts row rowId (committed or not).
    void accountRowChanged(std::int64_t rowId);
    // The board of metric over the results finished at or after since, best first. nextEdge
    // (when given) is set to the earliest result time at or after since: the board stays the
    // same for any later since up to it.
    std::vector<Row> board(Database &database, Metric metric, std::int64_t since,
                           std::int64_t *nextEdge = nullptr);
    // The board's reply data as JSON text. Kept per metric and window until a result comes in,
    // an account row of a listed player changes or the window's edge passes a result, so asking
    // again for a board that cannot have changed costs a lookup.
    std::shared_ptr<const std::string> boardText(Database &database, Metric metric,
                                                 std::int64_t hours, std::int64_t now);

    std::size_t players() const { return m_players.size(); }

private:
    struct Player
    {
        std::string accountId;
        std::int64_t rowId = 0;
        // Finish times in order; counts[i] are the wins, losses and draws of the first i results.
        std::vector<std::int64_t> times;
        struct Counts
        {
            std::uint32_t wins = 0;
            std::uint32_t losses = 0;
            std::uint32_t draws = 0;
        };
        std::vector<Counts> counts{Counts{}};
        std::int64_t latestAt = 0;
        std::string championId;
        std::optional<std::string> name; // none: no nickname, or the account is deleted
        bool nameStale = true;
    };

    Player &player(const std::string &accountId);
    void readName(Database &database, Player &player);

    struct CachedBoard
    {
        std::uint64_t version = 0;
        std::int64_t since = 0;
        std::int64_t until = 0; // the board holds for any since in [since, until]
        std::shared_ptr<const std::string> text;
    };

    std::unordered_map<std::string, Player> m_players;
    std::unordered_map<std::int64_t, std::string> m_byRow;
    // Raised by every change a board could show.
    std::uint64_t m_version = 0;
    std::map<std::pair<Metric, std::int64_t>, CachedBoard> m_boards;
    bool m_readInTransaction = false;
};

// Loads the index of state and registers the route.
void install(ServiceState &state, Router &router);

} // namespace ratings
} // namespace keld
