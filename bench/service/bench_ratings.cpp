// The ratings board over 100,000 saved matches (most of them inside the 24-hour window) on one
// service thread: GET "ratings/duel" alone and beside signed-in GET "account" requests, each
// kind on a fixed schedule from clients of its own, latencies measured from the scheduled time
// (a slow reply counts against the requests queued behind it too). Also the board counted in
// process from the index, and the same board as one SQL query over the match table, for scale.
#include "bench/service/running_service.h"
#include "service/database.h"
#include "service/ratings.h"

#include <benchmark/benchmark.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

using keld_bench::ClientResult;
using keld_bench::connectAtGate;
using keld_bench::exchange;
using keld_bench::percentile;
using keld_bench::randomHex;
using keld_bench::requestText;
using keld_bench::StartGate;

using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

// Spread over 2,000 players this is 50 matches each on average, about 35 of them inside the
// 24-hour window.
constexpr int savedMatches = 100000;
constexpr int players = 2000;
// 64-bit because the products built from it outgrow an int: 30 days is 2,592,000,000 ms.
constexpr std::int64_t hourMs = 3600 * 1000;

// Wall time, because it is stored in and compared with finished_at; latencies use the steady Clock
// instead.
std::int64_t wallNowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A database file of players (four in five with a nickname) and their saved matches: seven in
// ten finished in the last 24 hours, the rest over the month before.
std::string seededDatabase()
{
    // The process id keeps two benchmark processes running at once from sharing a file.
    const std::string path = (std::filesystem::temp_directory_path()
                              / ("keld-bench-ratings-" + std::to_string(::getpid()) + ".db"))
                                 .string();
    // A file left behind under a reused process id would otherwise add its rows to the new ones.
    std::filesystem::remove(path);
    keld::Database database(path);
    // The fixed seed and plain modulo draws give the same players, outcomes and ages on every run;
    // only the timestamps move, with `now`.
    std::mt19937_64 engine(7);
    const std::int64_t now = wallNowMs();
    // One transaction around all 102,000 inserts, since SQLite would otherwise commit each of them
    // separately.
    keld::Transaction transaction(database);
    for (int i = 0; i < players; ++i) {
        keld::StatementUse insert = database.statement(
            "INSERT INTO accounts (id, progress, analytics_enabled, analytics_revision, "
            "created_at) VALUES (?, ?, 0, '0', ?)");
        insert.bind(1, "player-" + std::to_string(i));
        // Players 4, 9, 14 and so on get no nickname, which leaves 1,600 named players; the SQL
        // board below leaves the other 400 out.
        insert.bind(2, i % 5 == 4 ? std::string("{}")
                                  : "{\"nickname\":\"Player " + std::to_string(i) + "\"}");
        insert.bind(3, now);
        insert.exec();
    }
    // Repeated entries set the odds of a uniform draw: 40% wins, 40% losses, 20% draws.
    static constexpr const char *outcomes[] = {"win", "win", "loss", "loss", "draw"};
    for (int i = 0; i < savedMatches; ++i) {
        const bool recent = engine() % 10 < 7;
        // Recent ages stop short of 23 hours, so these matches stay inside a 24-hour window
        // computed up to an hour after seeding. The others start at 24 hours and reach just under
        // 31 days, so they fall behind the window as soon as the clock moves on.
        const std::int64_t age = recent ? std::int64_t(engine() % std::uint64_t(23 * hourMs))
                                        : 24 * hourMs + std::int64_t(engine() % (30 * 24 * hourMs));
        keld::StatementUse insert = database.statement(
            "INSERT INTO match_results (room_id, account_id, mode, outcome, reason, deck_id, "
            "character_id, finished_at) VALUES (?, ?, 'duel', ?, 'hp', 'fire-earth', "
            "'an-kul', ?)");
        insert.bind(1, "room-" + std::to_string(i));
        insert.bind(2, "player-" + std::to_string(engine() % players));
        insert.bind(3, outcomes[engine() % 5]);
        insert.bind(4, now - age);
        insert.exec();
    }
    // Must come before the path is handed out: other connections to the file don't see uncommitted
    // rows.
    transaction.commit();
    return path;
}

const std::string &databasePath()
{
    // Seeded by the first caller and reused by all later ones, so every benchmark reads the same
    // matches.
    static const std::string path = seededDatabase();
    return path;
}

keld_bench::RunningService &service()
{
    // One service for all HTTP runs. Its initializer calls databasePath(), so the path is
    // constructed first and destroyed after the service.
    static keld_bench::RunningService running{keld::ServiceOptions(), databasePath()};
    return running;
}

