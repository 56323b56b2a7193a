#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace keld {

// Wall-clock time of the service, in milliseconds since 1970. Tests may move it (code expiry,
// deletion delays) through the test-control routes; everything that compares times reads it here.
class ServiceClock final
{
public:
    std::int64_t nowMilliseconds() const;
    std::int64_t nowSeconds() const { return floorDiv(nowMilliseconds(), 1000); }

    void setNowMilliseconds(std::int64_t now);
    void advanceMilliseconds(std::int64_t delta) { m_offset += delta; }

private:
    static std::int64_t floorDiv(std::int64_t a, std::int64_t b)
    {
        return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
    }

    std::int64_t m_offset = 0;
};

} // namespace keld
