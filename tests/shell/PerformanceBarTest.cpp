// The performance bar on real (dummy-driver) displays: the statistics line in a window's title, the
// gauges' colours and lengths, a full-screen display's untouched title, and a cache budget of 0.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>

#include "host/Window.h"
#include "render/DirectDrawDisplay.h"
#include "render/GdiDisplay.h"
#include "shell/Engine.h"
#include "shell/PerformanceBar.h"
#include "support/EngineStubs.h"

namespace {

// Colours as 0xRRGGBB, as read back from the window; blue is the empty background that the checks
// expect beside each bar.
constexpr uint32_t kBlue = 0x0000FF;
constexpr uint32_t kGreen = 0x00FF00;
constexpr uint32_t kYellow = 0xFFFF00;
constexpr uint32_t kRed = 0xFF0000;

class PerformanceBar : public testing::Test {
protected:
    // Reads one pixel of the display's window.
    uint32_t at(PDisplayDevice& device, int x, int y) { return device.window->dc->pixelAt(x, y); }

    EngineForTest engine { "perf" };
};

TEST_F(PerformanceBar, WindowTitleCarriesTheStatistics)
{
    PGdiDisplay& device = installDisplay<PGdiDisplay>();
    ASSERT_TRUE(device.open("perf", PixelFormatRgb555, false, 0, 0, 640, 40, false));
    getEngine()->mouseX = 7;
    getEngine()->mouseY = 123;
    // Traced: 5000 loaded bytes show as 4 K, the cache use 10240 as 10K and the budget 2000000 as
    // 1953K (integer division by 1024); the mouse position is padded to three digits.
    updatePerformanceBar(-50, 15, 3, 5000, 10240, 2000000);
    EXPECT_STREQ(SDL_GetWindowTitle(device.window->handle),
        "Time left:  -50%   Sound CPU:  15%   Vesko: 03ms   Cache:   10K/1953K   Loaded: 4   K   PreLoad: 0      "
        "(007,123) ");
}

TEST_F(PerformanceBar, TimeLeftGauge)
{
    // Zero sits at x 140 on rows 15 and 16, one pixel per percent: 50 reaches 190, -50 reaches 90.
    // The bar stops at 100 pixels either way, so 150 ends at 240 and -500 at 40.
    struct Case {
        int percent;
        int firstX, lastX; // the value's extent on row 15
        uint32_t colour;
    };
    const Case cases[] = {
        { 50, 140, 190, kGreen },
        { 150, 140, 240, kGreen },
        { 0, 140, 140, kYellow },
        { -10, 130, 140, kYellow },
        { -50, 90, 140, kRed }, // half a frame late
        { -500, 40, 140, kRed },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percent);
        // Each case opens a new display, so no bar from an earlier case is left on it.
        PGdiDisplay& device = installDisplay<PGdiDisplay>();
        ASSERT_TRUE(device.open("perf", PixelFormatRgb555, false, 0, 0, 640, 40, false));
        updatePerformanceBar(c.percent, 0, 0, 0, 0, 1000);
        for (int y : { 15, 16 }) {
            EXPECT_EQ(at(device, c.firstX, y), c.colour);
            EXPECT_EQ(at(device, c.lastX, y), c.colour);
        }
        // Neighbours are checked only inside the 40..240 span; the blue rows 10 and 14 at x 140
        // show that the bar covers rows 15 and 16 only.
        if (c.firstX > 40) {
            EXPECT_EQ(at(device, c.firstX - 1, 15), kBlue);
        }
        if (c.lastX < 240) {
            EXPECT_EQ(at(device, c.lastX + 1, 15), kBlue);
        }
        EXPECT_EQ(at(device, 140, 10), kBlue);
        EXPECT_EQ(at(device, 140, 14), kBlue);
    }
}

TEST_F(PerformanceBar, SoundScriptAndMemoryGauges)
{
    PGdiDisplay& device = installDisplay<PGdiDisplay>();
    ASSERT_TRUE(device.open("perf", PixelFormatRgb555, false, 0, 0, 640, 40, false));
    // The sound gauge starts at x 267: 15 % ends at 281 in yellow, 5 % at 271 in green, 25 % at
    // 291 in red. The memory gauge starts at 516 and spans 100 pixels: half the budget ends at
    // 565.
    updatePerformanceBar(10, 15, 30, 1, 500, 1000);
    EXPECT_EQ(at(device, 281, 15), kYellow) << "15 % is a yellow bar of 15 pixels";
    EXPECT_EQ(at(device, 282, 15), kBlue);
    EXPECT_EQ(at(device, 265, 12), kBlue);
    EXPECT_EQ(at(device, 365, 12), kBlue);
    EXPECT_EQ(at(device, 420, 16), kGreen);
    EXPECT_EQ(at(device, 421, 16), kBlue);
    EXPECT_EQ(at(device, 565, 15), kGreen) << "half the cache budget";
    EXPECT_EQ(at(device, 566, 15), kBlue);
    EXPECT_EQ(at(device, 2, 2), kGreen) << "a lump was read";
    EXPECT_EQ(at(device, 24, 11), 0x004000u) << "nothing is streaming";

    updatePerformanceBar(10, 5, 0, 0, 500, 0);
    EXPECT_EQ(at(device, 271, 15), kGreen);
    EXPECT_EQ(at(device, 516, 15), kBlue) << "no budget: the memory gauge stays empty";
    EXPECT_EQ(at(device, 2, 2), 0x004000u);

    updatePerformanceBar(10, 25, 0, 0, 5000, 1000);
    EXPECT_EQ(at(device, 291, 15), kRed);
    EXPECT_EQ(at(device, 615, 15), kGreen) << "use beyond the budget stops at 100";
}

TEST_F(PerformanceBar, FullScreenKeepsItsTitle)
{
    PDirectDrawDisplay& device = installDisplay<PDirectDrawDisplay>();
    // A full-screen display keeps the name it was opened with, yet its gauges are drawn at the
    // same places as in a window.
    ASSERT_TRUE(device.open("Full", 640, 40, PixelFormatRgb555));
    updatePerformanceBar(-50, 15, 0, 0, 0, 1000);
    EXPECT_STREQ(SDL_GetWindowTitle(device.window->handle), "Full");
    EXPECT_EQ(at(device, 90, 15), kRed);
    EXPECT_EQ(at(device, 281, 16), kYellow);
}

TEST(FormatStatic, EachCallOverwritesTheLast)
{
    // formatStatic returns one shared buffer: both pointers are equal, and the first now reads the
    // second call's text.
    const char* first = formatStatic("%d-%s", 12, "ab");
    EXPECT_STREQ(first, "12-ab");
    const char* second = formatStatic("%s", "x");
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first, "x");
}

}
