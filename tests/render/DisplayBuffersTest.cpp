// Display buffers: the memory buffer's clipped present and its refusals, the fill rule of every
// format, and the screen buffers' locks, offsets and outlines on a real (dummy-driver) window.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "host/Window.h"
#include "render/DirectDrawDisplay.h"
#include "render/GdiDisplay.h"
#include "render/MemoryBuffer.h"

namespace {

// Reads one raw 16-bit pixel at byte offset y * pitch + x * 2, in host byte order. It locks first
// because a screen buffer shows no pixels while unlocked, and it unlocks again before returning.
// memcpy avoids reading through a misaligned uint16_t pointer.
uint16_t pixel16(PDisplayBuffer& buffer, int x, int y)
{
    buffer.lock();
    const PixelBuffer* p = buffer.pixelBuffer();
    uint16_t value;
    std::memcpy(&value, p->pixels + y * p->pitch + x * 2, 2);
    buffer.unlock();
    return value;
}

// Every pixel (x, y) of a 16-bit memory buffer holds y * 100 + x.
void numberPixels(PMemoryBuffer& buffer)
{
    // A memory buffer needs no lock here, since its pixels are reachable as soon as it is created.
    // On the 12 x 6 source the largest value is 5 * 100 + 11 = 511, so every value fits in 16
    // bits; pixel (3, 2) holds 203.
    PixelBuffer* p = buffer.pixelBuffer();
    for (int y = 0; y < p->height; ++y)
        for (int x = 0; x < p->width; ++x) {
            const uint16_t value = uint16_t(y * 100 + x);
            std::memcpy(p->pixels + y * p->pitch + x * 2, &value, 2);
        }
}

// One present call and two probes: the destination pixel that must equal the numbered source
// pixel, and one just outside the copied area. A copiedX of -1 means no pixel is expected to be
// copied.
struct PresentCase {
    const char* name;
    int32_t x, y;
    RECT source;
    // One destination pixel that must hold the source's (sx, sy), and one that must stay 0xEEEE.
    int copiedX, copiedY, fromX, fromY;
    int untouchedX, untouchedY;
};

// Each case presents part of a 12 x 6 numbered source onto a 10 x 6 destination filled with
// 0xEEEE, then probes the two pixels.
TEST(MemoryBuffer, PresentCopiesTheClippedRectangle)
{
    // Traces: "negative position" puts source (1, 1, 6, 4) at (-2, -1), so destination (0, 0) gets
    // source (3, 2) and the copy stops before (4, 3). "Source beyond the buffer" cuts (8, 4, 14,
    // 9) to (8, 4, 12, 6), a 4 x 2 copy: (3, 1) gets 511 and (4, 1) stays 0xEEEE.
    const PresentCase cases[] = {
        { "inside", 2, 1, { 1, 1, 4, 3 }, 2, 1, 1, 1, 5, 1 },
        { "negative position takes the inner part", -2, -1, { 1, 1, 6, 4 }, 0, 0, 3, 2, 4, 3 },
        { "cut at the destination's edge", 8, 5, { 0, 0, 5, 5 }, 9, 5, 1, 0, 7, 5 },
        { "zero width copies nothing", 1, 1, { 3, 3, 3, 6 }, -1, -1, 0, 0, 1, 1 },
        { "source beyond the buffer is cut to it", 0, 0, { 8, 4, 14, 9 }, 3, 1, 11, 5, 4, 1 },
        { "completely outside the destination", 20, 0, { 0, 0, 4, 4 }, -1, -1, 0, 0, 0, 0 },
    };
    for (const PresentCase& c : cases) {
        SCOPED_TRACE(c.name);
        PMemoryBuffer destination;
        ASSERT_TRUE(destination.create(nullptr, 10, 6, PixelFormatRgb555));
        PixelBuffer* d = destination.pixelBuffer();
        // Two 0xEE bytes read as 0xEEEE in either byte order, so an untouched pixel is
        // recognisable.
        for (int i = 0; i < d->width * d->height; ++i)
            std::memcpy(d->pixels + i * 2, "\xEE\xEE", 2);
        PMemoryBuffer source;
        // The destination passed here is the buffer that present copies into. Its format must
        // match, as the next test shows.
        ASSERT_TRUE(source.create(&destination, 12, 6, PixelFormatRgb555));
        numberPixels(source);
        // The last argument is 0 here. The screen-buffer tests pass 1 to get an outline.
        source.present(c.x, c.y, c.source, 0);
        if (c.copiedX >= 0) {
            EXPECT_EQ(pixel16(destination, c.copiedX, c.copiedY), c.fromY * 100 + c.fromX);
        }
        EXPECT_EQ(pixel16(destination, c.untouchedX, c.untouchedY), 0xEEEE);
    }
}

// A failed create leaves the pixels null. The same object can still be created afterwards once its
// arguments are valid.
TEST(MemoryBuffer, RefusesAnotherFormatAndImpossibleSizes)
{
    PMemoryBuffer destination;
    ASSERT_TRUE(destination.create(nullptr, 4, 4, PixelFormatRgb565));
    PMemoryBuffer buffer;
    EXPECT_FALSE(buffer.create(&destination, 4, 4, PixelFormatRgb555));
    EXPECT_EQ(buffer.pixelBuffer()->pixels, nullptr);
    // Refused sizes: zero width, negative height, width 16385, and 2 x 2^30 pixels, which at two
    // bytes each come to 2^32 bytes.
    for (auto [w, h] : { std::pair { 0, 4 }, { 4, -1 }, { 16385, 2 }, { 2, 1 << 30 } })
        EXPECT_FALSE(buffer.create(&destination, w, h, PixelFormatRgb565)) << w << " x " << h;
    EXPECT_TRUE(buffer.create(&destination, 4, 4, PixelFormatRgb565));
    // 4 pixels of 2 bytes: the rows carry no padding.
    EXPECT_EQ(buffer.pixelBuffer()->pitch, 8);
}

// Fill takes a 0xAARRGGBB colour and packs it into each format. The first and last pixels are
// checked in memory byte order.
TEST(DisplayBuffer, FillPacksTheColourForEachFormat)
{
    struct FillCase {
        PixelFormat format;
        uint32_t colour;
        std::vector<uint8_t> firstPixel;
    };
    // Traces: white in 555 is 0x7FFF, stored as FF 7F, and in 565 it is 0xFFFF. 0xFF112233 in 4444
    // keeps the top nibble of each channel, giving 0xF123, stored as 23 F1. Indexed8 keeps only
    // the low byte 0x34. Rgb32 stores B, G, R and then zero.
    const FillCase cases[] = {
        { PixelFormatRgb555, 0xFFFFFF, { 0xFF, 0x7F } },
        { PixelFormatRgb565, 0xFFFFFF, { 0xFF, 0xFF } },
        { PixelFormatRgb555, 0x0000FF, { 0x1F, 0x00 } },
        { PixelFormatArgb4444, 0xFF112233, { 0x23, 0xF1 } },
        { PixelFormatIndexed8, 0x1234, { 0x34 } },
        { PixelFormatRgb32, 0x123456, { 0x56, 0x34, 0x12, 0x00 } },
        // Three-byte pixels are left as they were.
        { PixelFormatRgb24, 0x123456, { 0x00, 0x00, 0x00 } },
    };
    for (const FillCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.format);
        PMemoryBuffer buffer;
        ASSERT_TRUE(buffer.create(nullptr, 3, 2, c.format));
        buffer.fill(c.colour);
        const PixelBuffer* p = buffer.pixelBuffer();
        // Offset of the last pixel-sized stretch of the pitch * height store. The fill must
        // therefore reach the very end of the last row.
        const size_t last = size_t(p->pitch) * p->height - c.firstPixel.size();
        EXPECT_EQ(std::vector<uint8_t>(p->pixels, p->pixels + c.firstPixel.size()), c.firstPixel);
        EXPECT_EQ(std::vector<uint8_t>(p->pixels + last, p->pixels + last + c.firstPixel.size()), c.firstPixel);
    }
}

