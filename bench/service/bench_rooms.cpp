// Many concurrent bot rooms, each with an open realtime stream, against one service thread on
// loopback. Every client plays its match to the end by commands; reports the latency from a
// command to its reply, the frames pushed, the service thread's CPU per command and the resident
// memory each room with its stream adds.
#include "service/json.h"
#include "bench/service/running_service.h"

#include <benchmark/benchmark.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

using keld_bench::drainFrames;
using keld_bench::exchange;
using keld_bench::percentile;
using keld_bench::randomHex;
using keld_bench::Reply;
using keld_bench::requestText;

using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

double residentMegabytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

struct ClientResult
{
    std::vector<double> latenciesMs;
    int failures = 0;
    std::int64_t frames = 0;
};

// What each player sends every interval once seated: its match's commands, or (to measure what
// the transport and the event loop cost alone at the same rate) a read of its account.
enum class Load { Commands, AccountReads };

// One player: a bot room, a stream, then one command per round every `interval` until the end
// (or as many account reads).
net::awaitable<void> runClient(unsigned short port, std::string authorization, Load load,
                               Clock::duration interval, Clock::duration offset,
                               std::shared_ptr<std::promise<void>> seated,
                               std::shared_future<void> go, ClientResult *result)
{
    const auto executor = co_await net::this_coro::executor;
    tcp::socket socket(executor);
    tcp::socket stream(executor);
    net::streambuf buffer;
    net::streambuf frames;
    Reply latest;
    std::string id;
    try {
        const tcp::endpoint endpoint{net::ip::make_address("127.0.0.1"), port};
        co_await socket.async_connect(endpoint, net::use_awaitable);
        socket.set_option(tcp::no_delay(true));
        co_await exchange(socket, buffer,
                          requestText("POST", "auth/bootstrap", authorization, "{}"));
        const Reply created = co_await exchange(
            socket, buffer, requestText("POST", "sessions", authorization, R"({"mode":"bot"})"));
        id = Json::parse(created.body)["data"]["session_id"].get<std::string>();
        latest = co_await exchange(
            socket, buffer, requestText("POST", "sessions/" + id + "/ready", authorization, "{}"));

        co_await stream.async_connect(endpoint, net::use_awaitable);
        const std::string upgrade =
            "GET /api/keld/v1/stream?session_id=" + id
            + " HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
              "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
              "Sec-WebSocket-Version: 13\r\nAuthorization: "
            + authorization + "\r\n\r\n";
        co_await net::async_write(stream, net::buffer(upgrade), net::use_awaitable);
        const std::size_t head =
            co_await net::async_read_until(stream, frames, "\r\n\r\n", net::use_awaitable);
        frames.consume(head);
    } catch (const std::exception &) {
        ++result->failures;
        seated->set_value();
        co_return;
    }
    net::co_spawn(executor, drainFrames(stream, frames, result->frames), [](std::exception_ptr) {});
    seated->set_value();
    while (go.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        net::steady_timer wait(executor, std::chrono::milliseconds(5));
        co_await wait.async_wait(net::use_awaitable);
    }

    // Players are spread evenly over the interval, as real players are.
    net::steady_timer timer(executor, offset);
    co_await timer.async_wait(net::use_awaitable);
    for (int step = 0; step < 12; ++step) {
        const Json snapshot = Json::parse(latest.body)["data"];
        if (snapshot["state"]["status"] == "finished")
            break;
        timer.expires_after(interval);
        co_await timer.async_wait(net::use_awaitable);
        if (load == Load::AccountReads) {
            const auto start = Clock::now();
            const Reply read =
                co_await exchange(socket, buffer, requestText("GET", "account", authorization, ""));
            result->latenciesMs.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            if (read.status != 200)
                ++result->failures;
            continue;
        }
        Json command = Json::object();
        command["id"] = "c" + std::to_string(step);
        command["epoch"] = snapshot["epoch"];
        command["revision"] = snapshot["revision"];
        command["action"] = {{"type", "choose"},
                             {"round", snapshot["state"]["round"]},
                             {"card_id", snapshot["state"]["self"]["hand"][0]["id"]}};
        const auto start = Clock::now();
        latest = co_await exchange(
            socket, buffer,
            requestText("POST", "sessions/" + id + "/commands", authorization, command.dump()));
        result->latenciesMs.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (latest.status != 200)
            ++result->failures;
    }
    boost::system::error_code ignored;
    stream.close(ignored);
}

keld::ServiceOptions roomOptions()
{
    keld::ServiceOptions options;
    options.seed = 1;
    options.settleMilliseconds = 0;
    return options;
}

// The service with its database in memory, or in a file as it runs for players (write-ahead
// log, each match result written to the log as it is saved).
enum class Storage { Memory, File };

