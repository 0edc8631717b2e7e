// The Window natives on a real window (a private Xvfb, no window manager): the position and size
// the natives set and read against xdotool's geometry, the title against xprop (Windows-1252 text
// shown as UTF-8), and the screen shot and the screen offset against ImageMagick's import of the
// window.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "assets/Image.h"
#include "engine/IdTables.h"
#include "foundation/SystemServices.h"
#include "shell/Engine.h"
#include "support/CommandOutput.h"
#include "support/FileTestKit.h"
#include "support/NativeCalls.h"
#include "support/NativesWindowSuite.h"
#include "support/PictureFiles.h"

namespace {

class WindowNativesX11 : public NativesWindowSuite {
protected:
    WindowNativesX11() : NativesWindowSuite("x11natives") { }

    std::string geometry() { return commandOutput("xdotool getwindowgeometry " + windowId + " 2>/dev/null"); }
    // The window as ImageMagick sees it.
    RgbPicture shot()
    {
        const std::string folder = makeTestFolder();
        commandOutput("import -window " + windowId + " -depth 8 '" + folder + "/shot.ppm' 2>&1");
        return readPnm(folder + "/shot.ppm");
    }
    static uint32_t rgbAt(const RgbPicture& picture, int x, int y)
    {
        const uint8_t* p = picture.at(x, y);
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }

};

TEST_F(WindowNativesX11, MoveSetBoundsAndThePositionReadBack)
{
    EXPECT_EQ(callForInt(90006, {}), 40);
    EXPECT_EQ(callForInt(90007, {}), 30);
    callNative(90003, { intArg(130), intArg(140) });
    EXPECT_TRUE(pumpUntil([&] { return geometry().find("Position: 130,140") != std::string::npos; })) << geometry();
    EXPECT_EQ(callForInt(90006, {}), 130);
    EXPECT_EQ(callForInt(90007, {}), 140);

    callNative(90005, { intArg(60), intArg(70), intArg(200), intArg(100) });
    EXPECT_TRUE(pumpUntil([&] {
        const std::string g = geometry();
        return g.find("Position: 60,70") != std::string::npos && g.find("Geometry: 200x100") != std::string::npos;
    })) << geometry();
    EXPECT_EQ(callForInt(90006, {}), 60);
    EXPECT_EQ(callForInt(90008, {}), 200);
    EXPECT_EQ(callForInt(90009, {}), 100);
    EXPECT_TRUE(world->reports.warnings().empty());
}

TEST_F(WindowNativesX11, TheTitleReachesTheWindowAsUtf8)
{
    callNative(90026, { textArg("Caf\xE9 \x80 100%s") });
    const std::string expected = "\"Caf\xC3\xA9 \xE2\x82\xAC 100%s\"";
    pumpFor(100);
    EXPECT_NE(commandOutput("xprop -id " + windowId + " _NET_WM_NAME 2>&1").find(expected), std::string::npos)
        << commandOutput("xprop -id " + windowId + " _NET_WM_NAME WM_NAME 2>&1");
    // The null string is the empty title.
    callNative(90026, { textArg(nullptr) });
    pumpFor(100);
    EXPECT_EQ(commandOutput("xprop -id " + windowId + " _NET_WM_NAME 2>&1"), "_NET_WM_NAME(UTF8_STRING) = \n");
}

// The screen shot holds what the window shows; the offset shifts the picture and blacks out the
// columns it uncovers.
TEST_F(WindowNativesX11, ScreenShotAndScreenOffsetAgainstImport)
{
    CEngine& engine = world->engine();
    callNative(90011, { intArg(0x3050F0) });
    PDisplayBuffer* screen = engine.displayDevice()->displayBuffer();
    ASSERT_TRUE(screen->lock());
    PixelBuffer& pixels = *screen->pixelBuffer();
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x)
            reinterpret_cast<uint16_t*>(pixels.pixels + y * pixels.pitch)[x] = uint16_t((x / 8) << 10 | (y / 4) << 5 | 0x10);
    screen->unlock();
    screen->present(0, 0, RECT { 0, 0, 160, 120 }, 0);
    pumpFor(200);