class ScreenBuffers : public testing::Test {
protected:
    // The window's screen surface. Its pixelAt answers as 0xRRGGBB, and unwritten pixels read 0.
    PScreenSurface& screenOf(PDisplayDevice& device) { return *device.window->dc; }
};

// Locks nest: the pixels stay visible until every lock has been matched by an unlock.
TEST_F(ScreenBuffers, FullScreenBufferIsReadableOnlyWhileLocked)
{
    PDirectDrawDisplay device;
    ASSERT_TRUE(device.open("locks", 64, 48, PixelFormatRgb555));
    PDisplayBuffer& buffer = *device.displayBuffer();
    EXPECT_EQ(buffer.pixelBuffer()->pixels, nullptr);
    ASSERT_TRUE(buffer.lock());
    ASSERT_TRUE(buffer.lock());
    buffer.unlock();
    EXPECT_NE(buffer.pixelBuffer()->pixels, nullptr) << "still locked once";
    buffer.unlock();
    EXPECT_EQ(buffer.pixelBuffer()->pixels, nullptr);
    buffer.unlock(); // one too many does nothing
    EXPECT_TRUE(buffer.lock());
    EXPECT_NE(buffer.pixelBuffer()->pixels, nullptr);
    buffer.unlock();
}

// Trace: offset (60, -4) moves the 10 x 10 source to screen x 60..69 and y -4..5. The screen cuts
// this to x 60..63 and y 0..5, so (63, 5) is red while (62, 6) and (59, 0) stay black.
TEST_F(ScreenBuffers, FullScreenPresentWithAnOffsetIsCutToTheScreen)
{
    PDirectDrawDisplay device;
    ASSERT_TRUE(device.open("offsets", 64, 48, PixelFormatRgb555));
    PDisplayBuffer& buffer = *device.displayBuffer();
    buffer.fill(0xFF0000);
    buffer.offsetX = 60;
    buffer.offsetY = -4;
    buffer.present(0, 0, RECT { 0, 0, 10, 10 }, 0);
    EXPECT_EQ(screenOf(device).pixelAt(60, 0), 0xFF0000u);
    EXPECT_EQ(screenOf(device).pixelAt(63, 5), 0xFF0000u);
    EXPECT_EQ(screenOf(device).pixelAt(62, 6), 0u) << "rows 4 to 9 of the source only";
    EXPECT_EQ(screenOf(device).pixelAt(59, 0), 0u);

    // Entirely off the screen: no copy and no outline.
    buffer.fill(0x00FF00);
    // Every column now lands at x 100 or beyond, past the 64-pixel screen. The red left by the
    // first present must therefore survive untouched.
    buffer.offsetX = 100;
    buffer.present(0, 0, RECT { 0, 0, 10, 10 }, 1);
    for (int x = 0; x < 64; ++x)
        EXPECT_NE(screenOf(device).pixelAt(x, 47), 0x00FF00u);
    EXPECT_EQ(screenOf(device).pixelAt(63, 0), 0xFF0000u);
    EXPECT_EQ(screenOf(device).pixelAt(63, 47), 0u) << "no outline drawn along the clamped border";
}

