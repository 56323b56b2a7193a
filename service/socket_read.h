#pragma once

// A socket read that tells the event loop when it emptied the socket.
//
// Asio's epoll reactor tries a read at once before waiting for the socket (a "speculative"
// read) unless the last read on it reported the socket exhausted, and its own TCP reads report
// that only at end of stream. So the read an HTTP connection starts after each reply, when the
// client has nothing more to send until it has read the reply, is a recv() that finds nothing
// (one wasted system call per request), and waiting instead with async_wait costs an epoll_ctl
// instead. This read reports a short read as exhausted: a TCP recv() returns less than asked
// only when the socket's queue is empty, and every byte that arrives afterwards raises a new
// edge on the descriptor (Asio registers it once, edge-triggered), which marks it readable
// again and performs the waiting read. The mark is made by the reactor itself, under the
// descriptor's lock, in the same step as the recv(), so no arrival can fall between the two.
//
// It reaches into Asio's reactor, so it is used only with the Asio it was written against
// (Boost 1.74, epoll); elsewhere it is the ordinary async_read_some.
#include "service/net.h"

#include <boost/version.hpp>

#include <cerrno>
#include <cstddef>
#include <type_traits>
#include <utility>

#include <sys/socket.h>
#include <sys/types.h>

#if BOOST_VERSION == 107400 && defined(BOOST_ASIO_HAS_EPOLL) && !defined(BOOST_ASIO_HAS_IOCP)
#define KELD_EXHAUSTING_READ 1
#include <boost/asio/detail/epoll_reactor.hpp>
#include <boost/asio/detail/reactor_op.hpp>
#endif

namespace keld {

#ifdef KELD_EXHAUSTING_READ
namespace detail {

using Reactor = boost::asio::detail::epoll_reactor;
static_assert(std::is_same_v<boost::asio::detail::reactor, Reactor>);

// The socket's implementation (descriptor and reactor registration), protected in basic_socket,
// reached through a member pointer named in a derived class.
struct SocketAccess final : tcp::socket
{
    static auto &implementation(tcp::socket &socket)
    {
        return (socket.*(&SocketAccess::impl_)).get_implementation();
    }
};

template<typename Handler>
class ExhaustingReadOp final : public boost::asio::detail::reactor_op
{
public:
    ExhaustingReadOp(int descriptor, net::mutable_buffer buffer, Handler handler)
        : reactor_op(boost::system::error_code(), &ExhaustingReadOp::perform,
                     &ExhaustingReadOp::complete)
        , m_descriptor(descriptor)
        , m_buffer(buffer)
        , m_handler(std::move(handler))
    {}

private:
    static status perform(reactor_op *base)
    {
        auto *self = static_cast<ExhaustingReadOp *>(base);
        for (;;) {
            const ssize_t received = ::recv(self->m_descriptor, self->m_buffer.data(),
                                            self->m_buffer.size(), MSG_DONTWAIT);
            if (received > 0) {
                self->bytes_transferred_ = static_cast<std::size_t>(received);
                return self->bytes_transferred_ < self->m_buffer.size() ? done_and_exhausted : done;
            }
            if (received == 0) {
                self->ec_ = net::error::eof;
                return done_and_exhausted;
            }
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return not_done;
            self->ec_ = boost::system::error_code(errno, net::error::get_system_category());
            return done;
        }
    }

    // With no owner the event loop is being destroyed: the handler goes without a call, as
    // Asio's own operations do.
    static void complete(void *owner, boost::asio::detail::scheduler_operation *base,
                         const boost::system::error_code &, std::size_t)
    {
        auto *self = static_cast<ExhaustingReadOp *>(base);
        Handler handler(std::move(self->m_handler));
        const boost::system::error_code error = self->ec_;
        const std::size_t received = self->bytes_transferred_;
        delete self;
        if (owner)
            std::move(handler)(error, received);
    }

    int m_descriptor;
    net::mutable_buffer m_buffer;
    Handler m_handler;
};

struct InitiateExhaustingRead
{
    tcp::socket *socket;

    template<typename Handler>
    void operator()(Handler &&handler, net::mutable_buffer buffer) const
    {
        auto &implementation = SocketAccess::implementation(*socket);
        Reactor &reactor =
            net::use_service<Reactor>(net::query(socket->get_executor(), net::execution::context));
        auto *operation = new ExhaustingReadOp<std::decay_t<Handler>>(
            implementation.socket_, buffer, std::forward<Handler>(handler));
        // A closed socket has no registration; the reactor answers bad_descriptor.
        reactor.start_op(Reactor::read_op, implementation.socket_, implementation.reactor_data_,
                         operation, false, true);
    }
};

} // namespace detail
#endif

// Reads some bytes into `buffer` (not empty); completes like async_read_some.
template<typename CompletionToken>
auto asyncReadSome(tcp::socket &socket, net::mutable_buffer buffer, CompletionToken &&token)
{
#ifdef KELD_EXHAUSTING_READ
    return net::async_initiate<CompletionToken, void(boost::system::error_code, std::size_t)>(
        detail::InitiateExhaustingRead{&socket}, token, buffer);
#else
    return socket.async_read_some(buffer, std::forward<CompletionToken>(token));
#endif
}

} // namespace keld
