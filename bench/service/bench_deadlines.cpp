// Round deadlines that fall due together: 1,000 duel rooms whose matches start in one burst, each
// player with an open realtime stream (2,000 streams), nobody playing, a 2 s turn, the database
// in a file as players have it. Every 2 s the rooms' deadlines pass together and the service
// chooses for every side; after ten rounds the results settle together. Meanwhile, from when
// every stream is open until the results are saved, one signed-in client on a thread of its own
// reads its account every 10 ms; the benchmark reports that read's latency (the time a request
// waits behind the deadlines), with the frames the streams received.
#include "service/json.h"
#include "bench/service/running_service.h"

#include <benchmark/benchmark.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using keld_bench::exchange;
using keld_bench::percentile;
using keld_bench::randomHex;
using keld_bench::Reply;
using keld_bench::requestText;

using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

constexpr int roomCount = 1000;
constexpr std::int64_t turnMs = 2000;
// From the first join: ten rounds of 2 s, the settling of the results and a margin.
constexpr auto matchesLast = std::chrono::seconds(23);
constexpr auto readEvery = std::chrono::milliseconds(10);

struct Counts
{
    std::atomic<int> failures = 0;
    std::atomic<std::int64_t> frames = 0;
};

// Reads the stream's frames until it ends; owns the socket and buffer while it runs.
net::awaitable<void> drainFrames(std::shared_ptr<tcp::socket> socket,
                                 std::shared_ptr<net::streambuf> buffer, Counts *counts)
{
    co_await keld_bench::drainFrames(*socket, *buffer, counts->frames);
}

// A player's connection for calls, and its stream once opened.
struct Player
{
    std::string authorization;
    std::shared_ptr<tcp::socket> socket;
    net::streambuf buffer;
    std::shared_ptr<tcp::socket> stream;
};

net::awaitable<void> connect(Player &player, const tcp::endpoint &endpoint)
{
    player.socket = std::make_shared<tcp::socket>(co_await net::this_coro::executor);
    co_await player.socket->async_connect(endpoint, net::use_awaitable);
    player.socket->set_option(tcp::no_delay(true));
    const Reply reply =
        co_await exchange(*player.socket, player.buffer,
                          requestText("POST", "auth/bootstrap", player.authorization, "{}"));
    if (reply.status != 200)
        throw std::runtime_error("bootstrap");
}

net::awaitable<void> openStream(Player &player, const tcp::endpoint &endpoint,
                                const std::string &roomId, Counts *counts)
{
    player.stream = std::make_shared<tcp::socket>(co_await net::this_coro::executor);
    co_await player.stream->async_connect(endpoint, net::use_awaitable);
    const std::string upgrade =
        "GET /api/keld/v1/stream?session_id=" + roomId
        + " HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
          "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
          "Sec-WebSocket-Version: 13\r\nAuthorization: "
        + player.authorization + "\r\n\r\n";
    co_await net::async_write(*player.stream, net::buffer(upgrade), net::use_awaitable);
    auto frames = std::make_shared<net::streambuf>();
    const std::size_t head =
        co_await net::async_read_until(*player.stream, *frames, "\r\n\r\n", net::use_awaitable);
    frames->consume(head);
    net::co_spawn(co_await net::this_coro::executor, drainFrames(player.stream, frames, counts),
                  [](std::exception_ptr) {});
}

// One room: the host creates it and opens its stream, the guest signs in; then both wait for
// the gate, the guest joins (which starts the match) and opens its stream.
net::awaitable<void> runRoom(tcp::endpoint endpoint, Player *host, Player *guest,
                             std::shared_ptr<std::promise<void>> prepared,
                             std::shared_future<void> gate,
                             std::shared_ptr<std::promise<void>> joined, Counts *counts)
{
    std::string roomId;
    std::string code;
    try {
        co_await connect(*host, endpoint);
        co_await connect(*guest, endpoint);
        const Reply created =
            co_await exchange(*host->socket, host->buffer,
                              requestText("POST", "sessions", host->authorization,
                                          R"({"mode":"duel","capacity":2,"public":false})"));
        const Json data = Json::parse(created.body)["data"];
        roomId = data["session_id"].get<std::string>();
        code = data["code"].get<std::string>();
        co_await openStream(*host, endpoint, roomId, counts);
    } catch (const std::exception &) {
        ++counts->failures;
        prepared->set_value();
        joined->set_value();
        co_return;
    }
    prepared->set_value();
    while (gate.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        net::steady_timer wait(co_await net::this_coro::executor, std::chrono::milliseconds(2));
        co_await wait.async_wait(net::use_awaitable);
    }
    try {
        const Reply join = co_await exchange(
            *guest->socket, guest->buffer,
            requestText("POST", "join", guest->authorization, R"({"code":")" + code + R"("})"));
        if (join.status != 200)
            throw std::runtime_error("join");
        co_await openStream(*guest, endpoint, roomId, counts);
    } catch (const std::exception &) {
        ++counts->failures;
    }
    joined->set_value();
}

