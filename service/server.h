#pragma once

#include "service/asio.h"

#include <boost/asio/ip/tcp.hpp>

#include <memory>

namespace keld {

class Service;

// The transport: one acceptor and one coroutine per connection on the service's io_context.
// HTTP/1.1 with keep-alive; an upgrade request for the stream path becomes a WebSocket session
// on the same port. Must outlive nothing: stop() closes the acceptor, and ending the io_context
// ends the sessions.
class Server final
{
public:
    Server(net::io_context &io, Service &service);
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    // Binds and listens; returns the bound endpoint (port 0 picks a free port).
    net::ip::tcp::endpoint listen();
    void start();
    void stop();

private:
    net::io_context &m_io;
    Service &m_service;
    net::ip::tcp::acceptor m_acceptor;
};

} // namespace keld
