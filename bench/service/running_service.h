#pragma once

// The service under test for the service benchmarks: a Service and its Server on their own
// io_context thread for the whole program, listening on 127.0.0.1 at a free port.
#include "service/asio.h"
#include "service/server.h"
#include "service/service.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <future>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <sys/resource.h>

namespace keld_bench {

class RunningService
{
public:
    // Host and port are the benchmark's, the database is in memory unless a file is given; the
    // other options are the caller's.
    explicit RunningService(keld::ServiceOptions options,
                            std::string databasePath = std::string(":memory:"))
    {
        options.host = "127.0.0.1";
        options.port = 0;
        options.databasePath = std::move(databasePath);
        m_service = std::make_unique<keld::Service>(m_io, std::move(options));
        m_server = std::make_unique<keld::Server>(m_io, *m_service);
        m_port = m_server->listen().port();
        m_server->start();
        m_thread = std::thread([this] { m_io.run(); });
    }

    RunningService(const RunningService &) = delete;
    RunningService &operator=(const RunningService &) = delete;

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
    double cpuSeconds() { return cpuTimes().total; }

    // The same, with the kernel's split into user and system time (the split is sampled by
    // the kernel's tick, the total is exact).
    struct CpuTimes
    {
        double total = 0;
        double user = 0;
        double system = 0;
    };
    CpuTimes cpuTimes()
    {
        std::promise<CpuTimes> result;
        net::post(m_io, [&result] {
            CpuTimes times;
            timespec now{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
            times.total = double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
            rusage usage{};
            getrusage(RUSAGE_THREAD, &usage);
            const auto seconds = [](const timeval &value) {
                return double(value.tv_sec) + double(value.tv_usec) * 1e-6;
            };
            times.user = seconds(usage.ru_utime);
            times.system = seconds(usage.ru_stime);
            result.set_value(times);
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

// The helpers the service benchmarks share.

// digits random lowercase hexadecimal digits (a credential id or secret).
inline std::string randomHex(std::mt19937_64 &engine, int digits)
{
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < digits; ++i)
        out.push_back(hex[engine() & 0xf]);
    return out;
}

// One API request as it goes on the wire, with the credential's authorization.
inline std::string requestText(const char *method, const std::string &path,
                               const std::string &authorization, const std::string &body)
{
    std::string text = std::string(method) + " /api/keld/v1/" + path
                       + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                         "X-Keld-Version: 1\r\nAuthorization: "
                       + authorization + "\r\n";
    if (!body.empty())
        text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return text + "\r\n" + body;
}

// Sends one request and reads one reply (Content-Length framed); returns the status. Parses the
// head where it lies, so the load generator spends its time on the sockets.
inline net::awaitable<int> exchange(net::ip::tcp::socket &socket, std::string &buffer,
                                    const std::string &request)
{
    co_await net::async_write(socket, net::buffer(request), net::use_awaitable);
    auto dynamic = net::dynamic_buffer(buffer);
    const std::size_t headerLength =
        co_await net::async_read_until(socket, dynamic, "\r\n\r\n", net::use_awaitable);
    const std::string_view head(buffer.data(), headerLength);
    const int status = (head[9] - '0') * 100 + (head[10] - '0') * 10 + (head[11] - '0');
    std::size_t length = 0;
    for (const std::string_view name : {"\r\nContent-Length: ", "\r\ncontent-length: "}) {
        const std::size_t at = head.find(name);
        if (at == std::string_view::npos)
            continue;
        for (std::size_t i = at + name.size(); i < head.size() && head[i] >= '0' && head[i] <= '9';
             ++i)
            length = length * 10 + std::size_t(head[i] - '0');
    }
    if (buffer.size() < headerLength + length)
        co_await net::async_read(socket, dynamic,
                                 net::transfer_exactly(headerLength + length - buffer.size()),
                                 net::use_awaitable);
    buffer.erase(0, headerLength + length);
    co_return status;
}

// A database file in a folder of its own (named after name in the temporary folder), removed
// with its write-ahead log at exit.
class DatabaseFolder
{
public:
    explicit DatabaseFolder(const std::string &name)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (name + "-XXXXXX"));
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("no temporary folder for the database");
        m_folder = pattern;
    }
    DatabaseFolder(const DatabaseFolder &) = delete;
    DatabaseFolder &operator=(const DatabaseFolder &) = delete;
    ~DatabaseFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    std::string file() const { return (m_folder / "keld.sqlite").string(); }

private:
    std::filesystem::path m_folder;
};

// Every client connects and bootstraps first; the measured part starts once all are ready, so
// connection setup and account creation never queue ahead of the measured requests.
struct StartGate
{
    std::atomic<int> ready = 0;
    std::atomic<std::chrono::steady_clock::rep> start =
        0; // steady clock ticks; 0 until everyone is ready
};

// What one client measured.
struct ClientResult
{
    std::vector<double> latenciesMs;
    int failures = 0;
};

// Connects a keep-alive client to the service on port and bootstraps its credential (a refusal
// counts as a failure), then counts it ready and waits until the gate opens; returns the time
// the gate opened at.
inline net::awaitable<std::chrono::steady_clock::time_point>
connectAtGate(net::ip::tcp::socket &socket, std::string &buffer, unsigned short port,
              const std::string &authorization, StartGate &gate, ClientResult &result)
{
    co_await socket.async_connect({net::ip::make_address("127.0.0.1"), port}, net::use_awaitable);
    socket.set_option(net::ip::tcp::no_delay(true));
    if (co_await exchange(socket, buffer,
                          requestText("POST", "auth/bootstrap", authorization, "{}"))
        != 200)
        ++result.failures;
    net::steady_timer timer(co_await net::this_coro::executor);
    ++gate.ready;
    while (gate.start.load() == 0) {
        timer.expires_after(std::chrono::milliseconds(1));
        co_await timer.async_wait(net::use_awaitable);
    }
    using Clock = std::chrono::steady_clock;
    co_return Clock::time_point(Clock::duration(gate.start.load()));
}

// A reply with its body.
struct Reply
{
    int status = 0;
    std::string body;
};

// Sends one request and reads one reply (Content-Length framed) with its body.
inline net::awaitable<Reply> exchange(net::ip::tcp::socket &socket, net::streambuf &buffer,
                                      std::string request)
{
    co_await net::async_write(socket, net::buffer(request), net::use_awaitable);
    const std::size_t headerLength =
        co_await net::async_read_until(socket, buffer, "\r\n\r\n", net::use_awaitable);
    std::string head(net::buffers_begin(buffer.data()),
                     net::buffers_begin(buffer.data()) + static_cast<std::ptrdiff_t>(headerLength));
    buffer.consume(headerLength);
    Reply reply;
    reply.status = std::stoi(head.substr(9, 3));
    std::size_t length = 0;
    for (const char *name : {"Content-Length: ", "content-length: "}) {
        const std::size_t at = head.find(name);
        if (at != std::string::npos)
            length = std::stoul(head.substr(at + std::char_traits<char>::length(name)));
    }
    if (buffer.size() < length)
        co_await net::async_read(socket, buffer, net::transfer_exactly(length - buffer.size()),
                                 net::use_awaitable);
    reply.body.assign(net::buffers_begin(buffer.data()),
                      net::buffers_begin(buffer.data()) + static_cast<std::ptrdiff_t>(length));
    buffer.consume(length);
    co_return reply;
}

// Reads server frames (unmasked, unfragmented) until the socket ends, counting each in frames
// (a plain or an atomic integer).
template<typename Count>
net::awaitable<void> drainFrames(net::ip::tcp::socket &socket, net::streambuf &buffer,
                                 Count &frames)
{
    boost::system::error_code error;
    for (;;) {
        while (buffer.size() < 2 && !error)
            co_await net::async_read(socket, buffer, net::transfer_at_least(1),
                                     net::redirect_error(net::use_awaitable, error));
        if (error)
            co_return;
        const auto *bytes = static_cast<const unsigned char *>(buffer.data().data());
        std::size_t length = bytes[1] & 0x7f;
        std::size_t header = 2;
        if (length >= 126) {
            header = length == 126 ? 4 : 10;
            if (buffer.size() < header)
                co_await net::async_read(socket, buffer,
                                         net::transfer_exactly(header - buffer.size()),
                                         net::redirect_error(net::use_awaitable, error));
            if (error)
                co_return;
            bytes = static_cast<const unsigned char *>(buffer.data().data());
            length = 0;
            for (std::size_t i = 2; i < header; ++i)
                length = (length << 8) | bytes[i];
        }
        if (buffer.size() < header + length)
            co_await net::async_read(socket, buffer,
                                     net::transfer_exactly(header + length - buffer.size()),
                                     net::redirect_error(net::use_awaitable, error));
        if (error)
            co_return;
        buffer.consume(header + length);
        ++frames;
    }
}

// The p-quantile (0..1) of sorted values; 0 when there are none.
inline double percentile(const std::vector<double> &sorted, double p)
{
    if (sorted.empty())
        return 0.0;
    return sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(p * double(sorted.size())))];
}

} // namespace keld_bench
