#pragma once

#include <chrono>

namespace keld_client {

// Every fixed duration of the service client, in one place. The defaults are the values the
// client must keep in production; tests pass a shortened copy instead of waiting them out.
struct KeldTiming
{
    using Duration = std::chrono::milliseconds;

    // HTTP: a whole exchange (request sent to last reply byte).
    Duration exchangeTimeout = std::chrono::seconds(20);
    // Any cleanup step (cancelling a reply body, closing a socket) is waited for at most this.
    Duration cleanupBound = std::chrono::seconds(3);

    // Realtime channel: the first accepted frame must come within this after opening...
    Duration channelReadyTimeout = std::chrono::seconds(20);
    // ...and afterwards a live frame at least this often.
    Duration livenessTimeout = std::chrono::seconds(12);

    // Room controller reconnect back-off: backoffBase * 2^min(attempt, backoffMaxExponent),
    // so 0.5, 1, 2, 4, 8, 8, ... seconds.
    Duration backoffBase = std::chrono::milliseconds(500);
    int backoffMaxExponent = 4;
    // Periodic recovery (pending actions, session commands) while a room is connected.
    Duration recoveryInterval = std::chrono::seconds(5);

    // Start-up account read retries: startupRetryBase * 2^attempt for attempts below
    // startupRetryCount, so 0.5, 1 and 2 seconds (four reads at most).
    Duration startupRetryBase = std::chrono::milliseconds(500);
    int startupRetryCount = 3;

    // Room admission waits out "pending_result" in steps of settlementStep for at most
    // settlementLimit.
    Duration settlementStep = std::chrono::milliseconds(50);
    Duration settlementLimit = std::chrono::seconds(20);

    Duration backoffDelay(int attempt) const
    {
        const int exponent =
            attempt < backoffMaxExponent ? (attempt < 0 ? 0 : attempt) : backoffMaxExponent;
        return backoffBase * (1 << exponent);
    }

    Duration startupRetryDelay(int attempt) const
    {
        return startupRetryBase * (1 << (attempt < 0 ? 0 : attempt));
    }

    // Every duration divided by factor (at least 1 ms each), for tests.
    KeldTiming scaledDown(int factor) const
    {
        auto scale = [factor](Duration value) {
            const Duration scaled = value / factor;
            return scaled.count() < 1 ? Duration(1) : scaled;
        };
        KeldTiming result = *this;
        result.exchangeTimeout = scale(exchangeTimeout);
        result.cleanupBound = scale(cleanupBound);
        result.channelReadyTimeout = scale(channelReadyTimeout);
        result.livenessTimeout = scale(livenessTimeout);
        result.backoffBase = scale(backoffBase);
        result.recoveryInterval = scale(recoveryInterval);
        result.startupRetryBase = scale(startupRetryBase);
        result.settlementStep = scale(settlementStep);
        result.settlementLimit = scale(settlementLimit);
        return result;
    }
};

} // namespace keld_client
