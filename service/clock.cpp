/*
 * Derives service time from the system clock plus an offset, so a time that is set keeps running
 * on from there.
 */
#include "service/clock.h"

namespace keld {
namespace {

std::int64_t systemMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace

std::int64_t ServiceClock::nowMilliseconds() const
{
    return systemMilliseconds() + m_offset;
}

void ServiceClock::setNowMilliseconds(std::int64_t now)
{
    m_offset = now - systemMilliseconds();
}

} // namespace keld
