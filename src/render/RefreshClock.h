// RefreshClock: the display's vertical blank as a clock. SDL presents our screen without a
// synchronised flip, so the refreshes are counted instead: they fall at whole periods of the
// display's refresh rate from the moment the clock was started, and a wait ends at the first
// refresh after it began. The time source is installed from outside so tests can drive it.
#pragma once

#include <cstdint>
#include <functional>

class RefreshClock {
public:
    // Monotonic nanoseconds, and a sleep of at least the given nanoseconds (it may return early or
    // late; the clock checks the time again).
    struct TimeSource {
        std::function<int64_t()> now;
        std::function<void(int64_t)> sleepFor;
    };
    // The rate taken when the display reports none (SDL reports 0 under Xvfb and the dummy driver).
    static constexpr int kDefaultRate = 60;

    // The steady clock and a real sleep, at the default rate, started now.
    RefreshClock();
    // Counts on source from now on, started anew.
    void setTimeSource(TimeSource source);

    // Refreshes per second as the display reports them; 0 or less means unknown: the default.
    void setRate(int hertz);
    int rate() const { return m_rate; }
    // Nanoseconds between two refreshes, rounded down.
    int64_t period() const { return 1000000000 / m_rate; }
    // Refreshes fall at now + whole periods from here on.
    void start();
    // Blocks until the first refresh strictly after the call and returns its time. A sleep that
    // ends late returns at once: a late frame is never held for a further refresh.
    int64_t waitForNextRefresh();

private:
    TimeSource m_source;
    int m_rate = kDefaultRate;
    int64_t m_origin = 0;
};
