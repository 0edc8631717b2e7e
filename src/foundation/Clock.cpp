// The millisecond clocks over CLOCK_MONOTONIC and CLOCK_MONOTONIC_COARSE.
#include "foundation/Clock.h"

#include <cstdint>
#include <time.h>

namespace {

// Set by setVmMillisecondClock; while it is non-null, vmGetMilliseconds returns its value instead
// of reading the coarse clock.
unsigned (*vmClock)() = nullptr;

unsigned millisecondsOf(const timespec& time)
{
    // Computed in 64 bits so tv_sec * 1000 cannot overflow; the cast to unsigned keeps the low 32
    // bits, which gives the wrap at 32 bits.
    std::uint64_t milliseconds = static_cast<std::uint64_t>(time.tv_sec) * 1000u
        + static_cast<std::uint64_t>(time.tv_nsec) / 1000000u;
    return static_cast<unsigned>(milliseconds);
}

}

unsigned getMilliseconds()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return millisecondsOf(now);
}

unsigned vmGetMilliseconds()
{
    if (vmClock)
        return vmClock();
    timespec now {};
    // Where the coarse clock cannot be read, falls back to the precise monotonic clock.
    if (clock_gettime(CLOCK_MONOTONIC_COARSE, &now) != 0)
        return getMilliseconds();
    return millisecondsOf(now);
}

unsigned vmMillisecondClockResolution()
{
    timespec resolution {};
    if (clock_getres(CLOCK_MONOTONIC_COARSE, &resolution) != 0)
        return 1;
    // Rounds up to whole milliseconds: a 4 000 000 ns tick gives 4, and a 1 ns resolution gives (1
    // + 999999) / 1000000 = 1.
    const unsigned milliseconds = static_cast<unsigned>((resolution.tv_sec * 1000000000LL + resolution.tv_nsec + 999999) / 1000000);
    return milliseconds > 0 ? milliseconds : 1;
}

void setVmMillisecondClock(unsigned (*clock)())
{
    vmClock = clock;
}
