// The vertical-blank wait: the counted refreshes on a driven clock (rates, waits that start on a
// refresh, sleeps that end early or late), the full-screen device's wait at its display's rate, the
// root layer's presents held for the next refresh only while the device is set, and the device's
// flip to the desktop for message boxes.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "host/EngineServices.h"
#include "host/Window.h"
#include "render/DirectDrawDisplay.h"
#include "render/MatteLayer.h"
#include "render/RefreshClock.h"

namespace {

constexpr int64_t kMs = 1000000;

// A clock that moves only when slept on; each sleep ends `late` nanoseconds after it should, or
// halfway when wakeEarly is set.
struct DrivenTime {
    int64_t now = 0;
    int64_t late = 0;
    bool wakeEarly = false;
    std::vector<int64_t> sleeps;

    RefreshClock::TimeSource source()
    {
        return { [this] { return now; },
            [this](int64_t nanoseconds) {
                sleeps.push_back(nanoseconds);
                now += wakeEarly ? nanoseconds - nanoseconds / 2 : nanoseconds + late;
            } };
    }
};

TEST(RefreshClock, WaitsForTheFirstRefreshAfterTheCall)
{
    struct Case {
        const char* what;
        int rate;        // as the display reports it
        int64_t callAt;  // after the start
        int64_t late;    // per sleep; -1: each sleep wakes halfway
        int64_t refresh; // expected end of the wait, after the start
        size_t sleeps;   // 0: more than one
    };
    const int64_t at60 = 1000000000 / 60;
    const Case cases[] = {
        { "within a period", 60, 5 * kMs, 0, at60, 1 },
        { "on a refresh: the next one", 60, at60, 0, 2 * at60, 1 },
        { "several periods on", 60, 3 * at60 + 1, 0, 4 * at60, 1 },
        { "unknown rate", 0, 5 * kMs, 0, at60, 1 },
        { "nonsense rate", -75, 5 * kMs, 0, at60, 1 },
        { "75 Hz", 75, 5 * kMs, 0, 1000000000 / 75, 1 },
        { "sleeps that wake early sleep again", 60, 0, -1, at60, 0 },
        { "a late sleep is not held for another refresh", 60, 0, 10 * kMs, at60, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DrivenTime time;
        time.now = 7000;
        RefreshClock clock;
        clock.setTimeSource(time.source());
        clock.setRate(c.rate);
        EXPECT_EQ(clock.rate(), c.rate > 0 ? c.rate : RefreshClock::kDefaultRate);
        time.now += c.callAt;
        time.late = c.late;
        time.wakeEarly = c.late < 0;
        EXPECT_EQ(clock.waitForNextRefresh(), 7000 + c.refresh);
        if (c.sleeps)
            EXPECT_EQ(time.sleeps.size(), c.sleeps);
        else
            EXPECT_GT(time.sleeps.size(), 1u);
        EXPECT_EQ(time.now, 7000 + c.refresh + (c.late > 0 ? c.late : 0));
    }
}

TEST(RefreshClock, EachWaitEndsOnTheNextRefresh)
{
    DrivenTime time;
    RefreshClock clock;
    clock.setTimeSource(time.source());
    clock.setRate(50);
    // Frames drawn in 3 ms: each still waits for its own refresh, 20 ms apart.
    for (int frame = 1; frame <= 4; ++frame) {
        time.now += 3 * kMs;
        EXPECT_EQ(clock.waitForNextRefresh(), frame * 20 * kMs);
    }
    // A frame that took 45 ms waits only for the refresh after it ended.
    time.now += 45 * kMs;
    EXPECT_EQ(clock.waitForNextRefresh(), 140 * kMs);
    // Starting again moves the refreshes to the new start.
    time.now += 7 * kMs;
    clock.start();
    EXPECT_EQ(clock.waitForNextRefresh(), 167 * kMs);
}

// The rate SDL reports for the device's screen, 0 when it reports none.
int reportedRate(PDirectDrawDisplay& device)
{
    SDL_DisplayMode mode {};
    int screen = SDL_GetWindowDisplayIndex(device.window->handle);
    return screen >= 0 && SDL_GetCurrentDisplayMode(screen, &mode) == 0 ? mode.refresh_rate : 0;
}

TEST(DirectDrawDisplay, WaitsForTheNextRefreshOfItsScreen)
{
    PDirectDrawDisplay device;
    DrivenTime time;
    device.refreshClock().setTimeSource(time.source());
    device.waitForVerticalBlank();
    EXPECT_TRUE(time.sleeps.empty()) << "a device that is not open does not wait";

    ASSERT_TRUE(device.open("vblank", 64, 48, PixelFormatRgb555));
    const int rate = reportedRate(device);
    EXPECT_EQ(device.refreshClock().rate(), rate > 0 ? rate : RefreshClock::kDefaultRate);

    device.refreshClock().setRate(100);
    device.refreshClock().start();
    time.now += 2 * kMs;
    device.waitForVerticalBlank();
    EXPECT_EQ(time.now, 10 * kMs);
    device.waitForVerticalBlank();
    EXPECT_EQ(time.now, 20 * kMs);

    // Opened again, it counts from the opening at its screen's rate.
    device.close();
    time.now += 5 * kMs;
    ASSERT_TRUE(device.open("vblank", 32, 24, PixelFormatRgb555));
    EXPECT_EQ(device.refreshClock().rate(), rate > 0 ? rate : RefreshClock::kDefaultRate);
    device.waitForVerticalBlank();
    EXPECT_EQ(time.now, 25 * kMs + device.refreshClock().period());
}

// The device's back buffer, noting the driven time of each present it passes on.
class TimedPresents final : public PDisplayBuffer {
public:
    TimedPresents(PDisplayBuffer& screen, const DrivenTime& time)
        : m_screen(screen)
        , m_time(time)
    {
    }
    bool lock() override { return m_screen.lock(); }
    void unlock() override { m_screen.unlock(); }
    PixelBuffer* pixelBuffer() override { return m_screen.pixelBuffer(); }
    void present(int32_t x, int32_t y, const RECT& source, uint32_t flags) override
    {
        times.push_back(m_time.now);
        m_screen.present(x, y, source, flags);
    }
    void fill(uint32_t colour) override { m_screen.fill(colour); }

    std::vector<int64_t> times;

private:
    PDisplayBuffer& m_screen;
    const DrivenTime& m_time;
};

TEST(DirectDrawDisplay, TheRootLayerPresentsOnTheNextRefreshOnlyWhileTheDeviceIsSet)
{
    for (const bool dirtyRectangles : { true, false }) {
        SCOPED_TRACE(dirtyRectangles ? "dirty rectangles" : "the full path");
        setRenderPathFlag(dirtyRectangles);
        PDirectDrawDisplay device;
        DrivenTime time;
        device.refreshClock().setTimeSource(time.source());
        ASSERT_TRUE(device.open("vblank", 64, 48, PixelFormatRgb555));
        device.refreshClock().setRate(0); // as SDL reports under Xvfb: the default rate
        device.refreshClock().start();
        const int64_t period = 1000000000 / RefreshClock::kDefaultRate;

        TimedPresents screen(*device.displayBuffer(), time);
        CMatteLayer root;
        root.setBuffer(&screen);
        root.vblankDevice = &device;
        // Frames that take 3 ms each present on their own refresh, every rectangle of a frame on
        // the same one.
        for (int frame = 1; frame <= 3; ++frame) {
            time.now += 3 * kMs;
            screen.times.clear();
            root.target.addRect(RECT { 0, 0, 8, 8 });
            root.target.addRect(RECT { 30, 30, 40, 40 });
            root.render(nullptr);
            ASSERT_FALSE(screen.times.empty());
            for (int64_t presented : screen.times)
                EXPECT_EQ(presented, frame * period) << "frame " << frame;
        }
        // Without the device a frame presents at once.
        root.vblankDevice = nullptr;
        time.now += 3 * kMs;
        const size_t sleeps = time.sleeps.size();
        screen.times.clear();
        root.target.addRect(RECT { 0, 0, 8, 8 });
        root.render(nullptr);
        ASSERT_FALSE(screen.times.empty());
        EXPECT_EQ(screen.times.front(), 3 * period + 3 * kMs);
        EXPECT_EQ(time.sleeps.size(), sleeps);
        root.reset();
    }
    setRenderPathFlag(true);
}

TEST(DirectDrawDisplay, FlipsToTheDesktopForAMessageBoxAndBack)
{
    PDirectDrawDisplay device;
    device.flipToGdi(); // not open: nothing to leave
    ASSERT_TRUE(device.open("flip", 64, 48, PixelFormatRgb555));
    device.clear(0x00FF00);
    device.flipToGdi();
    EXPECT_FALSE(SDL_GetWindowFlags(device.window->handle) & SDL_WINDOW_FULLSCREEN);
    device.restoreSurfaces();
    EXPECT_TRUE(SDL_GetWindowFlags(device.window->handle) & SDL_WINDOW_FULLSCREEN_DESKTOP);
    EXPECT_EQ(device.window->dc->pixelAt(63, 47), 0x00FF00u);
}

}
