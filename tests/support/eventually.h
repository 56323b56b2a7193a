#pragma once

#include "service-client/async.h"
#include "tests/support/coro_test.h"

#include <QCoroTask>

#include <chrono>
#include <functional>

namespace vorn_test {

// Polls condition on the event loop every step until it holds or limit passes; returns whether it
// held. Tests wait with this, never with fixed sleeps.
inline QCoro::Task<bool> eventually(std::function<bool()> condition,
                                    std::chrono::milliseconds limit = std::chrono::seconds(10),
                                    std::chrono::milliseconds step = std::chrono::milliseconds(5))
{
    for (auto waited = std::chrono::milliseconds(0); waited < limit; waited += step) {
        if (condition()) {
            co_return true;
        }
        co_await keld_client::sleepFor(step);
    }
    co_return condition();
}

} // namespace vorn_test

// Waits (polling) until the expression holds. The condition is built outside the co_await
// expression, which g++ 12 mishandles for temporaries.
#define CO_EVENTUALLY(...)                                                                         \
    do {                                                                                           \
        const std::function<bool()> condition_ = [&] { return static_cast<bool>(__VA_ARGS__); };   \
        CO_VERIFY2(co_await vorn_test::eventually(condition_), #__VA_ARGS__);                      \
    } while (false)