    const int32_t id = callForInt(90020, {});
    CImage* bitmap = findBitmap(uint32_t(id));
    ASSERT_NE(bitmap, nullptr);
    const RgbPicture before = shot();
    ASSERT_EQ(before.width, 160);
    int differences = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x) {
            const uint16_t v = reinterpret_cast<const uint16_t*>(bitmap->pixels + y * bitmap->buffer.pitch)[x];
            const uint32_t r = (v >> 10) & 0x1F, g = (v >> 5) & 0x1F, b = v & 0x1F;
            const uint32_t shown = rgbAt(before, x, y);
            // However the screen widens 5 bits to 8, the top 5 bits stay.
            const uint32_t expected = r << 16 | g << 8 | b;
            const uint32_t shown5 = (shown >> 19 & 0x1F) << 16 | (shown >> 11 & 0x1F) << 8 | (shown >> 3 & 0x1F);
            if (shown5 != expected && differences++ < 3)
                ADD_FAILURE() << x << "," << y << " shows " << std::hex << shown << " for " << v;
        }
    EXPECT_EQ(differences, 0) << "the screen shot's pixels are the window's";

    callNative(90021, { intArg(10), intArg(0) });
    pumpFor(200);
    const RgbPicture shifted = shot();
    ASSERT_EQ(shifted.width, 160);
    int wrong = 0;
    for (int y = 0; y < 120; y += 7) {
        for (int x = 0; x < 10; ++x)
            wrong += rgbAt(shifted, x, y) != 0;
        for (int x = 10; x < 160; ++x)
            wrong += rgbAt(shifted, x, y) != rgbAt(before, x - 10, y);
    }
    EXPECT_EQ(wrong, 0) << "the left 10 columns go black and the picture moves 10 to the right";
}

// What a frame leaves on the window after Window:clear, and after Window:background while
// Window:showBackground(0) has taken the background off the screen: the sprites stay on it, with
// dirty rendering on and off.
TEST_F(WindowNativesX11, ClearAndAHiddenBackgroundLeaveTheSpritesOnTheScreen)
{
    const std::string folder = makeTestFolder();
    commandOutput("convert -size 160x120 xc:white '" + folder + "/white.jpg' 2>&1");
    world->addAsset(500, 9, folder + "/white.jpg");
    CEngine& engine = world->engine();
    // The screen's colours keep their top five bits however the window widens them.
    auto shows = [&](int x, int y, uint32_t colour) {
        return pumpUntil([&] { return (rgbAt(shot(), x, y) & 0xF8F8F8) == (colour & 0xF8F8F8); });
    };
    for (const int32_t dirtyRendering : { 1, 0 }) {
        SCOPED_TRACE(dirtyRendering);
        callNative(90023, intArgs({ dirtyRendering }));
        callNative(90024, intArgs({ 1 }));
        callNative(90011, intArgs({ 0x0000FF }));
        // A red 16 × 16 sprite at (20, 20).
        const int32_t picture = callForInt(100001, intArgs({ 16, 16, 16 }));
        callNative(100007, intArgs({ picture, 0xFF0000 }));
        const int32_t sprite = callForInt(30001, {});
        callNative(30018, intArgs({ sprite, picture }));
        callNative(30002, { intArg(sprite), floatArg(20), floatArg(20) });
        engine.renderLayers();
        EXPECT_TRUE(shows(27, 27, 0xFF0000));

        callNative(90011, intArgs({ 0x00FF00 }));
        engine.renderLayers();
        EXPECT_TRUE(shows(5, 5, 0x00FF00));
        EXPECT_TRUE(shows(27, 27, 0xFF0000)) << "the next frame draws the sprite again";

        callNative(90024, intArgs({ 0 }));
        callNative(90002, intArgs({ 500 }));
        engine.renderLayers();
        EXPECT_TRUE(shows(5, 5, 0x00FF00)) << "the picture went into the background cache only";
        EXPECT_TRUE(shows(27, 27, 0xFF0000));
        EXPECT_EQ(callForInt(90013, intArgs({ 5, 5 })), 0xF8F8F8);
        // What the screen shows wherever a later frame presents it.
        EXPECT_EQ(callForInt(90012, intArgs({ 5, 5 })) & 0xF8F8F8, 0x00F800);
        EXPECT_EQ(callForInt(90012, intArgs({ 27, 27 })) & 0xF8F8F8, 0xF80000);
        callNative(30004, intArgs({ sprite }));
        callNative(100031, intArgs({ picture }));
    }
    EXPECT_TRUE(world->reports.errors().empty());
}
}
