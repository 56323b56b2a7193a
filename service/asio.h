#pragma once

// Asio without Beast, for the modules that only need timers and coroutines. <utility> must come
// before the Asio headers with Boost 1.74 and g++ 12.
#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace net = boost::asio;
