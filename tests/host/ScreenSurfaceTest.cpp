// The screen store's own widening of 16-bit pixels against SDL's blit, the peer whose values it
// must keep: every pixel value of both formats on every vector path, and presents cut at every
// edge of the pixels and the screen.
#include <gtest/gtest.h>

#include <SDL.h>

#include <random>
#include <vector>

#include "host/ScreenSurface.h"
#include "pixels/WideningRows.h"

namespace {

std::vector<uint32_t> sdlWidened(const std::vector<uint16_t>& pixels, int width, int height, uint32_t format)
{
    std::vector<uint32_t> out(pixels.size(), 0x5A5A5A5A);
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint16_t*>(pixels.data()), width, height, 16,
        width * 2, format);
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormatFrom(out.data(), width, height, 32, width * 4,
        SDL_PIXELFORMAT_RGB888);
    SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
    EXPECT_EQ(SDL_BlitSurface(source, nullptr, target, nullptr), 0) << SDL_GetError();
    SDL_FreeSurface(source);
    SDL_FreeSurface(target);
    return out;
}

// Every path, with and without the second write: rows of every width up to a few vector blocks
// (so that each path also finishes rows partway through a block) and then the whole pixel range.
TEST(WideningRows, EveryPixelValueMatchesSdlOnEveryPath)
{
    std::vector<uint16_t> all(65536);
    for (uint32_t i = 0; i < all.size(); ++i)
        all[i] = uint16_t(i);
    std::vector<uint32_t> rowWidths;
    for (uint32_t width = 1; width <= 70; ++width)
        rowWidths.push_back(width);
    rowWidths.push_back(4099);
    constexpr uint32_t Unwritten = 0x5A5A5A5A, Keep = 0x00FFFFFF, Fixed = 0xFF000000;
    for (uint32_t format : {SDL_PIXELFORMAT_RGB555, SDL_PIXELFORMAT_RGB565}) {
        const std::vector<uint32_t> expected = sdlWidened(all, 256, 256, format);
        WideningRows widening;
        ASSERT_TRUE(widening.prepare(format, SDL_PIXELFORMAT_RGB888)) << SDL_GetPixelFormatName(format);
        for (VectorPath path : {VectorPath::Plain, VectorPath::Avx2, VectorPath::Avx512}) {
            if (path > processorVectorPath())
                continue;
            for (bool copied : {false, true}) {
                SCOPED_TRACE(testing::Message() << SDL_GetPixelFormatName(format) << " " << vectorPathName(path)
                                                << (copied ? " with the second write" : ""));
                for (uint32_t width : rowWidths) {
                    // One spare pixel after the widened ones in both targets shows nothing is
                    // written past the row.
                    std::vector<uint32_t> widened(all.size() + 1, Unwritten), shown(all.size() + 1, Unwritten);
                    WidenedCopy copy{nullptr, Keep, Fixed};
                    uint32_t end = 0;
                    for (uint32_t at = 0; at < all.size(); at += width) {
                        const uint32_t n = std::min<uint32_t>(width, uint32_t(all.size()) - at);
                        copy.pixels = shown.data() + at;
                        widening.widenOn(path, widened.data() + at, all.data() + at, n, copied ? &copy : nullptr);
                        end = at + n;
                        if (width < 4099 && at + width >= 4096)
                            break; // the short rows read the first pixel values only
                    }
                    ASSERT_EQ(widened[end], Unwritten) << "width " << width;
                    ASSERT_EQ(shown[end], Unwritten) << "width " << width;
                    for (uint32_t i = 0; i < end; ++i) {
                        ASSERT_EQ(widened[i], expected[i]) << "width " << width << ", pixel " << std::hex << i;
                        ASSERT_EQ(shown[i], copied ? (expected[i] & Keep) | Fixed : Unwritten)
                            << "width " << width << ", pixel " << std::hex << i;
                    }
                }
            }
        }
    }
}