// Presents reach the window surface (copied there row by row where SDL's conversion allows, else
// by SDL): after presents of random pictures in both 16-bit formats, cut by the screen's edges,
// every window pixel has the colour the screen's store holds.
TEST_F(ScreenBuffers, TheWindowShowsWhatThePresentsStored)
{
    // A fixed seed makes every run present the same pictures.
    std::mt19937 random(19);
    for (PixelFormat format : { PixelFormatRgb555, PixelFormatRgb565 }) {
        PGdiDisplay device;
        ASSERT_TRUE(device.open("shown", format, false, 0, 0, 64, 48, false));
        PDisplayBuffer& back = *device.displayBuffer();
        // The back buffer is written directly, so it must be locked.
        ASSERT_TRUE(back.lock());
        PixelBuffer& pixels = *back.pixelBuffer();
        for (int y = 0; y < pixels.height; ++y)
            for (int x = 0; x < pixels.width; ++x)
                reinterpret_cast<uint16_t*>(pixels.pixels + y * pixels.pitch)[x] = uint16_t(random());
        back.unlock();
        // Each rectangle is presented at its own corner, so pixels keep their places. The last two
        // are cut by the right/bottom and the left/top edges of the screen.
        const RECT rects[] = { { 0, 0, 64, 48 }, { 5, 7, 20, 30 }, { 50, 40, 80, 60 }, { -6, -3, 9, 4 } };
        for (const RECT& r : rects)
            back.present(r.left, r.top, r, 0);
        SDL_Surface* shown = SDL_GetWindowSurface(device.window->handle);
        ASSERT_NE(shown, nullptr);
        // The comparison below reads 4-byte pixels, so the window surface must be 32-bit.
        ASSERT_EQ(shown->format->BytesPerPixel, 4);
        // min keeps the loop inside a window surface smaller than 64 x 48.
        for (int y = 0; y < std::min(shown->h, 48); ++y)
            for (int x = 0; x < std::min(shown->w, 64); ++x) {
                uint32_t pixel;
                std::memcpy(&pixel, static_cast<uint8_t*>(shown->pixels) + y * shown->pitch + 4 * x, 4);
                uint8_t r, g, b;
                // SDL_GetRGB unpacks the window pixel, which is then compared with the store's
                // 0xRRGGBB value.
                SDL_GetRGB(pixel, shown->format, &r, &g, &b);
                ASSERT_EQ(uint32_t(r) << 16 | uint32_t(g) << 8 | b, screenOf(device).pixelAt(x, y)) << x << "," << y;
            }
    }
}

