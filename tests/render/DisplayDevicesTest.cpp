// Display devices on SDL's dummy video driver: open, clear, fill, lines, presents at offsets,
// resize, move and retitle on both devices, the full-screen device's failures and the
// classification of screen formats.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/LastError.h"
#include "host/Window.h"
#include "render/DirectDrawDisplay.h"
#include "render/DisplayErrors.h"
#include "render/GdiDisplay.h"
#include "support/RecordingLogger.h"

namespace {

// Window pixel as 0xRRGGBB.
uint32_t screenAt(PDisplayDevice& device, int x, int y)
{
    return device.window->dc->pixelAt(x, y);
}

// Raw 16-bit back-buffer pixel, read under a lock like the buffer tests.
uint16_t backPixel(PDisplayDevice& device, int x, int y)
{
    PDisplayBuffer* buffer = device.displayBuffer();
    buffer->lock();
    const PixelBuffer* p = buffer->pixelBuffer();
    uint16_t value;
    std::memcpy(&value, p->pixels + y * p->pitch + x * 2, 2);
    buffer->unlock();
    return value;
}

TEST(GdiDisplay, OpensAWindowWithA555BackBuffer)
{
    PGdiDisplay device;
    // pixelFormat is -1 until a successful open.
    EXPECT_EQ(device.pixelFormat, -1);
    ASSERT_TRUE(device.open("Title", PixelFormatRgb555, false, 10, 20, 150, 100, false));
    EXPECT_EQ(device.pixelFormat, int32_t(PixelFormatRgb555));
    EXPECT_FALSE(device.fullScreen);
    ASSERT_NE(device.window, nullptr);
    ASSERT_NE(device.window->handle, nullptr);
    int w = 0, h = 0;
    SDL_GetWindowSize(device.window->handle, &w, &h);
    EXPECT_EQ(w, 150);
    EXPECT_EQ(h, 100);
    EXPECT_STREQ(SDL_GetWindowTitle(device.window->handle), "Title");
    PDisplayBuffer* buffer = device.displayBuffer();
    ASSERT_TRUE(buffer->lock());
    EXPECT_EQ(buffer->pixelBuffer()->width, 150);
    // 150 pixels of 2 bytes with no row padding.
    EXPECT_EQ(buffer->pixelBuffer()->pitch, 300);
    EXPECT_EQ(buffer->pixelBuffer()->format, PixelFormatRgb555);
    buffer->unlock();
    // close drops both the window and the back buffer.
    device.close();
    EXPECT_EQ(device.window, nullptr);
    EXPECT_EQ(device.displayBuffer(), nullptr);
}

TEST(GdiDisplay, ClearColoursBufferAndWindowAtOnce)
{
    PGdiDisplay device;
    ASSERT_TRUE(device.open("clear", PixelFormatRgb555, false, 0, 0, 40, 30, true));
    device.clear(0xFF0000);
    // Red 0xFF0000 packed into 555 is 31 << 10 = 0x7C00. The same clear also colours the window.
    EXPECT_EQ(backPixel(device, 39, 29), 0x7C00);
    EXPECT_EQ(screenAt(device, 0, 0), 0xFF0000u);
    EXPECT_EQ(screenAt(device, 39, 29), 0xFF0000u);
}

TEST(GdiDisplay, FillsAndLinesGoStraightToTheScreen)
{
    PGdiDisplay device;
    ASSERT_TRUE(device.open("draw", PixelFormatRgb555, false, 0, 0, 40, 30, false));
    device.fill(0x102030);
    EXPECT_EQ(screenAt(device, 5, 5), 0x102030u);
    // fill paints only the window; the back buffer keeps its zero.
    EXPECT_EQ(backPixel(device, 5, 5), 0) << "the back buffer is not touched";
    // The rectangle is cut to the 40 x 30 window, so only (30, 20) to (40, 30) turns green. (29,
    // 29) lies just left of it.
    device.fillRect(RECT { 30, 20, 100, 100 }, 0x00FF00);
    EXPECT_EQ(screenAt(device, 39, 29), 0x00FF00u);
    EXPECT_EQ(screenAt(device, 29, 29), 0x102030u);
    // A horizontal line is one pixel high: row 10 changes while row 11 keeps the fill.
    device.drawLine(0, 10, 39, 10, 0xFFFFFF);
    EXPECT_EQ(screenAt(device, 20, 10), 0xFFFFFFu);
    EXPECT_EQ(screenAt(device, 20, 11), 0x102030u);
}

TEST(GdiDisplay, PresentsRectanglesAtTheBufferOffset)
{
    PGdiDisplay device;
    ASSERT_TRUE(device.open("present", PixelFormatRgb565, false, 0, 0, 40, 30, false));
    PDisplayBuffer* buffer = device.displayBuffer();
    buffer->fill(0x0000FF);
    // Presenting 4 x 4 at (5, 5) covers pixels 5..8, so (9, 9) stays black.
    buffer->present(5, 5, RECT { 0, 0, 4, 4 }, 0);
    EXPECT_EQ(screenAt(device, 5, 5), 0x0000FFu);
    EXPECT_EQ(screenAt(device, 8, 8), 0x0000FFu);
    EXPECT_EQ(screenAt(device, 9, 9), 0u);
    buffer->offsetX = 20;
    buffer->offsetY = -3;
    // With offset (20, -3), the same call lands at (25, 2).
    buffer->present(5, 5, RECT { 0, 0, 4, 4 }, 0);
    EXPECT_EQ(screenAt(device, 25, 2), 0x0000FFu);
    EXPECT_EQ(screenAt(device, 24, 2), 0u);
}

TEST(GdiDisplay, ResizeMoveCenterAndTitle)
{
    PGdiDisplay device;
    ASSERT_TRUE(device.open("before", PixelFormatRgb555, false, 30, 40, 40, 30, false));
    device.displayBuffer()->offsetX = 7;
    // resize updates width, height, the window size and the back buffer, but keeps the buffer's
    // offset.
    ASSERT_TRUE(device.resize(64, 48));
    EXPECT_EQ(device.width, 64);
    EXPECT_EQ(device.height, 48);
    int w = 0, h = 0;
    SDL_GetWindowSize(device.window->handle, &w, &h);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
    PDisplayBuffer* buffer = device.displayBuffer();
    buffer->lock();
    EXPECT_EQ(buffer->pixelBuffer()->width, 64);
    EXPECT_EQ(buffer->pixelBuffer()->height, 48);
    buffer->unlock();
    EXPECT_EQ(buffer->offsetX, 7) << "the picture's shift survives the resize";

    EXPECT_TRUE(device.move(12, 14));
    EXPECT_EQ(device.x, 12);
    EXPECT_EQ(device.windowX(), 12);
    EXPECT_EQ(device.windowY(), 14);
    // center is only called here; its position is not checked.
    device.center();

    // A title with bytes above 0x7F comes back from SDL as UTF-8, each 0xE9 becoming 0xC3 0xA9.
    device.setTitle("after \xE9t\xE9");
    EXPECT_STREQ(SDL_GetWindowTitle(device.window->handle), "after \xC3\xA9t\xC3\xA9");
}

// Each refused size must leave the same buffer pointer, the old 40 x 30 size and the window in
// place, on both devices.
TEST(DisplayDevices, FailedResizeKeepsWindowAndBuffer)
{
    PGdiDisplay window;
    ASSERT_TRUE(window.open("keep", PixelFormatRgb555, false, 0, 0, 40, 30, false));
    PDirectDrawDisplay full;
    ASSERT_TRUE(full.open("keep", 40, 30, PixelFormatRgb555));
    for (PDisplayDevice* device : { static_cast<PDisplayDevice*>(&window), static_cast<PDisplayDevice*>(&full) }) {
        PDisplayBuffer* before = device->displayBuffer();
        for (auto [w, h] : { std::pair { 0, 30 }, { 40, -5 }, { 100000, 30 }, { 40, 1 << 20 } }) {
            EXPECT_FALSE(device->resize(w, h)) << w << " x " << h;
            EXPECT_EQ(device->displayBuffer(), before);
            EXPECT_EQ(device->width, 40);
            EXPECT_EQ(device->height, 30);
            EXPECT_NE(device->window->handle, nullptr);
        }
    }
}

TEST(DirectDrawDisplay, OpensFullScreenOnceAndScalesTheScreen)
{
    PDirectDrawDisplay device;
    ASSERT_TRUE(device.open("full", 64, 48, PixelFormatRgb555));
    EXPECT_TRUE(device.fullScreen);
    EXPECT_EQ(device.pixelFormat, int32_t(PixelFormatRgb555));
    // The full-screen device uses SDL's desktop full-screen mode and a scaled screen surface.
    EXPECT_TRUE(SDL_GetWindowFlags(device.window->handle) & SDL_WINDOW_FULLSCREEN_DESKTOP);
    EXPECT_TRUE(device.window->dc->scaled());
    PDisplayBuffer* buffer = device.displayBuffer();
    // A second open while open returns true but keeps the first buffer, size and format.
    ASSERT_TRUE(device.open("again", 32, 32, PixelFormatRgb565));
    EXPECT_EQ(device.displayBuffer(), buffer) << "a second open changes nothing";
    EXPECT_EQ(device.width, 64);
    // A full-screen window cannot be moved.
    EXPECT_FALSE(device.move(1, 1));
    EXPECT_TRUE(device.isCursorInside());

    device.clear(0x00FF00);
    EXPECT_EQ(screenAt(device, 63, 47), 0x00FF00u);
    // Green 0x00FF00 packed into 555 is 31 << 5 = 0x03E0.
    EXPECT_EQ(backPixel(device, 0, 0), 0x03E0);
}

TEST(DirectDrawDisplay, LinesOffTheScreenRunAlongTheBorder)
{
    PDirectDrawDisplay device;
    ASSERT_TRUE(device.open("lines", 64, 48, PixelFormatRgb555));
    // The line lies below the 48-row screen and is drawn along row 47, clamped from x 0 to 63.
    device.drawLine(-50, 60, 200, 60, 0xFFFFFF);
    EXPECT_EQ(screenAt(device, 0, 47), 0xFFFFFFu);
    EXPECT_EQ(screenAt(device, 63, 47), 0xFFFFFFu);
    EXPECT_EQ(screenAt(device, 30, 46), 0u);
    // fill and fillRect take a raw pixel of the screen's format.
    device.fillRect(RECT { -10, -10, 4, 4 }, 0x001F);
    EXPECT_EQ(screenAt(device, 3, 3), 0x0000FFu);
    EXPECT_EQ(screenAt(device, 4, 4), 0u);
}

TEST(DirectDrawDisplay, ResizeReopensAtTheNewSize)
{
    PDirectDrawDisplay device;
    ASSERT_TRUE(device.open("resize", 64, 48, PixelFormatRgb555));
    ASSERT_TRUE(device.resize(32, 24));
    EXPECT_EQ(device.window->dc->width(), 32);
    PDisplayBuffer* buffer = device.displayBuffer();
    buffer->lock();
    EXPECT_EQ(buffer->pixelBuffer()->width, 32);
    EXPECT_EQ(buffer->pixelBuffer()->format, PixelFormatRgb555);
    buffer->unlock();
}

// Argb4444 is refused: the failed open sets the error code and leaves window and buffer null. The
// same object can then open in 565.
TEST(DirectDrawDisplay, RefusedModeClosesAndLeavesItsCode)
{
    PDirectDrawDisplay device;
    setLastErrorCode(0);
    EXPECT_FALSE(device.open("4444", 64, 48, PixelFormatArgb4444));
    EXPECT_EQ(getLastErrorCode(), MEDIAERR_DDRAW_RED_BLUE_BITS);
    EXPECT_EQ(device.window, nullptr);
    EXPECT_EQ(device.displayBuffer(), nullptr);
    ASSERT_TRUE(device.open("565", 64, 48, PixelFormatRgb565));
    EXPECT_EQ(device.pixelFormat, int32_t(PixelFormatRgb565));
}

TEST(DirectDrawDisplay, ScreenFormats)
{
    struct FormatCase {
        bool palettised, rgb;
        int bits;
        uint32_t red, green, blue;
        PixelFormat requested;
        PixelFormat expected;
        int code;
    };
    // Each row reads: palettised, rgb, bit count, masks, requested format, expected result, code.
    // 565 and 555 masks each give their own result with code 0. 4-bit red and blue give 0x1001F,
    // and 3-bit green gives 0x1001E. A palettised 8-bit screen succeeds only when the request is
    // 0x80. The 24- and 32-bit results ignore the request.
    const FormatCase cases[] = {
        { false, true, 16, 0xF800, 0x07E0, 0x001F, 0x8000, 0x8001, 0 },
        { false, true, 16, 0x7C00, 0x03E0, 0x001F, 0x8000, 0x8000, 0 },
        { false, true, 16, 0x0F00, 0x00F0, 0x000F, 0x8000, 0, 0x1001F },
        { false, true, 16, 0xF800, 0x0700, 0x001F, 0x8000, 0, 0x1001E },
        { true, false, 8, 0, 0, 0, 0x8000, 0, 0x1001D },
        { true, false, 8, 0, 0, 0, 0x80, 0x80, 0 },
        { false, false, 16, 0, 0, 0, 0x8000, 0, 0x10021 },
        { false, true, 24, 0xFF0000, 0xFF00, 0xFF, 0x8000, 0x800000, 0 },
        { false, true, 32, 0xFF0000, 0xFF00, 0xFF, 0x8000, 0x80000000, 0 },
        { false, true, 15, 0x7C00, 0x03E0, 0x001F, 0x8000, 0, 0x10020 },
    };
    for (const FormatCase& c : cases) {
        // Starting from -1 proves every case writes the code, 0 included.
        int code = -1;
        EXPECT_EQ(classifyScreenFormat(c.palettised, c.rgb, c.bits, c.red, c.green, c.blue, c.requested, code), c.expected)
            << c.bits << " bits " << std::hex << c.red << "/" << c.green << "/" << c.blue;
        EXPECT_EQ(code, c.code);
    }
}

TEST(DisplayDevices, WithoutVideoNeitherDeviceOpens)
{
    RecordingLogger logger;
    // The previous driver name is saved so it can be restored for later tests.
    const std::string previous = getenv("SDL_VIDEODRIVER") ? getenv("SDL_VIDEODRIVER") : "";
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    PGdiDisplay window;
    EXPECT_FALSE(window.open("none", PixelFormatRgb555, false, 0, 0, 40, 30, false));
    EXPECT_EQ(window.window, nullptr);
    PDirectDrawDisplay full;
    setLastErrorCode(0);
    EXPECT_FALSE(full.open("none", 40, 30, PixelFormatRgb555));
    EXPECT_EQ(getLastErrorCode(), MEDIAERR_BACKGROUND_WINDOW);
    EXPECT_EQ(full.displayBuffer(), nullptr);
    // Restored before the ASSERT below, which would otherwise return early and leave the bogus
    // driver set.
    setenv("SDL_VIDEODRIVER", previous.c_str(), 1);
    ASSERT_FALSE(logger.reports.empty());
    EXPECT_EQ(logger.reports.back().level, "fatal");
    // The last report must be the fatal one, with the code and text checked here.
    EXPECT_EQ(logger.reports.back().code, 14);
    EXPECT_EQ(logger.reports.back().text, "Failed while trying to register window class");
}

TEST(DisplayDevices, ImpossibleWindowBufferIsReported)
{
    RecordingLogger logger;
    PDibBuffer buffer;
    // Zero width is refused. The report's code 0x10000 is the one whose text is "Open Display
    // Buffer Failed".
    EXPECT_FALSE(buffer.create(nullptr, 0, 20, PixelFormatRgb555));
    EXPECT_EQ(buffer.pixelBuffer()->pixels, nullptr);
    ASSERT_FALSE(logger.reports.empty());
    EXPECT_EQ(logger.reports.back().level, "fatal");
    EXPECT_EQ(logger.reports.back().code, 0x10000);
    EXPECT_EQ(logger.reports.back().text, "Unable to create DIBSection");
}

}
