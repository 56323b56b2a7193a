// GET "account" from many concurrent keep-alive clients against one service thread, on loopback.
// Reports requests per second and latency percentiles as counters.
#include "asio.h"
#include "server.h"
#include "service.h"

#include <benchmark/benchmark.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <future>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

std::string randomHex(std::mt19937_64 &engine, int digits)
{
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < digits; ++i)
        out.push_back(hex[engine() & 0xf]);
    return out;
}

// The service under test, on its own thread for the whole program.
class RunningService
{
public:
    RunningService()
    {
        keld::ServiceOptions options;
        options.host = "127.0.0.1";
        options.port = 0;
        options.databasePath = ":memory:";
        m_service = std::make_unique<keld::Service>(m_io, options);
        m_server = std::make_unique<keld::Server>(m_io, *m_service);
        m_port = m_server->listen().port();
        m_server->start();
        m_thread = std::thread([this] { m_io.run(); });
    }

    ~RunningService()
    {
        net::post(m_io, [this] {
            m_server->stop();
            m_io.stop();
        });
        m_thread.join();
    }

    unsigned short port() const { return m_port; }

    // CPU time the service thread has used so far, read on that thread.
    double cpuSeconds()
    {
        std::promise<double> result;
        net::post(m_io, [&result] {
            timespec now{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
            result.set_value(double(now.tv_sec) + double(now.tv_nsec) * 1e-9);
        });
        return result.get_future().get();
    }

private:
    net::io_context m_io{1};
    std::unique_ptr<keld::Service> m_service;
    std::unique_ptr<keld::Server> m_server;
    unsigned short m_port = 0;
    std::thread m_thread;
};

// Sends one request and reads one reply (Content-Length framed); returns the status.
net::awaitable<int> exchange(tcp::socket &socket, net::streambuf &buffer, std::string request)
{
    co_await net::async_write(socket, net::buffer(request), net::use_awaitable);
    const std::size_t headerLength =
        co_await net::async_read_until(socket, buffer, "\r\n\r\n", net::use_awaitable);
    std::string head(net::buffers_begin(buffer.data()),
                     net::buffers_begin(buffer.data()) + static_cast<std::ptrdiff_t>(headerLength));
    buffer.consume(headerLength);
    const int status = std::stoi(head.substr(9, 3));
    std::size_t length = 0;
    for (const char *name : {"Content-Length: ", "content-length: "}) {
        const std::size_t at = head.find(name);
        if (at != std::string::npos)
            length = std::stoul(head.substr(at + std::char_traits<char>::length(name)));
    }
    if (buffer.size() < length)
        co_await net::async_read(socket, buffer, net::transfer_exactly(length - buffer.size()),
                                 net::use_awaitable);
    buffer.consume(length);
    co_return status;
}

std::string requestText(const char *method, const std::string &path, const std::string &authorization,
                        const std::string &body)
{
    std::string text = std::string(method) + " /api/keld/v1/" + path
                       + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                         "X-Keld-Version: 1\r\nAuthorization: " + authorization + "\r\n";
    if (!body.empty())
        text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return text + "\r\n" + body;
}

struct ClientResult
{
    std::vector<double> latenciesMs;
    int failures = 0;
};

// One keep-alive client: bootstraps its credential, then sends GET "account" `requests` times.
// With a zero interval it sends as soon as the previous reply arrived (saturation); otherwise it
// sends on a fixed schedule and measures from the scheduled time, so a slow reply also counts
// against the requests queued behind it.
net::awaitable<void> runClient(unsigned short port, std::string authorization, int requests,
                               Clock::duration interval, Clock::duration offset,
                               ClientResult *result)
{
    tcp::socket socket(co_await net::this_coro::executor);
    co_await socket.async_connect({net::ip::make_address("127.0.0.1"), port}, net::use_awaitable);
    socket.set_option(tcp::no_delay(true));
    net::streambuf buffer;
    if (co_await exchange(socket, buffer, requestText("POST", "auth/bootstrap", authorization, "{}"))
        != 200)
        ++result->failures;
    const std::string request = requestText("GET", "account", authorization, "");
    result->latenciesMs.reserve(static_cast<std::size_t>(requests));
    net::steady_timer timer(co_await net::this_coro::executor);
    const Clock::time_point first = Clock::now() + offset;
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
// the replies come back).
void accountUnderConcurrentClients(benchmark::State &state)
{
    static RunningService service;
    const int clients = static_cast<int>(state.range(0));
    const int perClient = static_cast<int>(state.range(1));
    const std::int64_t rate = state.range(2);
    const Clock::duration interval =
        rate > 0 ? std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                       double(clients) / double(rate)))
                 : Clock::duration::zero();
    std::mt19937_64 engine(42);
    std::vector<double> latencies;
    double seconds = 0;
    double serviceCpu = 0;
    std::int64_t total = 0;
    int failures = 0;
    for (auto _ : state) {
        std::vector<ClientResult> results(static_cast<std::size_t>(clients));
        net::io_context io(1);
        for (int c = 0; c < clients; ++c) {
            const std::string authorization =
                "Keld " + randomHex(engine, 32) + ":" + randomHex(engine, 64);
            const Clock::duration offset = interval * c / clients;
            net::co_spawn(io,
                          runClient(service.port(), authorization, perClient, interval, offset,
                                    &results[c]),
                          [&failures](std::exception_ptr failure) {
                              if (failure)
                                  ++failures;
                          });
        }
        const double cpuBefore = service.cpuSeconds();
        const auto start = Clock::now();
        io.run();
        serviceCpu += service.cpuSeconds() - cpuBefore;
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        for (const ClientResult &result : results) {
            latencies.insert(latencies.end(), result.latenciesMs.begin(), result.latenciesMs.end());
            failures += result.failures;
            total += static_cast<std::int64_t>(result.latenciesMs.size());
        }
    }
    std::sort(latencies.begin(), latencies.end());
    const auto percentile = [&latencies](double p) {
        if (latencies.empty())
            return 0.0;
        return latencies[std::min(latencies.size() - 1,
                                  static_cast<std::size_t>(p * double(latencies.size())))];
    };
    state.counters["requests_per_s"] = seconds > 0 ? double(total) / seconds : 0.0;
    state.counters["p50_ms"] = percentile(0.50);
    state.counters["p99_ms"] = percentile(0.99);
    state.counters["failures"] = failures;
    // Service thread CPU per request (bootstrap included): what one core can carry, whatever
    // else the machine is doing.
    state.counters["service_cpu_us"] = total > 0 ? serviceCpu * 1e6 / double(total + clients) : 0.0;
    if (failures > 0)
        state.SkipWithError("some requests failed");
}

} // namespace

BENCHMARK(accountUnderConcurrentClients)
    ->ArgNames({"clients", "requests", "rate"})
    ->Args({200, 100, 0})
    ->Args({200, 200, 20000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