TEST(WideningRows, FormatsThatAreNotSixteenBitRgbAreLeftToSdl)
{
    WideningRows widening;
    EXPECT_FALSE(widening.prepare(SDL_PIXELFORMAT_INDEX8, SDL_PIXELFORMAT_RGB888));
    EXPECT_FALSE(widening.prepare(SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_RGB888));
    EXPECT_FALSE(widening.prepared());
}

// Presents of a 5-5-5 picture cut by the picture's and the screen's edges, against SDL's blit of
// the same rectangle onto a black surface of the screen's size.
TEST(ScreenSurface, PresentsAreCutAsSdlCutsThem)
{
    constexpr int ScreenWidth = 40, ScreenHeight = 30, Width = 25, Height = 20, Pitch = Width * 2 + 6;
    std::mt19937 random(3);
    std::vector<uint8_t> bytes(size_t(Pitch) * Height);
    for (uint8_t& byte : bytes)
        byte = uint8_t(random());
    const PixelBuffer picture{bytes.data(), Pitch, Width, Height, PixelFormatRgb555};
    struct Case {
        RECT source;
        int32_t x, y;
    };
    const Case cases[] = {
        {{0, 0, Width, Height}, 0, 0},
        {{3, 2, 20, 15}, 5, 7},
        {{-5, -3, 10, 10}, 2, 2},    // starts before the picture
        {{10, 10, 60, 50}, 0, 0},    // runs past the picture
        {{0, 0, Width, Height}, -7, -4}, // starts before the screen
        {{0, 0, Width, Height}, 30, 25}, // runs past the screen
        {{-4, 0, 8, 8}, -3, 29},
        {{0, 0, 5, 5}, 40, 0},      // wholly off the screen
        {{0, 0, 5, 5}, -5, 0},
        {{30, 0, 35, 5}, 0, 0},     // wholly off the picture
        {{4, 4, 4, 9}, 0, 0},       // empty
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.source.left << "," << c.source.top << " " << c.source.right << ","
                                        << c.source.bottom << " at " << c.x << "," << c.y);
        PScreenSurface screen(nullptr);
        ASSERT_TRUE(screen.setLogicalSize(ScreenWidth, ScreenHeight, false));
        screen.blit(picture, c.source, c.x, c.y);

        std::vector<uint32_t> expected(ScreenWidth * ScreenHeight, 0);
        SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(bytes.data(), Width, Height, 16, Pitch,
            SDL_PIXELFORMAT_RGB555);
        SDL_Surface* target = SDL_CreateRGBSurfaceWithFormatFrom(expected.data(), ScreenWidth, ScreenHeight, 32,
            ScreenWidth * 4, SDL_PIXELFORMAT_RGB888);
        SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
        if (c.source.right > c.source.left && c.source.bottom > c.source.top) {
            SDL_Rect from{c.source.left, c.source.top, c.source.right - c.source.left, c.source.bottom - c.source.top};
            SDL_Rect to{c.x, c.y, 0, 0};
            SDL_BlitSurface(source, &from, target, &to);
        }
        SDL_FreeSurface(source);
        SDL_FreeSurface(target);
        for (int y = 0; y < ScreenHeight; ++y)
            for (int x = 0; x < ScreenWidth; ++x)
                ASSERT_EQ(screen.pixelAt(x, y), expected[size_t(y * ScreenWidth + x)] & 0xFFFFFF) << x << "," << y;
    }
}

TEST(ScreenSurface, PixelsWithARowLongerThanTheirPitchAreNotPresented)
{
    std::vector<uint8_t> bytes(200, 0xFF);
    PScreenSurface screen(nullptr);
    ASSERT_TRUE(screen.setLogicalSize(8, 8, false));
    for (int32_t pitch : {19, -20}) {
        screen.blit(PixelBuffer{bytes.data() + 100, pitch, 10, 2, PixelFormatRgb565}, RECT{0, 0, 10, 2}, 0, 0);
        EXPECT_EQ(screen.pixelAt(0, 0), 0u) << pitch;
    }
}

} // namespace
