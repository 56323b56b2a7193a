#include "clock.h"

#include <cstdio>
#include <ctime>

namespace keld {
namespace {

std::int64_t systemMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace

std::int64_t ServiceClock::nowMilliseconds() const { return systemMilliseconds() + m_offset; }

void ServiceClock::setNowMilliseconds(std::int64_t now) { m_offset = now - systemMilliseconds(); }

std::string ServiceClock::isoUtc(std::int64_t milliseconds)
{
    const std::time_t seconds = static_cast<std::time_t>(floorDiv(milliseconds, 1000));
    const int millis = static_cast<int>(milliseconds - std::int64_t(seconds) * 1000);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[96]; // room for any int in every field, so nothing is ever cut
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                  millis);
    return text;
}

} // namespace keld
