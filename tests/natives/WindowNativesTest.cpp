// The Window natives on SDL's dummy video driver and on a recording display: the family's numbers,
// the main-window check of every native that needs it, opening once, sizes, colours, pixel reads,
// screen shots of every screen format, the screen offset's strips, the background switch, painting
// pictures into the background (a JPEG against djpeg's decoding), the modal dialog's picture and
// results, a resize that replaces the back buffer, and the failure reports with their neutral results.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "assets/Image.h"
#include "cangen/CanWriter.h"
#include "engine/IdTables.h"
#include "engine/NativeArgs.h"
#include "foundation/FileStream.h"
#include "host/EngineServices.h"
#include "render/DisplayDevice.h"
#include "shell/Engine.h"
#include "support/CommandOutput.h"
#include "support/EngineStubs.h"
#include "support/FileTestKit.h"
#include "support/MethodRunner.h"
#include "support/NativeCalls.h"
#include "support/NativesWorld.h"
#include "support/PictureFiles.h"
#include "support/SpriteTitle.h"
#include "support/TestNatives.h"
#include "vm/VmInterface.h"

namespace {

TEST(WindowNatives, RegisterExactlyTheFamilysNumbers)
{
    NativesWorld world;
    const std::vector<int> expected = { 90001, 90002, 90003, 90004, 90005, 90006, 90007, 90008, 90009, 90011, 90012,
        90013, 90014, 90015, 90016, 90018, 90019, 90020, 90021, 90022, 90023, 90024, 90025, 90026, 90027 };
    EXPECT_EQ(registeredNumbersOf(9), expected);
    EXPECT_STREQ(nativeName(90020), "Window:screenShot");
    EXPECT_STREQ(nativeName(90027), "Window:setDither");
}

TEST(WindowNatives, WithoutTheWindowEachReportsAndLeavesItsNeutralResult)
{
    NativesWorld world;
    struct Case {
        int number;
        std::vector<CVeskoValue> args;
        std::vector<CVeskoValue> left;
    };
    const std::vector<CVeskoValue> none;
    const std::vector<Case> cases = {
        { 90002, intArgs({ 1 }), none },
        { 90003, intArgs({ 1, 2 }), none },
        { 90004, intArgs({ 1, 2 }), none },
        { 90005, intArgs({ 1, 2, 3, 4 }), none },
        { 90006, none, intArgs({ 0 }) },
        { 90007, none, intArgs({ 0 }) },
        { 90008, none, intArgs({ 0 }) },
        { 90009, none, intArgs({ 0 }) },
        { 90011, intArgs({ 0xFF }), none },
        { 90012, intArgs({ 1, 2 }), intArgs({ 0 }) },
        { 90013, intArgs({ 1, 2 }), intArgs({ 0 }) },
        { 90014, { arrayArg(VESKO_INT32, 0) }, { arrayArg(VESKO_INT32, 0) } },
        { 90015, { arrayArg(VESKO_INT32, 0) }, { arrayArg(VESKO_INT32, 0) } },
        { 90016, intArgs({ 0xFFFFFF }), intArgs({ 0 }) },
        { 90018, intArgs({ 1, 1, 0 }), none },
        { 90019, intArgs({ 1, -1, -1, 0, 0 }), none },
        { 90020, none, intArgs({ 0 }) },
        { 90021, intArgs({ 10, 0 }), none },
        { 90022, intArgs({ 1 }), none },
        { 90023, intArgs({ 0 }), none },
        { 90024, intArgs({ 1 }), none },
        { 90025, intArgs({ 0 }), intArgs({ 0, 0, 0, 0, 0 }) },
        { 90026, { textArg("title") }, none },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        world.reports.clear();
        EXPECT_EQ(callNative(c.number, c.args), c.left);
        EXPECT_EQ(world.reports.errors(), std::vector<std::string> { MAIN_WINDOW_MISSING });
    }
    // Window:setDither needs no window.
    world.reports.clear();
    EXPECT_TRUE(callNative(90027, intArgs({ 0 })).empty());
    EXPECT_FALSE(world.engine().dither);
    EXPECT_TRUE(world.reports.errors().empty());
}

TEST(WindowNatives, OpenSucceedsOnceAndSizesFollow)
{
    NativesWorld world;
    ASSERT_TRUE(world.openWindow(160, 120));
    EXPECT_FALSE(world.openWindow(320, 240)) << "a second open pushes 0 and changes nothing";
    EXPECT_EQ(callForInt(90008, {}), 160);
    EXPECT_EQ(callForInt(90009, {}), 120);
    callNative(90004, intArgs({ 200, 100 })); // Window:resizeVideo rebuilds the layers at the new size
    EXPECT_EQ(callForInt(90008, {}), 200);
    EXPECT_EQ(world.engine().backgroundBuffer.pixelBuffer()->width, 200);
    EXPECT_TRUE(world.reports.errors().empty());
    // A refused size is reported; the old size stays and the layers are built again on it.
    callNative(90011, intArgs({ 0xFF0000 }));
    callNative(90004, intArgs({ 0, 100 }));
    EXPECT_EQ(world.reports.errors(), std::vector<std::string> { "Unable to resize video device" });
    EXPECT_EQ(callForInt(90008, {}), 200);
    EXPECT_EQ(callForInt(90013, intArgs({ 5, 5 })), 0) << "the cache built again, black";
    world.reports.clear();

    // The same through a title's syscalls.
    MethodRunner runner;
    MethodOutcome outcome
        = runner.run("", "", "syscall 90008|syscall 990001|syscall 90009|syscall 990001|push_int8 0|push_int8 0|"
                             "push_int32 64|push_int32 48|push_int8 2|syscall 90001|syscall 990001");
    EXPECT_EQ(outcome.values, intArgs({ 200, 100, 0 }));
}

TEST(WindowNatives, NativeColourDropsTheBitsTheScreenCannotShow)
{
    struct Case {
        PixelFormat format;
        int32_t shown;
    };
    for (const Case& c : { Case { PixelFormatRgb555, 0xF8F8F8 }, Case { PixelFormatRgb565, 0xF8FCF8 },
             Case { PixelFormatRgb32, 0xFFFFFF } }) {
        NativesWorld world;
        installDisplay<RecordingDisplay>(c.format);
        EXPECT_EQ(callForInt(90016, intArgs({ 0xFFFFFF })), c.shown) << std::hex << c.format;
    }
}

TEST(WindowNatives, ClearAndPixelReads)
{
    NativesWorld world;
    ASSERT_TRUE(world.openWindow(64, 48));
    callNative(90011, intArgs({ 0xFF0000 }));
    EXPECT_EQ(callForInt(90012, intArgs({ 5, 5 })), 0xF80000);
    EXPECT_EQ(callForInt(90013, intArgs({ 63, 47 })), 0xF80000);
    EXPECT_EQ(callForInt(90012, intArgs({ 64, 0 })), 0) << "outside";
    EXPECT_EQ(callForInt(90013, intArgs({ -1, 0 })), 0) << "outside";

    // Whole pairs only: an array of bounds 1..7 holds three, and three colours come back, 1..3; one
    // of bounds 1..1 holds none, and an empty array 1..0 comes back.
    const std::pair<std::vector<int32_t>, std::vector<int32_t>> reads[] = {
        { { 0, 0, 100, 100, 63, 47, 9 }, { 0xF80000, 0, 0xF80000 } },
        { { 0 }, {} },
    };
    for (const auto& [xy, expected] : reads) {
        VeskoArrayInfo points = vmNewArray(VESKO_INT32, 1, int32_t(xy.size()));
        std::memcpy(points.data, xy.data(), xy.size() * sizeof xy[0]);
        for (int number : { 90014, 90015 }) {
            SCOPED_TRACE(testing::Message() << number << ", " << xy.size() << " values");
            std::vector<CVeskoValue> left = callNative(number, { arrayArg(VESKO_INT32, points.handle) });
            ASSERT_EQ(left.size(), 1u);
            VeskoArrayInfo colours = vmGetArrayInfo(left[0].payload);
            ASSERT_EQ(colours.lo, 1);
            ASSERT_EQ(colours.hi, int32_t(expected.size()));
            EXPECT_EQ(arrayWordsOf(left[0]), expected);
        }
    }
    // A float array is refused with a report and the null array.
    VeskoArrayInfo floats = vmNewArray(VESKO_FLOAT, 1, 2);
    world.reports.clear();
    EXPECT_EQ(callNative(90014, { arrayArg(VESKO_FLOAT, floats.handle) }),
        (std::vector<CVeskoValue> { { VESKO_ARRAY_BIT | VESKO_INT32, 0 } }));
    EXPECT_EQ(world.reports.errors().size(), 2u) << "the pop's type report and the native's own";
    // So is a 2-D array, whose column bounds 1..4 say nothing of its rows: none, or one.
    for (int32_t rows : { 0, 1 }) {
        const uint32_t twoD = CVeskoArray::create(VESKO_INT32, 1, rows, 1, 4)->handle();
        for (int number : { 90014, 90015 }) {
            world.reports.clear();
            EXPECT_EQ(callNative(number, { arrayArg(VESKO_INT32, twoD) }),
                (std::vector<CVeskoValue> { { VESKO_ARRAY_BIT | VESKO_INT32, 0 } }));
            EXPECT_EQ(world.reports.errors(),
                std::vector<std::string> {
                    std::string(nativeName(number)) + " was passed an array of 2 dimensions\n" });
        }
    }
}

// A recording display whose back buffer holds a pattern, for screen shots of every format.
TEST(WindowNatives, ScreenShotCopiesEveryScreenFormat)
{
    for (PixelFormat format :
        { PixelFormatIndexed8, PixelFormatRgb555, PixelFormatRgb565, PixelFormatRgb24, PixelFormatRgb32 }) {
        SCOPED_TRACE(format);
        NativesWorld world;
        RecordingDisplay& display = installDisplay<RecordingDisplay>(format);
        PixelBuffer& screen = *display.buffer.pixelBuffer();
        const int bytes = bytesPerPixel(format);
        for (int y = 0; y < screen.height; ++y)
            for (int i = 0; i < screen.width * bytes; ++i)
                screen.pixels[y * screen.pitch + i] = uint8_t(y * 31 + i * 7 + 1);
        const int32_t id = callForInt(90020, {});
        EXPECT_GE(id, 10000000);
        CImage* shot = findBitmap(uint32_t(id));
        ASSERT_NE(shot, nullptr);
        EXPECT_EQ(shot->buffer.format, format);
        EXPECT_EQ(shot->keyColour(), defaultKeyColour(format));
        ASSERT_EQ(shot->buffer.width, screen.width);
        for (int y = 0; y < screen.height; ++y)
            EXPECT_EQ(std::memcmp(shot->pixels + y * shot->buffer.pitch, screen.pixels + y * screen.pitch,
                          size_t(screen.width * bytes)),
                0)
                << "row " << y;
        ASSERT_NE(shot->lump, nullptr);
        EXPECT_EQ(world.engine().lumpController.cache.count(shot->lump->id), 1u) << "the lump went to the cache";
        EXPECT_TRUE(world.reports.warnings().empty());
    }
}

TEST(WindowNatives, ShowBackgroundAddsTheLayerOnce)
{
    NativesWorld world;
    ASSERT_TRUE(world.openWindow(32, 32));
    CMatteLayer& primary = world.engine().primaryLayer;
    callNative(90024, intArgs({ 0 }));
    callNative(90024, intArgs({ 0 }));
    EXPECT_FALSE(primary.contains(&world.engine().backgroundLayer));
    callNative(90024, intArgs({ 1 }));
    callNative(90024, intArgs({ 1 }));
    int count = 0;
    for (CDrawable* child : primary.children)
        count += child == &world.engine().backgroundLayer;
    EXPECT_EQ(count, 1);
}

TEST(WindowNatives, RenderSwitches)
{
    NativesWorld world;
    ASSERT_TRUE(world.openWindow(32, 32));
    callNative(90022, intArgs({ 1 }));
    EXPECT_EQ(world.engine().primaryLayer.vblankDevice, world.engine().displayDevice());
    callNative(90022, intArgs({ 0 }));
    EXPECT_EQ(world.engine().primaryLayer.vblankDevice, nullptr);
    callNative(90023, intArgs({ 0 }));
    EXPECT_FALSE(getRenderPathFlag());
    callNative(90023, intArgs({ 5 }));
    EXPECT_TRUE(getRenderPathFlag());
}

// The screen offset's strips go black and the whole screen is presented again.
TEST(WindowNatives, ScreenOffsetBlanksTheUncoveredStrips)
{
    NativesWorld world;
    RecordingDisplay& display = installDisplay<RecordingDisplay>(PixelFormatRgb565);
    display.width = 8;
    display.height = 4;
    struct Case {
        int32_t dx, dy;
        std::vector<std::string> calls;
    };
    // RecordingDisplay is 8 × 4: the vertical shift's strip first, then the horizontal one.
    const std::string whole = "present 0,0 8x4";
    for (const Case& c : { Case { 0, 0, { "vblank", whole } }, Case { 3, 0, { "vblank", "fillRect 0,0,3,4 0", whole } },
             Case { 0, -2, { "vblank", "fillRect 0,2,8,4 0", whole } },
             Case { -1, 1, { "vblank", "fillRect 0,0,8,1 0", "fillRect 7,0,8,4 0", whole } } }) {
        neighbourCalls.clear();
        callNative(90021, intArgs({ c.dx, c.dy }));
        EXPECT_EQ(display.buffer.offsetX, c.dx);
        EXPECT_EQ(display.buffer.offsetY, c.dy);
        EXPECT_EQ(neighbourCalls, c.calls) << c.dx << "," << c.dy;
    }
}

// A JPEG painted into the background with dithering off equals djpeg's decoding of the same file
// reduced to the screen's 5-5-5 format.
TEST(WindowNatives, BackgroundFromAJpegEqualsDjpegReducedToTheScreen)
{
    const std::string folder = makeTestFolder();
    RgbPicture gradient { 48, 32, {} };
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 48; ++x)
            gradient.rgb.insert(gradient.rgb.end(), { uint8_t(x * 5), uint8_t(y * 8), uint8_t((x + y) * 3) });
    writePpm(folder + "/g.ppm", gradient);
    commandOutput("cjpeg -quality 90 '" + folder + "/g.ppm' > '" + folder + "/g.jpg'");
    commandOutput("djpeg -pnm '" + folder + "/g.jpg' > '" + folder + "/d.ppm'");
    const RgbPicture reference = readPnm(folder + "/d.ppm");
    ASSERT_EQ(reference.width, 48);