// Reads the account every `readEvery` on a blocking socket of its own thread until `until`;
// returns the latencies in milliseconds. The reads keep a fixed schedule and each is measured from
// when it was due, so a slow reply also counts against the reads that queued behind it, as it
// does for clients that keep asking.
std::vector<double> readAccount(unsigned short port, const std::string &authorization,
                                Clock::time_point until, int *failures)
{
    net::io_context io;
    tcp::socket socket(io);
    socket.connect({net::ip::make_address("127.0.0.1"), port});
    socket.set_option(tcp::no_delay(true));
    net::streambuf buffer;
    const auto call = [&](const std::string &request) -> int {
        net::write(socket, net::buffer(request));
        const std::size_t headerLength = net::read_until(socket, buffer, "\r\n\r\n");
        std::string head(net::buffers_begin(buffer.data()),
                         net::buffers_begin(buffer.data())
                             + static_cast<std::ptrdiff_t>(headerLength));
        buffer.consume(headerLength);
        const std::size_t at = head.find("ontent-Length: ");
        const std::size_t length = at == std::string::npos ? 0 : std::stoul(head.substr(at + 15));
        if (buffer.size() < length)
            net::read(socket, buffer, net::transfer_exactly(length - buffer.size()));
        buffer.consume(length);
        return std::stoi(head.substr(9, 3));
    };
    if (call(requestText("POST", "auth/bootstrap", authorization, "{}")) != 200)
        ++*failures;
    const std::string request = requestText("GET", "account", authorization, "");
    std::vector<double> latencies;
    Clock::time_point due = Clock::now();
    while (due < until) {
        std::this_thread::sleep_until(due);
        if (call(request) != 200)
            ++*failures;
        latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - due).count());
        due += readEvery;
    }
    return latencies;
}

void deadlinesFallingDueTogether(benchmark::State &state)
{
    keld::ServiceOptions options;
    options.seed = 1;
    options.turnMilliseconds = turnMs;
    static keld_bench::DatabaseFolder folder("keld-deadlines");
    static keld_bench::RunningService service{options, folder.file()};
    std::mt19937_64 engine(42);
    const tcp::endpoint endpoint{net::ip::make_address("127.0.0.1"), service.port()};
    std::vector<double> latencies;
    Counts counts;
    int readFailures = 0;
    double setupSeconds = 0;
    double joinSeconds = 0;
    for (auto _ : state) {
        std::vector<Player> hosts(roomCount);
        std::vector<Player> guests(roomCount);
        for (int i = 0; i < roomCount; ++i) {
            hosts[std::size_t(i)].authorization =
                "Keld " + randomHex(engine, 32) + ":" + randomHex(engine, 64);
            guests[std::size_t(i)].authorization =
                "Keld " + randomHex(engine, 32) + ":" + randomHex(engine, 64);
        }
        net::io_context io(1);
        std::promise<void> open;
        std::shared_future<void> gate = open.get_future().share();
        std::vector<std::future<void>> prepared;
        std::vector<std::future<void>> joined;
        const auto setupStart = Clock::now();
        for (int i = 0; i < roomCount; ++i) {
            auto ready = std::make_shared<std::promise<void>>();
            auto done = std::make_shared<std::promise<void>>();
            prepared.push_back(ready->get_future());
            joined.push_back(done->get_future());
            net::co_spawn(io,
                          runRoom(endpoint, &hosts[std::size_t(i)], &guests[std::size_t(i)], ready,
                                  gate, done, &counts),
                          [&counts](std::exception_ptr failure) {
                              if (failure)
                                  ++counts.failures;
                          });
        }
        std::thread clients([&io] { io.run(); });
        for (auto &ready : prepared)
            ready.wait();
        setupSeconds = std::chrono::duration<double>(Clock::now() - setupStart).count();
        const auto joinStart = Clock::now();
        open.set_value();
        for (auto &done : joined)
            done.wait();
        joinSeconds = std::chrono::duration<double>(Clock::now() - joinStart).count();
        // The account reader starts once every stream is open and runs until the results of
        // all the matches are saved.
        const std::string reader = "Keld " + randomHex(engine, 32) + ":" + randomHex(engine, 64);
        latencies = readAccount(service.port(), reader, joinStart + matchesLast, &readFailures);
        // Closing the streams and the connections ends the frame readers and the client loop.
        net::post(io, [&] {
            boost::system::error_code ignored;
            for (std::vector<Player> *players : {&hosts, &guests})
                for (Player &player : *players) {
                    if (player.socket)
                        player.socket->close(ignored);
                    if (player.stream)
                        player.stream->close(ignored);
                }
        });
        clients.join();
    }
    std::sort(latencies.begin(), latencies.end());
    state.counters["reads"] = double(latencies.size());
    state.counters["p50_ms"] = percentile(latencies, 0.50);
    state.counters["p99_ms"] = percentile(latencies, 0.99);
    state.counters["max_ms"] = latencies.empty() ? 0.0 : latencies.back();
    state.counters["frames"] = double(counts.frames.load());
    state.counters["setup_s"] = setupSeconds;
    state.counters["join_burst_s"] = joinSeconds;
    state.counters["failures"] = counts.failures.load() + readFailures;
    if (counts.failures.load() + readFailures > 0)
        state.SkipWithError("some requests failed");
}

} // namespace

BENCHMARK(deadlinesFallingDueTogether)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
