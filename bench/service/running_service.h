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
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <ctime>
#include <future>
#include <memory>
#include <random>
#include <string>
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

// The helpers both service benchmarks share.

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

// The p-quantile (0..1) of sorted values; 0 when there are none.
inline double percentile(const std::vector<double> &sorted, double p)
{
    if (sorted.empty())
        return 0.0;
    return sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(p * double(sorted.size())))];
}

} // namespace keld_bench