    NativesWorld world;
    world.addAsset(700, 9, folder + "/g.jpg");
    ASSERT_TRUE(world.openWindow(64, 48));
    callNative(90011, intArgs({ 0x0000FF }));
    callNative(90027, intArgs({ 0 }));
    callNative(90002, intArgs({ 700 }));
    ASSERT_TRUE(world.reports.errors().empty()) << world.reports.errors()[0];
    int mismatches = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 48; ++x) {
            const uint8_t* p = reference.at(x, y);
            const int32_t expected = (p[0] & 0xF8) << 16 | (p[1] & 0xF8) << 8 | (p[2] & 0xF8);
            mismatches += callForInt(90013, intArgs({ x, y })) != expected;
        }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(callForInt(90013, intArgs({ 50, 40 })), 0x0000F8) << "outside the picture the cleared colour stays";
}

TEST(WindowNatives, PicturesOfOtherKindsAndMissingAssetsAreReported)
{
    const std::string folder = makeTestFolder();
    writeHostFile(folder + "/data.bin", "not a picture");
    writeHostFile(folder + "/bad.jpg", "\xFF\xD8\xFF\xE0 broken");
    NativesWorld world;
    world.addAsset(10, 10, folder + "/data.bin");
    world.addAsset(11, 9, folder + "/bad.jpg");
    world.addAsset(12, 1, folder + "/data.bin"); // an IMAGE that is no picture
    world.addAsset(13, 2, folder + "/data.bin"); // a CAN that is none
    ASSERT_TRUE(world.openWindow(32, 32));
    struct Case {
        int number;
        std::vector<CVeskoValue> args;
        std::string report;
    };
    const std::vector<Case> cases = {
        { 90002, intArgs({ 99 }), "Window:background attempted to load a background image 99 that does not exist\n" },
        { 90018, intArgs({ 99, 1, 0 }),
            "Window:background attempted to load a background image 99 that does not exist\n" },
        { 90002, intArgs({ 10 }), "Window:background attempted to load unknown image type id:10\n" },
        { 90018, intArgs({ 10, 0, 1 }), "Window:backgroundFlip attempted to load unknown image type id:10\n" },
        { 90002, intArgs({ 11 }),
            "Window:background attempted to load a background image 11 that did not successfully open.\n" },
        { 90018, intArgs({ 11, 1, 1 }), "Window:backgroundFlip couldn't open JPG 11" },
        { 90018, intArgs({ 12, 1, 1 }), "Window:backgroundFlip couldn't open IMAGE 12" },
        { 90002, intArgs({ 12 }),
            "Window:background attempted to load a background image 12 that did not successfully open.\n" },
        { 90019, intArgs({ 12, -1, -1, 0, 0 }), "Window:draw unable to open image 12\n" },
        { 90019, intArgs({ 13, 1, 1, 0, 0 }), "Window:draw unable to open CAN 13\n" },
        { 90025, intArgs({ 11 }),
            "Window:doModal attempted to load a dialog image 11 that did not successfully open.\n" },
        { 90019, intArgs({ 99, -1, -1, 0, 0 }), "Window:draw attempted to load asset 99 that does not exist\n" },
        { 90019, intArgs({ 11, -1, -1, 0, 0 }), "Window:draw unable to open JPG 11\n" },
        { 90025, intArgs({ 99 }), "Window:doModal attempted to load a dialog image 99 that does not exist\n" },
        { 90025, intArgs({ 10 }), "Window:doModal attempted to load unknown image type id:10\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        world.reports.clear();
        if (c.number == 90025)
            world.engine().pushKey(65); // the modal wait ends at once
        const std::vector<CVeskoValue> left = callNative(c.number, c.args);
        EXPECT_EQ(left.size(), c.number == 90025 ? 5u : 0u);
        EXPECT_EQ(world.reports.errors(), std::vector<std::string> { c.report });
    }
    world.reports.clear();
    callNative(90019, intArgs({ 10, -1, -1, 0, 0 }));
    EXPECT_TRUE(world.reports.errors().empty());
    EXPECT_EQ(world.reports.warnings(),
        std::vector<std::string> { "Window:draw attempted to draw asset 10 which is not a drawable asset\n" });
}

TEST(WindowNatives, DoModalAnswersTheKeyTheMouseAndTheClicks)
{
    NativesWorld world;
    ASSERT_TRUE(world.openWindow(32, 32));
    CEngine& engine = world.engine();
    engine.pushKey(0x41);
    engine.mouseX = 7;
    engine.mouseY = 9;
    engine.inputActive = false; // the mouse poll would read the real pointer
    EXPECT_EQ(callNative(90025, intArgs({ 0 })), intArgs({ 0x41, 7, 9, 0, 0 }));
    EXPECT_FALSE(engine.hasKey());
    engine.pushKey(0x42);
    engine.leftDown = true;
    engine.rightClick = true;
    EXPECT_EQ(callNative(90025, intArgs({ 0 })), intArgs({ 0x42, 7, 9, 0, 1 }));
    EXPECT_FALSE(engine.leftDown || engine.rightClick || engine.leftClick);
    engine.pushKey(0x43);
    engine.leftClick = true;
    EXPECT_EQ(callNative(90025, intArgs({ 0 })), intArgs({ 0x43, 7, 9, 1, 0 }));
    EXPECT_FALSE(engine.leftClick);
}

// No frame is drawn during the modal wait, so the dialog picture is on the screen before it: an IMAGE
// drawn over the screen, a JPG painted into the background cache (where it stays) and drawn from
// there. The key queued before the call ends the wait at once.
TEST(WindowNatives, DoModalShowsItsPictureDuringTheWait)
{
    const std::string folder = makeTestFolder();
    RgbPicture red { 16, 8, {} };
    for (int i = 0; i < 16 * 8; ++i)
        red.rgb.insert(red.rgb.end(), { 255, 0, 0 });
    writePpm(folder + "/red.ppm", red);
    commandOutput("cjpeg -quality 95 '" + folder + "/red.ppm' > '" + folder + "/red.jpg'");
    CImage green;
    ASSERT_TRUE(green.create(16, 8, PixelFormatRgb555, 0x4010));
    std::fill_n(reinterpret_cast<uint16_t*>(green.pixels), 16 * 8, uint16_t(0x03E0));
    PFileStream file;
    ASSERT_TRUE(file.open((folder + "/green.image").c_str(), 2));
    ASSERT_TRUE(green.saveIMAGE(&file));
    file.close();

    NativesWorld world;
    world.addAsset(30, 9, folder + "/red.jpg");
    world.addAsset(31, 1, folder + "/green.image");
    ASSERT_TRUE(world.openWindow(64, 48));
    CEngine& engine = world.engine();
    engine.inputActive = false; // the mouse poll would read the real pointer
    struct Case {
        int32_t asset;
        int32_t colour;
        bool inBackground;
    };
    for (const Case& c : { Case { 30, 0xF80000, true }, Case { 31, 0x00F800, false } }) {
        SCOPED_TRACE(c.asset);
        callNative(90011, intArgs({ 0x0000FF }));
        engine.pushKey(65);
        EXPECT_EQ(callNative(90025, intArgs({ c.asset })).size(), 5u);
        EXPECT_TRUE(world.reports.errors().empty());
        // The picture's centre and a pixel outside it.
        EXPECT_EQ(callForInt(90012, intArgs({ 32, 24 })), c.colour);
        EXPECT_EQ(callForInt(90012, intArgs({ 2, 2 })), 0x0000F8);
        EXPECT_EQ(callForInt(90013, intArgs({ 32, 24 })), c.inBackground ? c.colour : 0x0000F8);
    }
}

// Window:setBounds gives the display a new back buffer; the root layer and the background cache
// follow it, so the next frame draws into the live buffer (the sanitizers see any stale one).
TEST(WindowNatives, SetBoundsKeepsTheLayersOnTheLiveBuffer)
{
    NativesWorld world;
    ASSERT_TRUE(world.openWindow(64, 48));
    callNative(90011, intArgs({ 0x00FF00 }));
    callNative(90005, intArgs({ 10, 20, 96, 80 }));
    EXPECT_TRUE(world.reports.warnings().empty());
    CEngine& engine = world.engine();
    PDisplayBuffer* screen = engine.displayDevice()->displayBuffer();
    EXPECT_EQ(engine.primaryLayer.buffer, screen);
    EXPECT_EQ(callForInt(90008, {}), 96);
    EXPECT_TRUE(engine.primaryLayer.contains(&engine.backgroundLayer));
    EXPECT_TRUE(engine.primaryLayer.contains(&engine.foregroundLayer));
    engine.primaryLayer.invalidate();
    engine.renderLayers();
    EXPECT_EQ(callForInt(90012, intArgs({ 5, 5 })), 0x00F800) << "the background cache presented into the new buffer";

    world.reports.clear();
    callNative(90005, intArgs({ 0, 0, 0, 0 }));
    EXPECT_EQ(world.reports.warnings(), std::vector<std::string> { "Unable to resize window\n" });
    EXPECT_EQ(callForInt(90008, {}), 96) << "a failed resize keeps the window";
}

// Window:draw of a CAN asset: the animation and frame chosen (from 1), each the first for -1 and for
// one the CAN lacks, painted at x, y into the background cache and shown from the next frame.
TEST(WindowNatives, DrawPaintsACanFrameIntoTheCacheAndShowsItNextFrame)
{
    const std::string folder = makeTestFolder();
    const std::vector<uint8_t> can = cangen::writeCan(solidCan(3, 4, 2)); // frame f (from 1): index 9 + f
    writeHostFile(folder + "/s.can", std::string(can.begin(), can.end()));
    NativesWorld world;
    world.addAsset(21, 2, folder + "/s.can");
    ASSERT_TRUE(world.openWindow(32, 32));
    auto colourOf = [](int32_t index) { return callForInt(90016, intArgs({ index * 0x010203 })); };
    struct Case {
        int32_t animation, frame;
        int32_t index;
    };
    for (const Case& c :
        { Case { 1, 2, 11 }, Case { 1, 3, 12 }, Case { -1, -1, 10 }, Case { 7, 2, 11 }, Case { 1, 99, 10 } }) {
        SCOPED_TRACE(std::to_string(c.animation) + " " + std::to_string(c.frame));
        callNative(90011, intArgs({ 0 }));
        world.engine().renderLayers();
        callNative(90019, intArgs({ 21, c.animation, c.frame, 5, 6 }));
        EXPECT_EQ(callForInt(90013, intArgs({ 5, 6 })), colourOf(c.index));
        EXPECT_EQ(callForInt(90013, intArgs({ 8, 7 })), colourOf(c.index));
        EXPECT_EQ(callForInt(90013, intArgs({ 9, 6 })), 0) << "right of the frame";
        EXPECT_EQ(callForInt(90012, intArgs({ 5, 6 })), 0) << "not on the screen yet";
        world.engine().renderLayers();
        EXPECT_EQ(callForInt(90012, intArgs({ 5, 6 })), colourOf(c.index));
    }
    EXPECT_TRUE(world.reports.errors().empty());
}

// The full-screen device does not move: Window:move and the move of Window:setBounds warn, and the
// resize still happens.
TEST(WindowNatives, TheFullScreenDeviceDoesNotMove)
{
    NativesWorld world;
    ASSERT_EQ(callForInt(90001, intArgs({ -1, -1, 64, 48, 1 })), 1);
    callNative(90003, intArgs({ 5, 6 }));
    callNative(90005, intArgs({ 5, 6, 80, 40 }));
    EXPECT_EQ(
        world.reports.warnings(), (std::vector<std::string> { "Unable to move window\n", "Unable to move window\n" }));
    EXPECT_EQ(callForInt(90008, {}), 80);
    EXPECT_EQ(callForInt(90009, {}), 40);
}

// Window:draw copies an IMAGE's every pixel, its key colour too, and marks nothing to redraw;
// Window:background and Window:backgroundFlip leave the key-colour pixels unpainted.
TEST(WindowNatives, DrawCopiesAnImageIntoTheCacheWhereBackgroundSkipsItsKeyColour)
{
    const std::string folder = makeTestFolder();
    NativesWorld world;
    ASSERT_TRUE(world.openWindow(32, 32));
    CImage picture;
    ASSERT_TRUE(picture.create(4, 2, PixelFormatRgb555, 0x4010));
    for (int i = 0; i < 8; ++i)
        reinterpret_cast<uint16_t*>(picture.pixels)[i] = i == 0 ? 0x4010 : 0x7C00;
    PFileStream file;
    ASSERT_TRUE(file.open((folder + "/p.image").c_str(), 2));
    ASSERT_TRUE(picture.saveIMAGE(&file));
    file.close();
    world.addAsset(20, 1, folder + "/p.image");
    callNative(90019, intArgs({ 20, -1, -1, 3, 5 }));
    EXPECT_TRUE(world.reports.errors().empty());
    EXPECT_EQ(callForInt(90013, intArgs({ 4, 5 })), 0xF80000);
    EXPECT_EQ(callForInt(90013, intArgs({ 3, 5 })), 0x800080 & 0xF8F8F8) << "opaque: the key colour is copied too";

    for (const auto& [number, args] :
        { std::pair { 90002, intArgs({ 20 }) }, std::pair { 90018, intArgs({ 20, 1, 0 }) } }) {
        SCOPED_TRACE(number);
        callNative(90011, intArgs({ 0x0000FF }));
        callNative(number, args);
        // Unflipped the key pixel is (0, 0); mirrored left to right, (3, 0).
        const int keyX = number == 90002 ? 0 : 3;
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(callForInt(90013, intArgs({ x, 0 })), x == keyX ? 0x0000F8 : 0xF80000) << x;
    }
    EXPECT_TRUE(world.reports.errors().empty());
}

}