// One keep-alive client: bootstraps its credential, then sends its requests in turn on a fixed
// schedule.
net::awaitable<void> runClient(unsigned short port, std::string authorization,
                               std::vector<std::string> paths, int requests,
                               Clock::duration interval, Clock::duration offset, StartGate *gate,
                               ClientResult *result)
{
    // The request texts are built before the schedule starts, which keeps that work out of the
    // latencies; the reserve below likewise avoids reallocation between requests.
    std::vector<std::string> texts;
    for (const std::string &path : paths)
        texts.push_back(requestText("GET", path, authorization, ""));
    result->latenciesMs.reserve(static_cast<std::size_t>(requests));
    tcp::socket socket(co_await net::this_coro::executor);
    std::string buffer;
    const Clock::time_point first =
        co_await connectAtGate(socket, buffer, port, authorization, *gate, *result) + offset;
    net::steady_timer timer(co_await net::this_coro::executor);
    for (int i = 0; i < requests; ++i) {
        // Due times count from `first`, not from the previous reply. With a 20 ms interval, if
        // request 0 takes 50 ms, request 1 was due at 20 and goes out at 50; a reply at 55 is
        // recorded as 35 ms, not 5.
        const Clock::time_point start = first + interval * i;
        // A due time already past completes the wait at once, so a client that is behind sends
        // back to back until it catches up.
        timer.expires_at(start);
        co_await timer.async_wait(net::use_awaitable);
        // Cycles through the paths by request number. An exception from here ends this client: its
        // remaining requests are not sent, and the completion handler in run() counts one failure.
        const int status =
            co_await exchange(socket, buffer, texts[static_cast<std::size_t>(i) % texts.size()]);
        result->latenciesMs.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (status != 200)
            ++result->failures;
    }
}

struct Load
{
    std::vector<std::string> paths;
    int clients = 0;
    int requestsPerClient = 0;
    // Must be above zero, as run() divides by it to get the interval.
    double rate = 0; // requests per second of all the clients together
};

// Runs each load's clients together on two generator threads; returns each load's latencies.
std::vector<std::vector<double>> run(const std::vector<Load> &loads, std::atomic<int> &failures)
{
    std::mt19937_64 engine(42);
    std::vector<std::vector<ClientResult>> results;
    // The gate and the results are declared before the contexts, so they outlive the coroutines
    // that hold pointers to them.
    StartGate gate;
    std::vector<std::unique_ptr<net::io_context>> contexts;
    // Each context is run by exactly one thread, hence the concurrency hint of 1, and a client's
    // coroutine needs no locking of its own.
    for (int t = 0; t < 2; ++t)
        contexts.push_back(std::make_unique<net::io_context>(1));
    int clients = 0;
    for (const Load &load : loads) {
        // Sized in full before pointers to its elements are handed out. A later load may make the
        // outer vector grow, but that moves the inner vectors without moving their elements, so
        // the pointers stay valid.
        results.emplace_back(static_cast<std::size_t>(load.clients));
        // Time between one client's requests: 10 clients at 500 per second together send every 20
        // ms each. Offsetting client c by c/10 of that puts the group's requests 2 ms apart.
        const Clock::duration interval = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(double(load.clients) / load.rate));
        for (int c = 0; c < load.clients; ++c) {
            const std::string authorization =
                "Keld " + randomHex(engine, 32) + ":" + randomHex(engine, 64);
            // The running count alternates clients between the two contexts across all loads. No
            // client starts until the threads below run the contexts.
            net::co_spawn(*contexts[static_cast<std::size_t>(clients++ % 2)],
                          runClient(service().port(), authorization, load.paths,
                                    load.requestsPerClient, interval, interval * c / load.clients,
                                    &gate, &results.back()[static_cast<std::size_t>(c)]),
                          [&failures](std::exception_ptr failure) {
                              if (failure)
                                  ++failures;
                          });
        }
    }
    std::vector<std::thread> running;
    for (const auto &context : contexts)
        running.emplace_back([&context] { context->run(); });
    // Also stops on a failure, because a client that ended with an exception may never be counted
    // as ready and the wait would not finish.
    while (gate.ready.load() < clients && failures.load() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Set slightly ahead, so that both threads can see the start time before the first request is
    // due.
    gate.start = (Clock::now() + std::chrono::milliseconds(2)).time_since_epoch().count();
    // The results are plain vectors written by these threads, so they may be read only after the
    // joins.
    for (std::thread &thread : running)
        thread.join();
    std::vector<std::vector<double>> latencies;
    // Keeps the order of `loads`, so the caller can pick out each kind of request by its index.
    for (const auto &load : results) {
        latencies.emplace_back();
        for (const ClientResult &result : load) {
            latencies.back().insert(latencies.back().end(), result.latenciesMs.begin(),
                                    result.latenciesMs.end());
            failures += result.failures;
        }
        std::sort(latencies.back().begin(), latencies.back().end());
    }
    return latencies;
}

const std::vector<std::string> boards = {"ratings/duel?metric=wins&hours=24",
                                         "ratings/duel?metric=win_ratio&hours=24",
                                         "ratings/duel?metric=battles&hours=24"};

