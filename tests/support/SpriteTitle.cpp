/*
 * Builds the sprite fixture and the CAN data its tests show. SetUp wires the engine in a fixed
 * order: lump kinds and image services, then id ranges and tables, then a GDI display opened at W
 * × H in RGB565, then the natives and the recording debugger. Tests drive natives through call and
 * callInt, which check stack balance with a sentinel, or through run, which executes assembled
 * text in a static method. tick advances sprites and renders the layers, and screenPixel and
 * screenAgainst read the window's device context back for comparison.
 */
#include "support/SpriteTitle.h"

#include <cstring>

#include "assets/ImageEngineLink.h"
#include "assets/LumpKind.h"
#include "engine/IdTables.h"
#include "foundation/IdRanges.h"
#include "host/EngineServices.h"
#include "host/ScreenSurface.h"
#include "host/Window.h"
#include "natives/BitmapNatives.h"
#include "natives/EngineHooks.h"
#include "natives/SpriteNatives.h"
#include "shell/Engine.h"
#include "support/ClassFiles.h"
#include "support/NativeCalls.h"
#include "support/InMemoryTitle.h"
#include "support/NativesWorld.h"
#include "support/TestNatives.h"
#include "vm/ScriptError.h"
#include "vm/debug/VeskoDebugger.h"

// Entry i is opaque with i × 0x010203 in its low bits: index 10, drawn by frame 0, is 0xFF0A141E.
// Frame f shows cel f at (0, 0) and places link 7 at (w, 0).
cangen::CanFileSpec solidCan(int frames, int w, int h)
{
    cangen::CanFileSpec spec;
    cangen::CanPalette palette {};
    for (int i = 0; i < 256; ++i)
        palette[size_t(i)] = 0xFF000000u | uint32_t(i * 0x010203);
    spec.palettes = { palette };
    cangen::CanAnimationSpec animation;
    animation.right = w;
    animation.bottom = h;
    animation.layerIds = { 1 };
    animation.layerPalettes = { 0 };
    animation.linkIds = { 7 };
    for (int f = 0; f < frames; ++f) {
        spec.cels.push_back(cangen::CanPicture { uint32_t(w), uint32_t(h), false,
            std::vector<uint16_t>(size_t(w * h), uint16_t(10 + f)) });
        animation.frames.push_back(cangen::CanFrame { { { uint32_t(f), 0, 0 } }, { { w, 0 } }, {} });
    }
    spec.animations = { animation };
    return spec;
}

std::vector<uint8_t> canWithClass(cangen::CanFileSpec spec, const std::string& className, const std::string& classText)
{
    // The first write only measures the file, so classCodeOffset points just past it; the second
    // write ends exactly there as long as the offset's value does not change the written length.
    spec.version = 6;
    spec.classCodeOffset = uint32_t(cangen::writeCan(spec).size());
    std::vector<uint8_t> bytes = cangen::writeCan(spec);
    const std::vector<uint8_t> code = assembleOrFail(classText);
    bytes.insert(bytes.end(), className.begin(), className.end());
    bytes.push_back(0);
    // After the class name and its NUL terminator comes the code size in four bytes, low byte
    // first: 300 bytes of code give 2C 01 00 00.
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(uint8_t(code.size() >> shift));
    bytes.insert(bytes.end(), code.begin(), code.end());
    return bytes;
}

void SpriteTitle::SetUp()
{
    installLumpKindHook(lumpKindHook);
    // As the engine's start does: pictures find the lump cache (which keeps the lumps handed to it)
    // and the display's format.
    setImageEngineServices(&getEngine()->lumpController, getDisplayPixelFormat);
    registerIdRange(1, 10000000, 19999999);
    registerIdRange(2, 20000000, 29999999);
    registerIdRange(3, 500000000, 999999999);
    resizeBitmapTable(128);
    resizeSpriteTable(128);
    device = &installDisplay<PGdiDisplay>();
    // ASSERT_TRUE returns from SetUp on failure, so the natives and the debugger after it are then
    // never set up.
    ASSERT_TRUE(device->open("sprites", PixelFormatRgb565, false, 0, 0, W, H, false));
    getEngine()->resizeVideo(W, H);
    registerTestNatives();
    registerSpriteNatives();
    registerBitmapNatives();
    debugger = &runner.world.attachDebugger();
}

void SpriteTitle::TearDown()
{
    callNative(30014, {});
    destroyAllBitmaps();
    // The recording debugger belongs to runner, which dies with the fixture, so the VM must stop
    // pointing at it.
    vmDebugger = nullptr;
}

void SpriteTitle::addAsset(uint32_t id, const std::vector<uint8_t>& bytes, uint32_t kind)
{
    ASSERT_TRUE(cacheLump(id, bytes, kind));
}

MethodOutcome SpriteTitle::run(const std::string& body, const std::vector<CVeskoValue>& supplied)
{
    return runner.run("", "INT32 INT32 INT32", body, supplied);
}

std::vector<CVeskoValue> SpriteTitle::call(int number, const std::vector<CVeskoValue>& args, size_t results)
{
    // Pushed first, the sentinel sits below the arguments, and asking for results + 1 values means
    // it must come back at the bottom. With two arguments and one result, three values go in and
    // the sentinel plus one result must come out.
    const CVeskoValue sentinel = intArg(0x5E471);
    std::vector<CVeskoValue> pushed { sentinel };
    pushed.insert(pushed.end(), args.begin(), args.end());
    std::vector<CVeskoValue> left = callFromTitle(runner, number, pushed, results + 1);
    if (left.empty() || !(left.front() == sentinel)) {
        ADD_FAILURE() << "native " << number << " did not leave exactly " << results << " values above the sentinel";
        return {};
    }
    left.erase(left.begin());
    return left;
}

int32_t SpriteTitle::callInt(int number, const std::vector<CVeskoValue>& args)
{
    const std::vector<CVeskoValue> left = call(number, args, 1);
    if (left.size() != 1 || left[0].type != VESKO_INT32) {
        ADD_FAILURE() << "native " << number << " left no INT32";
        return 0;
    }
    return int32_t(left[0].payload);
}

int32_t SpriteTitle::stillSprite(uint32_t asset)
{
    // Local 1 keeps the first native's result and is also passed to the record native, so
    // recordedValues gets it; 0 is returned when the outcome holds no values.
    MethodOutcome made = run("syscall 30001|pop_local 1|push_local 1|syscall 990001|push_local 1|push_int32 0|"
                             "push_int32 " + std::to_string(asset) + "|syscall 30003|pop_local 2|"
                             "push_local 1|push_float 0.0|syscall 30016");
    EXPECT_EQ(made.errors, std::vector<std::string> {}) << "asset " << asset;
    return made.values.empty() ? 0 : int32_t(made.values[0].payload);
}

void SpriteTitle::tick()
{
    updateSprites();
    getEngine()->renderLayers();
}

uint32_t SpriteTitle::screenPixel(int x, int y) const
{
    return uint32_t(device->window->dc->pixelAt(x, y)) & 0xFFFFFF;
}

std::string SpriteTitle::screenAgainst(const std::vector<PainterItem>& items) const
{
    // A black RGB565 surface of the screen's size is the base the items are painted on before the
    // comparison.
    SurfacePtr background(SDL_CreateRGBSurfaceWithFormat(0, W, H, 0, SDL_PIXELFORMAT_RGB565), SDL_FreeSurface);
    SDL_FillRect(background.get(), nullptr, 0);
    const SurfacePtr frame = paintFrame(background.get(), items);
    return compareWithScreen(frame.get(), [&](int x, int y) { return screenPixel(x, y); });
}
