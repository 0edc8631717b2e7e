// The counted vertical blank.
#include "render/RefreshClock.h"

#include <chrono>
#include <thread>
#include <utility>

namespace {

RefreshClock::TimeSource steadyTime()
{
    return RefreshClock::TimeSource {
        [] {
            // Monotonic steady-clock time in nanoseconds; the epoch does not matter, because only
            // differences from the origin are used.
            const auto sinceEpoch = std::chrono::steady_clock::now().time_since_epoch();
            return static_cast<int64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch).count());
        },
        [](int64_t nanoseconds) { std::this_thread::sleep_for(std::chrono::nanoseconds(nanoseconds)); },
    };
}

}

RefreshClock::RefreshClock()
{
    setTimeSource(steadyTime());
}

void RefreshClock::setTimeSource(TimeSource source)
{
    m_source = std::move(source);
    start();
}

void RefreshClock::setRate(int hertz)
{
    m_rate = hertz > 0 ? hertz : kDefaultRate;
}

void RefreshClock::start()
{
    m_origin = m_source.now();
}

int64_t RefreshClock::waitForNextRefresh()
{
    const int64_t step = period();
    int64_t now = m_source.now();
    // The next whole period after now, e.g. at origin 0, period 16666666 (60 Hz) and now 40000000:
    // 40000000 / 16666666 = 2, so refresh = 3 × 16666666 = 49999998; a now that falls exactly on a
    // refresh waits for the following one.
    const int64_t refresh = m_origin + ((now - m_origin) / step + 1) * step;
    // Sleeps may end early, so the time is checked again before returning.
    while (now < refresh) {
        m_source.sleepFor(refresh - now);
        now = m_source.now();
    }
    return refresh;
}
