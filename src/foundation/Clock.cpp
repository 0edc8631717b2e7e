// The millisecond clock over CLOCK_MONOTONIC.
#include "foundation/Clock.h"

#include <cstdint>
#include <time.h>

unsigned getMilliseconds()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::uint64_t milliseconds = static_cast<std::uint64_t>(now.tv_sec) * 1000u
        + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<unsigned>(milliseconds);
}

namespace {

unsigned (*vmClock)() = nullptr;

}

unsigned vmGetMilliseconds()
{
    return vmClock ? vmClock() : getMilliseconds();
}

void setVmMillisecondClock(unsigned (*clock)())
{
    vmClock = clock;
}