// Arguments: ratings requests per second, then GET "account" requests per second (0: none), for
// five seconds.
void ratingsBoardOverHttp(benchmark::State &state)
{
    const double ratingsRate = double(state.range(0));
    const double accountRate = double(state.range(1));
    std::atomic<int> failures = 0;
    std::vector<double> ratings;
    std::vector<double> account;
    // The first call to service() seeds the database and constructs the service, here rather than
    // inside the timed loop.
    const double cpuBefore = service().cpuSeconds();
    for (auto _ : state) {
        // Ten clients share five seconds of requests: at 500 per second each sends 250, 20 ms
        // apart. The division truncates, so rates should be multiples of 2 here and of 4 for the
        // twenty account clients.
        std::vector<Load> loads{{boards, 10, int(ratingsRate * 5 / 10), ratingsRate}};
        if (accountRate > 0)
            loads.push_back({{"account"}, 20, int(accountRate * 5 / 20), accountRate});
        std::vector<std::vector<double>> measured = run(loads, failures);
        ratings.insert(ratings.end(), measured[0].begin(), measured[0].end());
        if (accountRate > 0)
            account.insert(account.end(), measured[1].begin(), measured[1].end());
    }
    // Covers everything the service did since cpuBefore, the clients' bootstraps included.
    const double cpu = service().cpuSeconds() - cpuBefore;
    // Sorted again because each iteration appended its own sorted run; back() is the maximum only
    // in a sorted list.
    std::sort(ratings.begin(), ratings.end());
    std::sort(account.begin(), account.end());
    state.counters["ratings_p50_ms"] = percentile(ratings, 0.50);
    state.counters["ratings_p99_ms"] = percentile(ratings, 0.99);
    state.counters["ratings_max_ms"] = ratings.empty() ? 0.0 : ratings.back();
    if (accountRate > 0) {
        state.counters["account_p50_ms"] = percentile(account, 0.50);
        state.counters["account_p99_ms"] = percentile(account, 0.99);
    }
    // An average over both kinds of request: with 200 and 2,000 per second it spreads over 1,000
    // board and 10,000 account requests, so the account reads dominate it. The max avoids dividing
    // by zero.
    state.counters["service_cpu_us_per_request"] =
        cpu * 1e6 / double(std::max<std::size_t>(1, ratings.size() + account.size()));
    state.counters["failures"] = failures.load();
    if (failures > 0)
        state.SkipWithError("some requests failed");
}

// The board counted from the index in process: what one request costs the service thread
// beyond HTTP and JSON.
void ratingsIndexBoard(benchmark::State &state)
{
    keld::Database database(databasePath());
    keld::ratings::Index index;
    // Loaded once outside the loop, so the timing covers the board alone and not the building of
    // the index.
    index.load(database);
    const std::int64_t since = wallNowMs() - 24 * hourMs;
    std::size_t rows = 0;
    for (auto _ : state) {
        rows = index.board(database, keld::ratings::Metric::Wins, since).size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["players"] = double(index.players());
    state.counters["rows"] = double(rows);
}

// The same board as one query grouping the match table's rows of the window: what the index
// saves.
void ratingsSqlScanBoard(benchmark::State &state)
{
    keld::Database database(databasePath());
    const std::int64_t since = wallNowMs() - 24 * hourMs;
    for (auto _ : state) {
        // Each comparison yields 0 or 1, so SUM counts matches; the CAST keeps the ratio from
        // being an integer division (14 wins in 35 give 0.4, not 0). The champion subquery takes
        // the player's latest match of all, not just of the window. Mode is not filtered, since
        // every seeded row is a duel.
        keld::StatementUse query = database.statement(
            "SELECT json_extract(a.progress, '$.nickname') AS name, "
            "SUM(r.outcome = 'win') AS wins, SUM(r.outcome = 'loss') AS losses, "
            "SUM(r.outcome = 'draw') AS draws, COUNT(*) AS battles, "
            "CAST(SUM(r.outcome = 'win') AS REAL) / COUNT(*) AS ratio, "
            "(SELECT character_id FROM match_results l WHERE l.account_id = r.account_id "
            " ORDER BY l.finished_at DESC LIMIT 1) AS champion "
            "FROM match_results r JOIN accounts a ON a.id = r.account_id "
            "WHERE r.finished_at >= ? AND a.deleted_at IS NULL "
            "AND json_extract(a.progress, '$.nickname') IS NOT NULL "
            "GROUP BY r.account_id ORDER BY wins DESC, ratio DESC, battles DESC, name LIMIT 50");
        query.bind(1, since);
        int rows = 0;
        // SQLite does the work while stepping, so the rows must be read to the end for the whole
        // query to be timed.
        while (query.executeStep())
            ++rows;
        benchmark::DoNotOptimize(rows);
    }
}

} // namespace

// One iteration already holds the full five-second schedule. Real time is used because the
// benchmark's own thread mostly sleeps or waits in join, so its CPU time would say little.
BENCHMARK(ratingsBoardOverHttp)
    ->ArgNames({"ratings_per_s", "account_per_s"})
    ->Args({500, 0})
    ->Args({200, 2000})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(ratingsIndexBoard)->Unit(benchmark::kMicrosecond);
BENCHMARK(ratingsSqlScanBoard)->Unit(benchmark::kMillisecond);

// Written out instead of BENCHMARK_MAIN so the database can be deleted after the last benchmark.
int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove(databasePath());
    // SQLite's write-ahead log and shared-memory files sit beside the database under these
    // suffixes; remove() just returns false when one is absent.
    std::filesystem::remove(databasePath() + "-wal");
    std::filesystem::remove(databasePath() + "-shm");
    return 0;
}
