// GET "account" from many concurrent keep-alive clients against one service thread, on loopback.
// Reports requests per second and latency percentiles as counters.
#include "bench/service/running_service.h"

#include <benchmark/benchmark.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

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

// One keep-alive client: bootstraps its credential, then sends GET "account" `requests` times.
// With a zero interval it sends as soon as the previous reply arrived (saturation); otherwise it
// sends on a fixed schedule and measures from the scheduled time, so a slow reply also counts
// against the requests queued behind it.
net::awaitable<void> runClient(unsigned short port, std::string authorization, int requests,
                               Clock::duration interval, Clock::duration offset, StartGate *gate,
                               ClientResult *result)
{
    const std::string request = requestText("GET", "account", authorization, "");
    result->latenciesMs.reserve(static_cast<std::size_t>(requests));
    tcp::socket socket(co_await net::this_coro::executor);
    std::string buffer;
    const Clock::time_point first =
        co_await connectAtGate(socket, buffer, port, authorization, *gate, *result) + offset;
    net::steady_timer timer(co_await net::this_coro::executor);
    for (int i = 0; i < requests; ++i) {
        Clock::time_point start = Clock::now();
        if (interval != Clock::duration::zero()) {
            start = first + interval * i;
            timer.expires_at(start);
            co_await timer.async_wait(net::use_awaitable);
        }
        const int status = co_await exchange(socket, buffer, request);
        result->latenciesMs.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (status != 200)
            ++result->failures;
    }
}

// Arguments: clients, requests per client, offered rate in requests per second (0: as fast as
// the replies come back), load generator threads. The clients are spread over their own threads
// so the generator is not what limits one service thread.
void accountUnderConcurrentClients(benchmark::State &state)
{
    static keld_bench::RunningService service{keld::ServiceOptions()};
    const int clients = static_cast<int>(state.range(0));
    const int perClient = static_cast<int>(state.range(1));
    const std::int64_t rate = state.range(2);
    const int threads = static_cast<int>(state.range(3));
    const Clock::duration interval =
        rate > 0 ? std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(double(clients) / double(rate)))
                 : Clock::duration::zero();
    std::mt19937_64 engine(42);
    std::vector<double> latencies;
    double seconds = 0;
    double serviceCpu = 0;
    std::int64_t total = 0;
    std::atomic<int> failures = 0;
    for (auto _ : state) {
        std::vector<ClientResult> results(static_cast<std::size_t>(clients));
        StartGate gate;
        std::vector<std::unique_ptr<net::io_context>> contexts;
        for (int t = 0; t < threads; ++t)
            contexts.push_back(std::make_unique<net::io_context>(1));
        for (int c = 0; c < clients; ++c) {
            const std::string authorization =
                "Keld " + randomHex(engine, 32) + ":" + randomHex(engine, 64);
            const Clock::duration offset = interval * c / clients;
            net::co_spawn(*contexts[static_cast<std::size_t>(c % threads)],
                          runClient(service.port(), authorization, perClient, interval, offset,
                                    &gate, &results[static_cast<std::size_t>(c)]),
                          [&failures](std::exception_ptr failure) {
                              if (failure)
                                  ++failures;
                          });
        }
        std::vector<std::thread> running;
        for (const auto &context : contexts)
            running.emplace_back([&context] { context->run(); });
        while (gate.ready.load() < clients && failures.load() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const double cpuBefore = service.cpuSeconds();
        const auto start = Clock::now() + std::chrono::milliseconds(2);
        gate.start = start.time_since_epoch().count();
        for (std::thread &thread : running)
            thread.join();
        serviceCpu += service.cpuSeconds() - cpuBefore;
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        for (const ClientResult &result : results) {
            latencies.insert(latencies.end(), result.latenciesMs.begin(), result.latenciesMs.end());
            failures += result.failures;
            total += static_cast<std::int64_t>(result.latenciesMs.size());
        }
    }
    std::sort(latencies.begin(), latencies.end());
    state.counters["requests_per_s"] = seconds > 0 ? double(total) / seconds : 0.0;
    state.counters["p50_ms"] = percentile(latencies, 0.50);
    state.counters["p99_ms"] = percentile(latencies, 0.99);
    state.counters["failures"] = failures.load();
    // Service thread CPU per measured request: what one core can carry, whatever else the
    // machine is doing.
    state.counters["service_cpu_us"] = total > 0 ? serviceCpu * 1e6 / double(total) : 0.0;
    if (failures > 0)
        state.SkipWithError("some requests failed");
}

} // namespace

BENCHMARK(accountUnderConcurrentClients)
    ->ArgNames({"clients", "requests", "rate", "threads"})
    ->Args({200, 100, 0, 2})
    ->Args({200, 200, 20000, 2})
    // Ten seconds at the target rate: one scheduling stall of the machine decides the p99 of a
    // short run, not of this one.
    ->Args({200, 1000, 20000, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