// Each outlined present draws in red or blue, and two successive outlines must differ. This holds
// on the windowed device and on the full-screen device.
TEST_F(ScreenBuffers, OutlinesAlternateTheirColour)
{
    PGdiDisplay window;
    ASSERT_TRUE(window.open("outlines", PixelFormatRgb555, false, 0, 0, 64, 48, false));
    PDirectDrawDisplay full;
    ASSERT_TRUE(full.open("outlines", 64, 48, PixelFormatRgb555));
    for (PDisplayDevice* device : { static_cast<PDisplayDevice*>(&window), static_cast<PDisplayDevice*>(&full) }) {
        device->displayBuffer()->present(4, 4, RECT { 0, 0, 10, 10 }, 1);
        // (8, 4) lies on the top edge of the outline around the 10 x 10 rectangle placed at (4,
        // 4).
        const uint32_t first = screenOf(*device).pixelAt(8, 4);
        device->displayBuffer()->present(30, 20, RECT { 0, 0, 10, 10 }, 1);
        const uint32_t second = screenOf(*device).pixelAt(34, 20);
        EXPECT_TRUE(first == 0xFF0000u || first == 0x0000FFu) << std::hex << first;
        EXPECT_TRUE(second == 0xFF0000u || second == 0x0000FFu) << std::hex << second;
        EXPECT_NE(first, second);
        // Neither buffer was filled, so the copied interior is black.
        EXPECT_EQ(screenOf(*device).pixelAt(8, 8), 0u) << "the inside is the black buffer";
    }
}

TEST_F(ScreenBuffers, DegenerateRectangleIsOutlinedButNotCopied)
{
    PGdiDisplay device;
    ASSERT_TRUE(device.open("degenerate", PixelFormatRgb555, false, 0, 0, 64, 48, false));
    device.displayBuffer()->fill(0xFFFFFF);
    // A zero-size rectangle still leaves a one-pixel outline at the position, while nothing of the
    // white buffer is copied.
    device.displayBuffer()->present(10, 10, RECT { 5, 5, 5, 5 }, 1);
    const uint32_t dot = screenOf(device).pixelAt(10, 10);
    EXPECT_TRUE(dot == 0xFF0000u || dot == 0x0000FFu);
    EXPECT_EQ(screenOf(device).pixelAt(20, 20), 0u);
}

// Offsets, positions and rectangles at the ends of the int32_t range must neither draw onto the
// screen nor fail.
TEST_F(ScreenBuffers, ExtremeOffsetsAndRectanglesAreHarmless)
{
    PGdiDisplay window;
    ASSERT_TRUE(window.open("extremes", PixelFormatRgb555, false, 0, 0, 64, 48, false));
    PDirectDrawDisplay full;
    ASSERT_TRUE(full.open("extremes", 64, 48, PixelFormatRgb555));
    for (PDisplayDevice* device : { static_cast<PDisplayDevice*>(&window), static_cast<PDisplayDevice*>(&full) }) {
        PDisplayBuffer& buffer = *device->displayBuffer();
        buffer.fill(0xFFFFFF);
        for (int32_t offset : { INT32_MAX, INT32_MIN }) {
            buffer.offsetX = offset;
            buffer.offsetY = offset;
            // The rectangle's width, INT32_MAX - INT32_MIN, lies outside the range of int32_t.
            // Position plus offset is also at an extreme.
            buffer.present(offset, 10, RECT { INT32_MIN, 0, INT32_MAX, 10 }, 1);
            // The y position is chosen opposite to the offset, so their sum and both extremes are
            // covered.
            buffer.present(10, offset == INT32_MAX ? INT32_MIN : INT32_MAX, RECT { 0, INT32_MIN, 10, INT32_MAX }, 1);
        }
        // Offsets are reset so the screen is read back without a shift. The centre must not be
        // white.
        buffer.offsetX = buffer.offsetY = 0;
        EXPECT_NE(screenOf(*device).pixelAt(32, 24), 0xFFFFFFu) << "nothing landed on the screen";
    }
}

}
