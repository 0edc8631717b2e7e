// Sprites drawn by the engine into a real window on a private X server (Xvfb): after a few frames
// a screenshot taken with ImageMagick's import equals the same scene painted from scratch with SDL.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_syswm.h>

#include <chrono>
#include <cstdlib>

#include "foundation/MessagePump.h"
#include "host/Window.h"
#include "render/GdiDisplay.h"
#include "shell/Engine.h"
#include "support/EngineStubs.h"
#include "support/FileTestKit.h"
#include "support/OwnedChild.h"
#include "support/PainterScene.h"
#include "support/PictureFiles.h"
#include "support/XvfbServer.h"

namespace {

// The window's size; the backdrop is painted over all of it and a screenshot of any other size
// counts as a mismatch.
constexpr int W = 240;
constexpr int H = 160;

void pumpFor(int milliseconds)
{
    // The condition never holds, so this pumps messages for the whole span rather than stopping
    // early.
    waitFor([] { return false; }, std::chrono::milliseconds(milliseconds), pumpMessages);
}

TEST(SpriteWindowX11, AScreenshotOfTheWindowEqualsThePaintersReference)
{
    XvfbServer server;
    ASSERT_TRUE(server.start()) << server.error();
    ASSERT_FALSE(commandOutput("command -v import").empty()) << "ImageMagick is not installed";
    // This is set before the display opens so SDL picks its X11 driver, which is what makes
    // info.x11.window below valid.
    setenv("SDL_VIDEODRIVER", "x11", 1);

    EngineForTest engineScope("x11sprites");
    CEngine& engine = *getEngine();
    PGdiDisplay& device = installDisplay<PGdiDisplay>();
    ASSERT_TRUE(device.open("sprites", PixelFormatRgb565, false, 0, 0, W, H, false));
    engine.resizeVideo(W, H);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(device.window->handle, &info));
    // This is the X window id that ImageMagick's import -window needs to capture just this window.
    const std::string windowId = std::to_string(info.info.x11.window);

    // A fixed seed gives the same pictures on every run, and it is drawn from in this order.
    std::mt19937 random(1919);
    auto backdrop = makeScenePicture(W, H, false, false, random);
    auto keyed = makeScenePicture(30, 24, false, true, random);
    auto indexed = makeScenePicture(26, 20, true, true, random);
    auto glassy = makeScenePicture(40, 30, false, true, random);
    auto walk = makeSceneCan(3, random);
    std::string difference;
    {
        PainterScene scene(engine);
        scene.stamp(*backdrop, 0, 0);
        SceneActor& a = scene.addStill(*keyed, 1, 20, 30);
        SceneActor& b = scene.addStill(*indexed, 2, 40, 40);
        scene.setFlip(b, true, true);
        SceneActor& c = scene.addStill(*glassy, 3, 30, 20);
        scene.setBlend(c, 0.5f, BlendAlphaMode);
        SceneActor& d = scene.addCan(*walk, 4, 120, 80, 1.0f);
        SceneActor& e = scene.addCan(*walk, 5, 0, 0, 1.0f);
        scene.attach(d, e);
        for (int frame = 0; frame < 5; ++frame) {
            // For example, on the last frame (frame 4) a stands at (58, 42) and d at (96, 100).
            scene.move(a, 20.0f + 9.5f * float(frame), 30.0f + 3.0f * float(frame));
            scene.move(d, 120.0f - 6.0f * float(frame), 80.0f + 5.0f * float(frame));
            scene.tick();
            // Pumping between ticks lets the window handle its events while the frames are
            // presented.
            pumpFor(20);
        }
        // What the frames presented reaches the X server in its own time: the screenshot is taken
        // again until it shows the scene (or the patience runs out and the difference is reported).
        const std::string folder = makeTestFolder();
        // The reference is taken after all five ticks, so it shows the final positions.
        const SurfacePtr expected = scene.reference();
        waitFor([&] {
            pumpMessages();
            // The command's output is ignored; whether the capture worked is judged only from the
            // file read next.
            commandOutput("import -window " + windowId + " -depth 8 '" + folder + "/shot.ppm' 2>&1");
            const RgbPicture shot = readPnm(folder + "/shot.ppm");
            if (shot.width != W || shot.height != H) {
                difference = "the screenshot is " + std::to_string(shot.width) + " x " + std::to_string(shot.height);
                return false;
            }
            difference = compareWithScreen(expected.get(), [&](int x, int y) {
                const uint8_t* rgb = shot.at(x, y);
                // Packs the channels as 0xRRGGBB, so (255, 128, 0) becomes 0xFF8000.
                return uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
            });
            return difference.empty();
        });
    }
    // This comes after the scene's block has closed.
    engine.closeDisplayDevice();
    // This holds the last attempt's result, so on a timeout the final mismatch is reported.
    EXPECT_EQ(difference, "");
}

}