keld_bench::RunningService &roomService(Storage storage)
{
    if (storage == Storage::Memory) {
        static keld_bench::RunningService service{roomOptions()};
        return service;
    }
    static keld_bench::DatabaseFolder folder("keld-rooms");
    static keld_bench::RunningService service{roomOptions(), folder.file()};
    return service;
}

// Arguments: rooms, milliseconds between one player's commands.
void runRooms(benchmark::State &state, Load load, Storage storage = Storage::Memory)
{
    keld_bench::RunningService &service = roomService(storage);
    const int rooms = static_cast<int>(state.range(0));
    const auto interval = std::chrono::milliseconds(state.range(1));
    std::mt19937_64 engine(42);
    std::vector<double> latencies;
    double serviceCpu = 0;
    double serviceUser = 0;
    double serviceSystem = 0;
    double perRoomKb = 0;
    std::int64_t frames = 0;
    int failures = 0;
    for (auto _ : state) {
        std::vector<ClientResult> results(static_cast<std::size_t>(rooms));
        net::io_context io(1);
        std::promise<void> start;
        std::shared_future<void> go = start.get_future().share();
        std::vector<std::future<void>> seated;
        const double before = residentMegabytes();
        for (int c = 0; c < rooms; ++c) {
            auto promise = std::make_shared<std::promise<void>>();
            seated.push_back(promise->get_future());
            net::co_spawn(io,
                          runClient(service.port(),
                                    "Keld " + randomHex(engine, 32) + ":" + randomHex(engine, 64),
                                    load, interval, interval * c / rooms, promise, go,
                                    &results[static_cast<std::size_t>(c)]),
                          [&failures](std::exception_ptr failure) {
                              if (failure)
                                  ++failures;
                          });
        }
        std::thread clients([&io] { io.run(); });
        for (auto &s : seated)
            s.wait();
        perRoomKb = (residentMegabytes() - before) * 1024.0 / double(rooms);
        const auto cpuBefore = service.cpuTimes();
        start.set_value();
        clients.join();
        const auto cpuAfter = service.cpuTimes();
        serviceCpu += cpuAfter.total - cpuBefore.total;
        serviceUser += cpuAfter.user - cpuBefore.user;
        serviceSystem += cpuAfter.system - cpuBefore.system;
        for (const ClientResult &result : results) {
            latencies.insert(latencies.end(), result.latenciesMs.begin(), result.latenciesMs.end());
            failures += result.failures;
            frames += result.frames;
        }
    }
    std::sort(latencies.begin(), latencies.end());
    state.counters["commands"] = double(latencies.size());
    state.counters["p50_ms"] = percentile(latencies, 0.50);
    state.counters["p99_ms"] = percentile(latencies, 0.99);
    state.counters["frames"] = double(frames);
    state.counters["failures"] = failures;
    // Resident memory added per room with its stream, client sockets in this process included.
    state.counters["kb_per_room"] = perRoomKb;
    const auto perCommand = [&latencies](double seconds) {
        return latencies.empty() ? 0.0 : seconds * 1e6 / double(latencies.size());
    };
    state.counters["service_cpu_us_per_command"] = perCommand(serviceCpu);
    // The kernel's split of it (sampled by its tick): user is the service's own code, system
    // the sockets, the event loop's waits and the scheduler.
    state.counters["service_user_us_per_command"] = perCommand(serviceUser);
    state.counters["service_sys_us_per_command"] = perCommand(serviceSystem);
    if (failures > 0)
        state.SkipWithError("some commands failed");
}

void botRoomsWithStreams(benchmark::State &state)
{
    runRooms(state, Load::Commands);
}

// The same with the database in a file, as the service keeps it for players.
void botRoomsWithStreamsOnDisk(benchmark::State &state)
{
    runRooms(state, Load::Commands, Storage::File);
}

// The same rooms, streams and rate, each player reading its account instead of commanding: the
// floor a command's cost stands on (loopback TCP both ways, the event loop's wake, HTTP and the
// credential), with the rooms' timers and live frames still running.
void accountReadsWithStreams(benchmark::State &state)
{
    runRooms(state, Load::AccountReads);
}

} // namespace

// Each run: 1,000 rooms, one command (or read) a second per room, measured once in real time.
void roomsRun(benchmark::internal::Benchmark *run)
{
    run->ArgNames({"rooms", "interval_ms"})
        ->Args({1000, 1000})
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

BENCHMARK(botRoomsWithStreams)->Apply(roomsRun);
BENCHMARK(botRoomsWithStreamsOnDisk)->Apply(roomsRun);
BENCHMARK(accountReadsWithStreams)->Apply(roomsRun);

BENCHMARK_MAIN();
