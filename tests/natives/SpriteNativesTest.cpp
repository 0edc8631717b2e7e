// The Sprite natives run by the real VM from assembled titles on a headless display: the family's
// numbers, sprites created, placed, animated and destroyed with the presented frames checked
// against the painter's reference, frame callbacks of a CAN asset's embedded class in order,
// re-entrant destruction, hit tests against the drawn pixels, playback patterns frame by frame,
// palette changes as the screen shows them, and the failure reports with their neutral results.
#include "natives/SpriteNatives.h"
#include "support/SpriteTitle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "assets/Image.h"
#include "assets/Lump.h"
#include "assets/LumpKind.h"
#include "cangen/CanWriter.h"
#include "engine/HtmlPageWriter.h"
#include "engine/IdTables.h"
#include "engine/NativeArgs.h"
#include "foundation/IdRanges.h"
#include "foundation/Memory.h"
#include "host/ScreenSurface.h"
#include "host/Window.h"
#include "natives/EngineHooks.h"
#include "natives/tilemap/TileMap.h"
#include "render/GdiDisplay.h"
#include "render/Sprite.h"
#include "shell/Engine.h"
#include "support/ClassFiles.h"
#include "support/CommandOutput.h"
#include "support/EngineStubs.h"
#include "support/FileTestKit.h"
#include "support/MethodRunner.h"
#include "support/NativeCalls.h"
#include "support/PainterScene.h"
#include "support/PictureFiles.h"
#include "support/TestNatives.h"
#include "support/TileMapTitle.h"
#include "vm/ClassTable.h"
#include "vm/GarbageCollector.h"
#include "vm/SyscallTable.h"
#include "vm/VmInterface.h"
#include "vm/debug/VeskoDebugger.h"

namespace {

using Texts = std::vector<std::string>;

CVeskoValue integer(int32_t value)
{
    return { VESKO_INT32, uint32_t(value) };
}

using SpriteNatives = SpriteTitle;

TEST(SpriteNativeFamily, RegistersItsNinetyOneNumbersWithTheirNames)
{
    registerSpriteNatives();
    std::vector<int> expected;
    for (int n = 30001; n <= 30038; ++n)
        expected.push_back(n);
    for (int n = 30041; n <= 30093; ++n)
        expected.push_back(n);
    EXPECT_EQ(registeredNumbersOf(3), expected);
    const std::pair<int, const char*> names[] = { { 30001, "Sprite:create" }, { 30003, "Sprite:image" },
        { 30014, "Sprite:destroyAll" }, { 30028, "Sprite:animationBounds" }, { 30041, "Sprite:attach" },
        { 30048, "Sprite:frameRegPoint" }, { 30063, "Sprite:adjustPalette" }, { 30069, "Sprite:detectHit" },
        { 30076, "Sprite:resetRenderSate" }, { 30079, "Sprite:moveBy" }, { 30090, "Sprite:getTriggers" },
        { 30093, "Sprite:setLayerPalette" } };
    for (const auto& [number, name] : names)
        EXPECT_STREQ(nativeName(number), name) << number;
}

// A title creates two sprites, gives them CAN and placement, animates them through the engine's
// tick and destroys one: each presented frame equals the painter's reference.
TEST_F(SpriteNatives, TitleCreatesPlacesAnimatesAndDestroysSprites)
{
    std::mt19937 random(22);
    std::unique_ptr<SceneCan> walk = makeSceneCan(3, random);
    addAsset(501, walk->lump->bytes(), LUMP_CAN);
    MethodOutcome made = run("syscall 30001|pop_local 1|syscall 30001|pop_local 2|"
                             "push_local 1|syscall 990001|push_local 2|syscall 990001|"
                             "push_local 1|push_int32 0|push_int32 501|syscall 30003|syscall 990001|"
                             "push_local 2|push_int32 0|push_int32 501|syscall 30003|syscall 990001|"
                             "push_local 1|push_float 10.0|push_float 12.0|syscall 30002|"
                             "push_local 2|push_float 50.0|push_float 30.0|syscall 30002|"
                             "push_local 2|push_int32 5|syscall 30005|"
                             "push_local 2|push_float 2.0|syscall 30016|"
                             "push_local 1|push_float 0.25|push_float 0.25|syscall 30079|"
                             "push_local 1|syscall 30010|syscall 990001");
    ASSERT_EQ(made.errors, Texts {});
    ASSERT_EQ(made.values.size(), 5u);
    const int32_t a = int32_t(made.values[0].payload), b = int32_t(made.values[1].payload);
    EXPECT_NE(a, b);
    EXPECT_EQ(made.values[2], integer(0)); // no embedded class
    EXPECT_EQ(made.values[4].type, uint32_t(VESKO_FLOAT));
    EXPECT_EQ(floatOfPayload(made.values[4].payload), 10.25f);

    // Frame n of a CAN sprite at (x, y) shows cel frames[n-1] at (x + place.x, y + place.y).
    auto item = [&](int shownFrame, int x, int y) {
        const SceneCan::Placement& place = walk->frames[size_t(shownFrame - 1)];
        PainterItem i;
        i.picture = walk->cels[size_t(place.cel)].get();
        i.x = x + place.x;
        i.y = y + place.y;
        return i;
    };
    // a plays a frame a tick, b (rate 2) every second tick; b lies above a. Before its first step
    // b shows frame 1, the frame a new image starts on.
    const int aFrames[] = { 1, 2, 3, 3 }, bFrames[] = { 1, 1, 1, 2 };
    for (int t = 0; t < 4; ++t) {
        tick();
        EXPECT_EQ(screenAgainst({ item(aFrames[t], 10, 12), item(bFrames[t], 50, 30) }), "") << "tick " << t + 1;
    }
    MethodOutcome gone = run("push_int32 " + std::to_string(b) + "|syscall 30004|push_int32 " + std::to_string(b)
        + "|syscall 30007|syscall 990001");
    EXPECT_EQ(gone.values, std::vector<CVeskoValue> { integer(1) }); // hidden: no such sprite
    EXPECT_EQ(debugger->warnings.back(),
        "Sprite:hidden attempted to use sprite id " + std::to_string(b) + ", which doesn't appear to be loaded\n");
    tick();
    EXPECT_EQ(screenAgainst({ item(3, 10, 12) }), "");
    EXPECT_EQ(getEngine()->spriteList.count(), 1u);
}

// A sprite shows each image whole where it stands, and a smaller image after a larger one leaves
// nothing of the larger behind, whether the title places the sprite before its first image or
// after it, and whether the images are bitmaps (Sprite:attachImage) or assets (Sprite:image):
// after every step the presented frame equals the painter's reference. Frames that redraw only
// what changed show what a sprite misses or leaves behind. A frame that repaints the whole screen
// (after the window was reactivated, or a title's first) also redraws the sprites that did not
// change, each within its bounds: the first image shown in such a frame shows whether they hold
// it, and the next frames whether what it drew is cleared when it moves or changes.
TEST_F(SpriteNatives, ImagesShowWholeWhereTheSpriteStandsWhicheverComesFirst)
{
    std::mt19937 random(50);
    const std::unique_ptr<ScenePicture> large = makeScenePicture(40, 30, false, true, random);
    const std::unique_ptr<ScenePicture> small = makeScenePicture(14, 10, false, true, random);
    addAsset(601, imageFileBytes(*large->image), LUMP_IMAGE);
    addAsset(602, imageFileBytes(*small->image), LUMP_IMAGE);
    struct Case {
        const char* what;
        bool placedFirst;
        bool bitmaps;
        bool wholeScreenFirst; // the first image's frame repaints the whole screen
    };
    const Case cases[] = {
        { "Sprite:at, then Sprite:attachImage", true, true, false },
        { "Sprite:attachImage, then Sprite:at", false, true, false },
        { "Sprite:at, then Sprite:image", true, false, false },
        { "Sprite:image, then Sprite:at", false, false, false },
        { "Sprite:at, then Sprite:attachImage, first image in a whole repaint", true, true, true },
        { "Sprite:attachImage, then Sprite:at, first image in a whole repaint", false, true, true },
        { "Sprite:at, then Sprite:image, first image in a whole repaint", true, false, true },
        { "Sprite:image, then Sprite:at, first image in a whole repaint", false, false, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        getEngine()->activate(true); // whatever an earlier case left goes
        tick();
        MethodOutcome made = run("syscall 30001|syscall 990001");
        ASSERT_EQ(made.values.size(), 1u);
        const std::string id = std::to_string(made.values[0].payload);
        // A bitmap of the asset is attached and let go by the title (the sprite keeps it); an asset
        // shown with Sprite:image is stopped with Sprite:rate 0, as a title shows a still picture,
        // so that no playback marks the sprite.
        auto show = [&](int asset) {
            const std::string a = std::to_string(asset);
            return c.bitmaps ? "push_int32 " + a + "|push_int32 0|push_int32 0|syscall 100002|pop_local 1|push_int32 "
                    + id + "|push_local 1|syscall 30018|push_local 1|syscall 100031"
                             : "push_int32 " + id + "|push_int32 0|push_int32 " + a + "|syscall 30003|pop_local 1|"
                    + "push_int32 " + id + "|push_float 0.0|syscall 30016";
        };
        const std::string place = "push_int32 " + id + "|push_float 30.0|push_float 20.0|syscall 30002";
        auto at = [](const ScenePicture& picture, int x, int y) {
            PainterItem item;
            item.picture = picture.surface.get();
            item.x = x;
            item.y = y;
            return item;
        };
        struct Step {
            std::string script;
            std::vector<PainterItem> shown;
            bool firstImage = false;
        };
        const std::vector<Step> steps = c.placedFirst
            ? std::vector<Step> { { place, {} }, { show(601), { at(*large, 30, 20) }, true },
                  { show(602), { at(*small, 30, 20) } } }
            : std::vector<Step> { { show(601), { at(*large, 0, 0) }, true }, { place, { at(*large, 30, 20) } },
                  { show(602), { at(*small, 30, 20) } } };
        for (size_t n = 0; n < steps.size(); ++n) {
            ASSERT_EQ(run(steps[n].script).errors, Texts {}) << "step " << n + 1;
            if (c.wholeScreenFirst && steps[n].firstImage)
                getEngine()->activate(true);
            tick();
            EXPECT_EQ(screenAgainst(steps[n].shown), "") << "after step " << n + 1;
        }
        ASSERT_EQ(run("push_int32 " + id + "|syscall 30004").errors, Texts {});
        tick();
        EXPECT_EQ(screenAgainst({}), "") << "destroyed";
        EXPECT_EQ(debugger->warnings, Texts {});
    }
}

// A native that changes where a sprite draws (its registration point, its clip, a reset of its
// flips) shows the change whole at the next frame and clears what the sprite drew before: after
// every step the presented frame equals the painter's reference. Left for a later redraw, the
// change showed only where something else was redrawn, cut to the sprite's old rectangle, and
// what it had drawn outside the new one stayed.
TEST_F(SpriteNatives, ChangesOfWhereASpriteDrawsShowWholeAtTheNextFrame)
{
    std::mt19937 random(51);
    const std::unique_ptr<ScenePicture> picture = makeScenePicture(20, 14, false, true, random);
    addAsset(701, imageFileBytes(*picture->image), LUMP_IMAGE);
    auto at = [&](int x, int y) {
        PainterItem item;
        item.picture = picture->surface.get();
        item.x = x;
        item.y = y;
        return item;
    };
    PainterItem clipped = at(30, 20);
    clipped.clip = SDL_Rect { 34, 22, 10, 8 };
    PainterItem flipped = at(30, 20);
    flipped.flipX = true;
    struct Step {
        std::string script; // "ID" stands for the sprite's id
        PainterItem shown;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        { "Sprite:setRegPoint", { { "push_int32 ID|push_int32 6|push_int32 4|syscall 30091", at(24, 16) } } },
        { "Sprite:setClipRect, then Sprite:clearClipRect",
            { { "push_int32 ID|push_int32 34|push_int32 22|push_int32 44|push_int32 30|syscall 30055", clipped },
                { "push_int32 ID|syscall 30056", at(30, 20) } } },
        { "Sprite:flipX, then Sprite:resetRenderSate",
            { { "push_int32 ID|push_int32 1|syscall 30057", flipped }, { "push_int32 ID|syscall 30076", at(30, 20) } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        getEngine()->activate(true); // whatever an earlier case left goes
        tick();
        MethodOutcome made = run("syscall 30001|pop_local 1|push_int32 701|push_int32 0|push_int32 0|syscall 100002|"
                                 "pop_local 2|push_local 1|push_local 2|syscall 30018|push_local 2|syscall 100031|"
                                 "push_local 1|push_float 30.0|push_float 20.0|syscall 30002|push_local 1|syscall 990001");
        ASSERT_EQ(made.errors, Texts {});
        ASSERT_EQ(made.values.size(), 1u);
        const std::string id = std::to_string(made.values[0].payload);
        tick();
        ASSERT_EQ(screenAgainst({ at(30, 20) }), "") << "placed";
        for (size_t n = 0; n < c.steps.size(); ++n) {
            std::string script = c.steps[n].script;
            script.replace(script.find("ID"), 2, id);
            ASSERT_EQ(run(script).errors, Texts {}) << "step " << n + 1;
            tick();
            EXPECT_EQ(screenAgainst({ c.steps[n].shown }), "") << "after step " << n + 1;
        }
        ASSERT_EQ(run("push_int32 " + id + "|syscall 30004").errors, Texts {});
        EXPECT_EQ(debugger->warnings, Texts {});
    }
}

// The embedded class's object gets init(O)V with the owner argument, then one callback per frame
// shown, named after the animation and the frame just displayed; a rate of 2 calls back every
// second tick; the class is loaded once per lump however often the image is chosen.
TEST_F(SpriteNatives, FrameCallbacksArriveInOrderFromTheEmbeddedClass)
{
    const std::string classText = ".class Walker\n"
                                  ".method init(O)V\n.locals OBJECT\n.args 1\n  push_int32 100\n  syscall 990001\n  end\n"
                                  ".method frame1_1()V\n  push_int32 11\n  syscall 990001\n  end\n"
                                  ".method frame1_2()V\n  push_int32 12\n  syscall 990001\n  end\n"
                                  ".method frame1_3()V\n  push_int32 13\n  syscall 990001\n  end\n";
    addAsset(601, canWithClass(solidCan(3, 8, 8), "Walker", classText), LUMP_CAN);
    addAsset(602, cangen::writeCan(solidCan(2, 8, 8)), LUMP_CAN);
    MethodOutcome made = run("syscall 30001|pop_local 1|push_local 1|syscall 990001|"
                             "push_local 1|push_int32 0|push_int32 601|syscall 30003|syscall 990001");
    ASSERT_EQ(made.errors, Texts {});
    ASSERT_EQ(made.values.size(), 3u);
    const int32_t id = int32_t(made.values[0].payload);
    EXPECT_EQ(made.values[1], integer(100)); // init ran at once
    EXPECT_NE(made.values[2].payload, 0u);
    EXPECT_EQ(findSprite(uint32_t(id))->scriptObject, int32_t(made.values[2].payload));

    recordedValues.clear();
    for (int t = 0; t < 5; ++t)
        tick();
    EXPECT_EQ(recordedInts(), (std::vector<int32_t> { 11, 12, 13 })); // one pass, then stopped

    const int classesBefore = int(vmClassTable.size());
    run("push_int32 " + std::to_string(id) + "|push_int32 0|push_int32 602|syscall 30003|syscall 990001|"
        "push_int32 " + std::to_string(id) + "|push_int32 0|push_int32 601|syscall 30003|syscall 990001|"
        "push_int32 " + std::to_string(id) + "|push_float 2.0|syscall 30016");
    EXPECT_EQ(int(vmClassTable.size()), classesBefore + 1); // only the run's own class
    recordedValues.clear();
    for (int t = 0; t < 6; ++t)
        tick();
    EXPECT_EQ(recordedInts(), (std::vector<int32_t> { 11, 12, 13 })); // ticks 2, 4, 6
}

// A CAN asset's class name may be 259 bytes long: its class gives the sprite an owner object; with
// 260 bytes the asset carries no class and Sprite:image gives 0.
TEST_F(SpriteNatives, AnEmbeddedClassNameHoldsAtMost259Bytes)
{
    for (const size_t length : { size_t(259), size_t(260) }) {
        SCOPED_TRACE(length);
        const std::string name = "W" + std::string(length - 1, 'x');
        const std::string classText = ".class " + name + "\n.method init(O)V\n.locals OBJECT\n.args 1\n  end\n";
        const uint32_t asset = uint32_t(1700 + length);
        addAsset(asset, canWithClass(solidCan(1, 4, 4), name, classText), LUMP_CAN);
        MethodOutcome made = run("syscall 30001|pop_local 1|push_local 1|push_int32 0|push_int32 "
            + std::to_string(asset) + "|syscall 30003|syscall 990001");
        ASSERT_EQ(made.errors, Texts {});
        ASSERT_EQ(made.values.size(), 1u);
        EXPECT_EQ(made.values[0].payload != 0, length == 259);
    }
}

// An owner's destructor that moves and destroys its own sprite, a frame callback that destroys
// its sprite and creates another, and 10,000 image changes between two CAN assets with classes.
TEST_F(SpriteNatives, ScriptCodeInsideTheNativesMayDestroyTheirSprite)
{
    const std::string selfDestroying = ".class Doomed\n"
                                       ".method init(O)V\n.locals OBJECT\n.args 1\n  end\n"
                                       ".method _delete_()V\n  syscall 990004\n  push_float 3.0\n  push_float 4.0\n"
                                       "  syscall 30002\n  syscall 990004\n  syscall 30004\n  end\n";
    addAsset(701, canWithClass(solidCan(2, 8, 8), "Doomed", selfDestroying), LUMP_CAN);
    const std::string replacing = ".class Replacer\n"
                                  ".method init(O)V\n.locals OBJECT\n.args 1\n  end\n"
                                  ".method frame1_1()V\n  syscall 30001\n  syscall 990001\n  syscall 990004\n"
                                  "  syscall 30004\n  end\n";
    addAsset(702, canWithClass(solidCan(2, 8, 8), "Replacer", replacing), LUMP_CAN);
    addAsset(703, canWithClass(solidCan(2, 8, 8), "Other", ".class Other\n.method init(O)V\n.locals OBJECT\n.args 1\n  end\n"), LUMP_CAN);

    // Destroying the sprite runs the destructor, which calls Sprite natives on it and destroys it.
    MethodOutcome first = run("syscall 30001|pop_local 1|push_local 1|syscall 990001|"
                              "push_local 1|push_int32 0|push_int32 701|syscall 30003|pop_local 2");
    const int32_t doomed = int32_t(first.values.at(0).payload);
    MethodOutcome destroyed = run("push_int32 " + std::to_string(doomed) + "|syscall 30004",
        { integer(doomed), integer(doomed) });
    EXPECT_EQ(destroyed.errors, Texts {});
    EXPECT_EQ(findSprite(uint32_t(doomed)), nullptr);

    // A frame callback destroys its sprite and creates another.
    MethodOutcome second = run("syscall 30001|pop_local 1|push_local 1|syscall 990001|"
                               "push_local 1|push_int32 0|push_int32 702|syscall 30003|pop_local 2");
    const int32_t replaced = int32_t(second.values.at(0).payload);
    valuesToSupply = { integer(replaced) };
    recordedValues.clear();
    tick();
    EXPECT_EQ(findSprite(uint32_t(replaced)), nullptr);
    ASSERT_EQ(recordedValues.size(), 1u);
    EXPECT_NE(findSprite(recordedValues[0].payload), nullptr);

    // Alternating images with classes: the class table does not grow.
    MethodOutcome third = run("syscall 30001|pop_local 1|push_local 1|syscall 990001|"
                              "push_local 1|push_int32 0|push_int32 701|syscall 30003|pop_local 2|"
                              "push_local 1|push_int32 0|push_int32 703|syscall 30003|pop_local 2");
    const int32_t flipping = int32_t(third.values.at(0).payload);
    const size_t classes = vmClassTable.size();
    MethodOutcome many = run("push_int32 5000|pop_local 3|again:|"
                             "push_int32 " + std::to_string(flipping) + "|push_int32 0|push_int32 702|syscall 30003|pop_local 2|"
                             "push_int32 " + std::to_string(flipping) + "|push_int32 0|push_int32 703|syscall 30003|pop_local 2|"
                             "push_local 3|push_int8 1|sub_int|dup|pop_local 3|if_eq again");
    EXPECT_EQ(many.errors, Texts {});
    EXPECT_EQ(vmClassTable.size(), classes + 1); // the loop's own class
    EXPECT_NE(findSprite(uint32_t(flipping)), nullptr);
}

// For a frame that fills its rectangle, drawn alone, detectHit answers 1 exactly on the drawn
// rectangle grown by one pixel right and down (both edges count), plain and mirrored each way: a
// CAN's frame turns about its registration point, a picture is mirrored within its own rectangle
// (a flipped picture was hit on its rectangle mirrored about the registration point, beside it).
TEST_F(SpriteNatives, DetectHitCoversTheDrawnFrameWithInclusiveEdges)
{
    cangen::CanFileSpec spec = solidCan(1, 12, 7);
    spec.animations[0].originX = 0;
    addAsset(801, cangen::writeCan(spec), LUMP_CAN);
    spec.animations[0].originX = 5;
    spec.animations[0].originY = 2;
    addAsset(802, cangen::writeCan(spec), LUMP_CAN);
    std::mt19937 random(803);
    addAsset(803, imageFileBytes(*makeScenePicture(12, 7, false, false, random)->image), LUMP_IMAGE);
    struct Case {
        const char* what;
        uint32_t asset;
        int32_t regX, regY; // set by Sprite:setRegPoint when not 0
    };
    const Case cases[] = {
        { "CAN", 801, 0, 0 },
        { "CAN with its registration point at (5, 2)", 802, 0, 0 },
        { "picture", 803, 0, 0 },
        { "picture with a registration point set", 803, 4, 3 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t id = stillSprite(c.asset);
        call(30002, { intArg(id), floatArg(40.0f), floatArg(20.0f) });
        if (c.regX != 0 || c.regY != 0)
            call(30091, { intArg(id), intArg(c.regX), intArg(c.regY) });
        for (const int native : { 30057, 30058, 30059 })
            for (int flip = 0; flip < 2; ++flip) {
                call(30059, { intArg(id), intArg(0) });
                call(native, { intArg(id), intArg(flip) });
                tick();
                RECT drawn { W, H, 0, 0 };
                for (int y = 0; y < H; ++y)
                    for (int x = 0; x < W; ++x)
                        if (screenPixel(x, y) != 0) {
                            drawn.left = std::min(drawn.left, x);
                            drawn.top = std::min(drawn.top, y);
                            drawn.right = std::max(drawn.right, x + 1);
                            drawn.bottom = std::max(drawn.bottom, y + 1);
                        }
                ASSERT_EQ(drawn.right - drawn.left, 12) << native << " " << flip;
                ASSERT_EQ(drawn.bottom - drawn.top, 7) << native << " " << flip;
                EXPECT_EQ(callInt(30069, { intArg(id), intArg(drawn.left), intArg(drawn.top), intArg(0) }), 1);
                for (int y = 0; y < H; ++y)
                    for (int x = 0; x < W; ++x) {
                        const int32_t hit = callForInt(30069, { intArg(id), intArg(x), intArg(y), intArg(0) });
                        const bool inside
                            = drawn.left <= x && x <= drawn.right && drawn.top <= y && y <= drawn.bottom;
                        ASSERT_EQ(hit, inside ? 1 : 0) << "(" << x << ", " << y << ") " << native << " " << flip;
                    }
            }
        call(30004, { intArg(id) });
    }
}

// A sprite hanging on a parent stands where the parent's link point puts it, a whole number, and
// Sprite:xpos and Sprite:ypos read that place, not the position last set; Sprite:at and
// Sprite:moveBy leave it there, but a place within half a pixel of it is kept as given.
TEST_F(SpriteNatives, AHangingSpriteReadsThePlaceItsLinkGivesIt)
{
    addAsset(1501, cangen::writeCan(solidCan(1, 8, 8)), LUMP_CAN);
    const uint32_t holder = uint32_t(runner.world.load(".class Holder\n", "Holder"));
    const int32_t parent = stillSprite(1501), child = stillSprite(1501);
    call(30002, { intArg(child), floatArg(60.25f), floatArg(50.75f) });
    call(30002, { intArg(parent), floatArg(10.3f), floatArg(20.7f) });
    call(30041, { intArg(parent), intArg(7), intArg(child), intArg(7), objectArg(vmNewObject(holder, nullptr)) });
    auto place = [&] { return std::vector { call(30010, { intArg(child) }, 1), call(30011, { intArg(child) }, 1) }; };
    using Place = std::vector<std::vector<CVeskoValue>>;
    auto at = [](float x, float y) { return Place { { floatArg(x) }, { floatArg(y) } }; };
    // The link 7 lies at (8, 0) of both: the child's (8, 0) on the parent's, at (10 + 8, 21).
    EXPECT_EQ(place(), at(10.0f, 21.0f));
    call(30002, { intArg(child), floatArg(50.0f), floatArg(50.0f) });
    EXPECT_EQ(place(), at(10.0f, 21.0f));
    call(30079, { intArg(child), floatArg(5.0f), floatArg(-5.0f) });
    EXPECT_EQ(place(), at(10.0f, 21.0f));
    call(30079, { intArg(parent), floatArg(0.5f), floatArg(0.5f) });
    EXPECT_EQ(place(), at(11.0f, 21.0f));
    call(30002, { intArg(child), floatArg(11.25f), floatArg(20.75f) });
    EXPECT_EQ(place(), at(11.25f, 20.75f));
    call(30043, { intArg(child) });
    call(30079, { intArg(child), floatArg(0.5f), floatArg(0.0f) });
    EXPECT_EQ(place(), at(11.75f, 20.75f));
    EXPECT_EQ(runner.world.errors(), Texts {});
}

// Sprite:getImage of a sprite showing an IMAGE or a JPG asset gives the id of the engine's own
// picture of it, which names no bitmap: Bitmap:getXSize and Bitmap:getPixel report it as a script
// error; of a bitmap shown by Sprite:attachImage it gives the bitmap's id, which they read.
TEST_F(SpriteNatives, GetImageOfAnAssetNamesNoBitmap)
{
    ASSERT_FALSE(commandOutput("command -v cjpeg").empty()) << "cjpeg is not installed";
    std::mt19937 random(1601);
    const std::unique_ptr<ScenePicture> picture = makeScenePicture(7, 5, false, false, random);
    addAsset(1601, imageFileBytes(*picture->image), LUMP_IMAGE);
    const std::string folder = makeTestFolder();
    RgbPicture rgb { 6, 4, std::vector<uint8_t>(6 * 4 * 3, 200) };
    writePpm(folder + "/p.ppm", rgb);
    ASSERT_EQ(commandOutput("cjpeg '" + folder + "/p.ppm' > '" + folder + "/p.jpg'"), "");
    const std::string jpeg = readHostFile(folder + "/p.jpg");
    addAsset(1602, std::vector<uint8_t>(jpeg.begin(), jpeg.end()), LUMP_JPG);
    for (const uint32_t asset : { 1601u, 1602u }) {
        SCOPED_TRACE(asset);
        const int32_t id = stillSprite(asset);
        const int32_t image = callInt(30023, { intArg(id) });
        EXPECT_GE(image, 10000000);
        EXPECT_LE(image, 19999999);
        // The JPG is decoded into a lump made at run time.
        const int32_t lump = callInt(30020, { intArg(id) });
        EXPECT_TRUE(asset == 1601u ? lump == 1601 : lump >= 500000000) << lump;
        runner.world.clearReports();
        EXPECT_EQ(callNative(100025, { intArg(image) }), std::vector<CVeskoValue> { intArg(0) });
        EXPECT_EQ(callNative(100024, { intArg(image), intArg(0), intArg(0) }), std::vector<CVeskoValue> { intArg(0) });
        EXPECT_EQ(runner.world.errors(),
            (Texts { "Bitmap:getXsize attempted to access image id " + std::to_string(image) + " that doesn't exist\n",
                "Bitmap:getPixel attempted to access image id " + std::to_string(image) + " that doesn't exist\n" }));
    }
    MethodOutcome attached = run("push_int32 1601|push_int32 0|push_int32 0|syscall 100002|pop_local 1|"
                                 "syscall 30001|pop_local 2|push_local 2|push_local 1|syscall 30018|"
                                 "push_local 1|syscall 990001|push_local 2|syscall 30023|syscall 990001|"
                                 "push_local 2|syscall 30023|syscall 100025|syscall 990001");
    EXPECT_EQ(attached.errors, Texts {});
    ASSERT_EQ(attached.values.size(), 3u);
    EXPECT_EQ(attached.values[1], attached.values[0]);
    EXPECT_EQ(attached.values[2], integer(7));
}

// Sprite:attachImage of the bitmap the sprite already shows starts it afresh, as another bitmap
// would: its flips are undone, its children detached and its playback stopped.
TEST_F(SpriteNatives, AttachingTheBitmapShownAgainStartsAfresh)
{
    const uint32_t holder = uint32_t(runner.world.load(".class Holder\n", "Holder"));
    MethodOutcome made = run("push_int32 4|push_int32 3|push_int32 16|syscall 100001|pop_local 1|"
                             "syscall 30001|pop_local 2|push_local 2|push_local 1|syscall 30018|"
                             "push_local 2|syscall 990001|push_local 1|syscall 990001");
    ASSERT_EQ(made.errors, Texts {});
    const int32_t id = int32_t(made.values.at(0).payload), bitmap = int32_t(made.values.at(1).payload);
    const int32_t child = callInt(30001, {});
    call(30018, { intArg(child), intArg(bitmap) });
    call(30041, { intArg(id), intArg(1), intArg(child), intArg(1), objectArg(vmNewObject(holder, nullptr)) });
    call(30057, { intArg(id), intArg(1) });
    call(30016, { intArg(id), floatArg(1.0f) });
    ASSERT_EQ(callInt(30081, { intArg(id) }), 1);
    ASSERT_EQ(callInt(30054, { intArg(child) }), 1);
    call(30018, { intArg(id), intArg(bitmap) });
    EXPECT_EQ(callInt(30081, { intArg(id) }), 0);
    EXPECT_EQ(callInt(30054, { intArg(child) }), 0);
    EXPECT_EQ(call(30022, { intArg(id) }, 1), std::vector { floatArg(0.0f) });
    EXPECT_EQ(callInt(30032, { intArg(id) }), 0);
    EXPECT_EQ(runner.world.errors(), Texts {});
}

// Sprite:image reports an asset that is missing, of another kind, or that does not open, and
// leaves the sprite showing what it showed; the asset already shown changes nothing.
TEST_F(SpriteNatives, ImagesThatCannotBeShownAreReportedAndChangeNothing)
{
    addAsset(1801, cangen::writeCan(solidCan(2, 4, 4)), LUMP_CAN);
    addAsset(1802, { 1, 2, 3, 4 }, LUMP_DATA);
    addAsset(1803, { 'N', 'A', 'C', 'A', 0, 0 }, LUMP_CAN);
    addAsset(1804, { 'G', 'A', 'M', 'I', 1 }, LUMP_IMAGE);
    addAsset(1805, { 0xFF, 0xD8, 0xFF, 0x00, 'b', 'a', 'd' }, LUMP_JPG);
    const int32_t id = stillSprite(1801);
    call(30015, { intArg(id), intArg(2) });
    const std::string sid = std::to_string(id);
    const std::pair<int32_t, std::string> cases[] = {
        { 1801, "" },
        { 1899, "Sprite:image attempted to load sprite image id 1899 that doesn't exist\n" },
        { 1802,
            "Sprite:image attempted to atach an image id 1802 of invalid type (CAN and IMAGE are only currently valid "
            "types)\n" },
        { 1803, "Sprite:image was unable to open CAN source 1803\n" },
        { 1804, "Sprite:image was unable to open IMAGE source 1804\n" },
        { 1805, "Sprite:image was unable to open JPEG source 1805\n" },
    };
    for (const auto& [asset, report] : cases) {
        SCOPED_TRACE(asset);
        runner.world.clearReports();
        MethodOutcome shown = run("push_int32 12345|push_int32 " + sid + "|push_int32 0|push_int32 "
            + std::to_string(asset) + "|syscall 30003|syscall 990001|syscall 990001");
        EXPECT_EQ(shown.values, (std::vector<CVeskoValue> { integer(0), integer(12345) }));
        EXPECT_EQ(shown.errors, report.empty() ? Texts {} : Texts { report });
        EXPECT_EQ(callInt(30020, { intArg(id) }), 1801);
        EXPECT_EQ(callInt(30021, { intArg(id) }), 2) << "the frame shown stays";
    }
}

// The owner object of a CAN asset's class through what its script code does: a class without
// init(O)V still gives one; a class whose code does not load gives none (the loader reports it);
// a class whose static initialiser or whose init(O)V destroys every sprite leaves no sprite behind
// to set up; a class after another gives a new owner and lets the old one go; an owner the title
// deleted itself is not deleted again when the sprite goes.
TEST_F(SpriteNatives, OwnerObjectsSurviveWhatTheirScriptCodeDoes)
{
    addAsset(1811, canWithClass(solidCan(1, 4, 4), "NoInit", ".class NoInit\n"), LUMP_CAN);
    cangen::CanFileSpec damaged = solidCan(1, 4, 4);
    damaged.version = 6;
    damaged.classCodeOffset = uint32_t(cangen::writeCan(damaged).size());
    std::vector<uint8_t> bytes = cangen::writeCan(damaged);
    for (const uint8_t b : { uint8_t('B'), uint8_t(0), uint8_t(4), uint8_t(0), uint8_t(0), uint8_t(0), uint8_t(1),
             uint8_t(2), uint8_t(3), uint8_t(4) })
        bytes.push_back(b);
    addAsset(1812, bytes, LUMP_CAN);
    addAsset(1813,
        canWithClass(solidCan(1, 4, 4), "Wiper",
            ".class Wiper\n.method _static_()V script static\n  syscall 30014\n  end\n"
            ".method init(O)V\n.locals OBJECT\n.args 1\n  end\n"),
        LUMP_CAN);
    addAsset(1814,
        canWithClass(solidCan(1, 4, 4), "Sweeper",
            ".class Sweeper\n.method init(O)V\n.locals OBJECT\n.args 1\n  syscall 30014\n  end\n"),
        LUMP_CAN);
    addAsset(1815, canWithClass(solidCan(1, 4, 4), "Plain", ".class Plain\n.method init(O)V\n.locals OBJECT\n.args 1\n  end\n"),
        LUMP_CAN);

    const int32_t noInit = callInt(30001, {});
    const int32_t owner = callInt(30003, { intArg(noInit), objectArg(0), intArg(1811) });
    EXPECT_NE(owner, 0);
    EXPECT_EQ(findSprite(uint32_t(noInit))->scriptObject, owner);
    EXPECT_EQ(runner.world.errors(), Texts {});

    const int32_t broken = callInt(30001, {});
    MethodOutcome unloaded
        = run("push_int32 " + std::to_string(broken) + "|push_int32 0|push_int32 1812|syscall 30003|syscall 990001");
    EXPECT_EQ(unloaded.values, std::vector<CVeskoValue> { integer(0) });
    ASSERT_FALSE(unloaded.errors.empty());
    EXPECT_EQ(unloaded.errors.front(), "1Bad file format in (memory)") << "the class loader's report";
    EXPECT_EQ(callInt(30020, { intArg(broken) }), 1812);

    for (const uint32_t asset : { 1813u, 1814u }) {
        SCOPED_TRACE(asset);
        runner.world.clearReports();
        const int32_t doomed = callInt(30001, {});
        const int32_t result = callInt(30003, { intArg(doomed), objectArg(0), intArg(int32_t(asset)) });
        EXPECT_EQ(findSprite(uint32_t(doomed)), nullptr);
        EXPECT_EQ(result != 0, asset == 1814) << "made before init(O)V ran";
        EXPECT_EQ(runner.world.errors(), Texts {});
    }

    const int32_t twice = callInt(30001, {});
    const int32_t first = callInt(30003, { intArg(twice), objectArg(0), intArg(1811) });
    const int32_t second = callInt(30003, { intArg(twice), objectArg(0), intArg(1815) });
    EXPECT_NE(second, 0);
    EXPECT_NE(second, first);
    vmCollectGarbage();
    EXPECT_FALSE(vmIsObject(uint32_t(first))) << "the first owner let go";
    EXPECT_TRUE(vmIsObject(uint32_t(second)));

    // Owners the title deleted itself: the next class's image and the sprite's end leave them be.
    const int32_t third = callInt(30003, { intArg(twice), objectArg(0), intArg(1811) });
    EXPECT_EQ(run("syscall 990004|delete", { objectArg(uint32_t(third)) }).errors, Texts {});
    const int32_t fourth = callInt(30003, { intArg(twice), objectArg(0), intArg(1815) });
    EXPECT_TRUE(vmIsObject(uint32_t(fourth)));
    MethodOutcome deleted
        = run("syscall 990004|delete|push_int32 " + std::to_string(twice) + "|syscall 30004", { objectArg(uint32_t(fourth)) });
    EXPECT_EQ(deleted.errors, Texts {});
    EXPECT_EQ(findSprite(uint32_t(twice)), nullptr);
}

// Sprite:attachImage warns for a compressed bitmap and changes nothing; when the owner object's
// destructor, which it runs first, destroys the bitmap, nothing is attached.
TEST_F(SpriteNatives, AttachImageRefusesWhatItCannotShow)
{
    std::mt19937 random(1821);
    const std::unique_ptr<ScenePicture> picture = makeScenePicture(5, 4, false, false, random);
    std::vector<uint8_t> packed = imageFileBytes(*picture->image);
    const std::vector<uint8_t> plain = packed;
    for (size_t at = 0; at + 4 <= packed.size(); ++at)
        if (std::memcmp(&packed[at], "ENON", 4) == 0) {
            std::memcpy(&packed[at], "RRLE", 4);
            break;
        }
    ASSERT_NE(packed, plain);
    addAsset(1821, packed, LUMP_IMAGE);
    addAsset(1822,
        canWithClass(solidCan(1, 4, 4), "Clearer",
            ".class Clearer\n.method init(O)V\n.locals OBJECT\n.args 1\n  end\n"
            ".method _delete_()V\n  syscall 990004\n  syscall 100031\n  end\n"),
        LUMP_CAN);
    addAsset(1823, cangen::writeCan(solidCan(1, 4, 4)), LUMP_CAN);
    const int32_t id = stillSprite(1823);
    MethodOutcome made = run("push_int32 1821|push_int32 0|push_int32 0|syscall 100002|syscall 990001");
    const int32_t compressed = int32_t(made.values.at(0).payload);
    debugger->warnings.clear();
    call(30018, { intArg(id), intArg(compressed) });
    EXPECT_EQ(debugger->warnings, Texts { "Sprite::attachImage - can't attach a compressed bitmap to a sprite\n" });
    EXPECT_EQ(callInt(30020, { intArg(id) }), 1823);

    const int32_t bitmap = int32_t(run("push_int32 6|push_int32 5|push_int32 16|syscall 100001|syscall 990001")
                                       .values.at(0)
                                       .payload);
    callInt(30003, { intArg(id), objectArg(0), intArg(1822) });
    EXPECT_EQ(run("push_int32 " + std::to_string(id) + "|push_int32 " + std::to_string(bitmap) + "|syscall 30018",
                  { integer(bitmap) })
                  .errors,
        Texts {});
    EXPECT_EQ(callInt(30020, { intArg(id) }), 1822) << "the bitmap went before it was attached";
    EXPECT_EQ(runner.world.errors(), Texts {});
}

// Owner destructors that destroy sprites or hang their own sprite on another while the natives
// that delete them run: Sprite:attachImage attaches nothing to a sprite its owner destroyed,
// Sprite:destroy reports a sprite its owner hung on a parent, and Sprite:destroyAll goes on past
// sprites that destructors destroyed, its own or others.
TEST_F(SpriteNatives, OwnerDestructorsThatDestroyOrHangSprites)
{
    const std::string init = ".method init(O)V\n.locals OBJECT\n.args 1\n  end\n";
    // Destroys the sprite it is given.
    addAsset(1851, canWithClass(solidCan(1, 4, 4), "Killer",
        ".class Killer\n" + init + ".method _delete_()V\n  syscall 990004\n  syscall 30004\n  end\n"), LUMP_CAN);
    // Hangs its sprite on a parent: parent, link, child, link and object supplied.
    addAsset(1852, canWithClass(solidCan(1, 4, 4), "Hanger",
        ".class Hanger\n" + init + ".method _delete_()V\n  syscall 990004\n  push_int32 7\n  syscall 990004\n"
        "  push_int32 7\n  syscall 990004\n  syscall 30041\n  end\n"), LUMP_CAN);
    addAsset(1853, cangen::writeCan(solidCan(1, 4, 4)), LUMP_CAN);
    const uint32_t holder = uint32_t(runner.world.load(".class Holder\n", "Holder"));

    const int32_t attaching = callInt(30001, {});
    callInt(30003, { intArg(attaching), objectArg(0), intArg(1851) });
    const int32_t bitmap = int32_t(run("push_int32 6|push_int32 5|push_int32 16|syscall 100001|syscall 990001")
                                       .values.at(0)
                                       .payload);
    EXPECT_EQ(run("push_int32 " + std::to_string(attaching) + "|push_int32 " + std::to_string(bitmap)
                      + "|syscall 30018",
                  { integer(attaching) })
                  .errors,
        Texts {});
    EXPECT_EQ(findSprite(uint32_t(attaching)), nullptr);

    const int32_t parent = stillSprite(1853), hanging = callInt(30001, {});
    callInt(30003, { intArg(hanging), objectArg(0), intArg(1852) });
    MethodOutcome hung = run("push_int32 " + std::to_string(hanging) + "|syscall 30004",
        { integer(parent), integer(hanging), objectArg(vmNewObject(holder, nullptr)) });
    EXPECT_EQ(hung.errors,
        Texts { "Sprite:destroy - attempted to destroy sprite " + std::to_string(hanging)
            + " which is attached to another sprite.\n" });
    EXPECT_EQ(callInt(30054, { intArg(hanging) }), 1);
    call(30042, { intArg(parent), intArg(hanging) });

    // Three sprites whose owners' destructors destroy the first, the second and the third sprite,
    // in the order the walk deletes the owners: some their own sprite, some one the walk is yet to
    // reach (a sprite destroyed twice warns).
    callNative(30014, {});
    std::vector<int32_t> ids;
    for (int i = 0; i < 3; ++i) {
        ids.push_back(callInt(30001, {}));
        callInt(30003, { intArg(ids.back()), objectArg(0), intArg(1851) });
    }
    valuesToSupply.clear();
    MethodOutcome all = run("syscall 30014", { integer(ids[0]), integer(ids[1]), integer(ids[2]), integer(ids[0]),
                                                 integer(ids[1]), integer(ids[2]) });
    EXPECT_EQ(all.errors, Texts {});
    EXPECT_EQ(spriteTable().count(), 0);
}

// Sprite:destroy of a sprite that hangs on a parent is reported and the sprite stays.
TEST_F(SpriteNatives, AHangingSpriteIsNotDestroyed)
{
    addAsset(1831, cangen::writeCan(solidCan(1, 4, 4)), LUMP_CAN);
    const uint32_t holder = uint32_t(runner.world.load(".class Holder\n", "Holder"));
    const int32_t parent = stillSprite(1831), child = stillSprite(1831);
    call(30041, { intArg(parent), intArg(7), intArg(child), intArg(7), objectArg(vmNewObject(holder, nullptr)) });
    EXPECT_EQ(run("push_int32 " + std::to_string(child) + "|syscall 30004").errors,
        Texts { "Sprite:destroy - attempted to destroy sprite " + std::to_string(child)
            + " which is attached to another sprite.\n" });
    EXPECT_EQ(callInt(30054, { intArg(child) }), 1);
}

// Sprite:attach of a parent without an image, or of a sprite to itself, is reported and attaches
// nothing; the object is not kept.
TEST_F(SpriteNatives, AttachRefusesAParentWithoutAnImageAndASpriteOnItself)
{
    addAsset(1841, cangen::writeCan(solidCan(1, 4, 4)), LUMP_CAN);
    const uint32_t holder = uint32_t(runner.world.load(".class Holder\n", "Holder"));
    const int32_t bare = callInt(30001, {}), can = stillSprite(1841);
    const std::pair<int32_t, int32_t> cases[] = { { bare, can }, { can, can } };
    for (const auto& [parent, child] : cases) {
        const uint32_t object = vmNewObject(holder, nullptr);
        MethodOutcome attached = run("push_int32 " + std::to_string(parent) + "|push_int32 7|push_int32 "
                + std::to_string(child) + "|push_int32 7|syscall 990004|syscall 30041",
            { objectArg(object) });
        EXPECT_EQ(attached.errors,
            Texts { "Sprite:attach - Unable to attach sprite id " + std::to_string(child)
                + ", probably still atached to something else\n" });
        EXPECT_EQ(callInt(30054, { intArg(child) }), 0);
        vmCollectGarbage();
        EXPECT_FALSE(vmIsObject(object)) << "not kept";
    }
}

// The sprites of a tile map's pool are in the sprite table, where TileMap:featureSpriteId finds
// them, but only their map destroys them: Sprite:destroy warns and Sprite:destroyAll leaves them.
class SpritesOfATileMap : public TileMapTitle {
};

TEST_F(SpritesOfATileMap, AreLeftToTheirMap)
{
    openScreen(PixelFormatRgb565);
    const int32_t map = createMap(newMapObject(smallTileMap()));
    ASSERT_NE(map, 0);
    std::vector<uint32_t> ids;
    spriteIds(ids);
    ASSERT_FALSE(ids.empty());
    const uint32_t pool = ids.front();
    ASSERT_TRUE(isTileMapPoolSprite(findSprite(pool)));
    clearReports();
    EXPECT_EQ(runner.run("", "", "push_int32 " + std::to_string(pool) + "|syscall 30004|syscall 30014").errors,
        std::vector<std::string> {});
    EXPECT_EQ(warnings(),
        std::vector<std::string> { "Sprite:destroy - sprite " + std::to_string(pool)
            + " belongs to a tile map and can't be destroyed\n" });
    std::vector<uint32_t> left;
    spriteIds(left);
    EXPECT_EQ(left, ids);
}

// A frame the animation lacks: Sprite:frameBounds warns and gives four zeros, Sprite:frame warns
// and selects it all the same.
TEST_F(SpriteNatives, FramesOutsideTheAnimationAreReported)
{
    addAsset(801, cangen::writeCan(solidCan(1, 12, 7)), LUMP_CAN);
    MethodOutcome made = run("syscall 30001|pop_local 1|push_local 1|syscall 990001|"
                             "push_local 1|push_int32 0|push_int32 801|syscall 30003|pop_local 2|"
                             "push_local 1|push_float 40.0|push_float 20.0|syscall 30002");
    ASSERT_EQ(made.errors, Texts {});
    const int32_t id = int32_t(made.values.at(0).payload);
    const std::string frame5 = " frame 5 in sprite " + std::to_string(id) + ", which doesn't exist\n";
    const CVeskoValue zero = integer(0);
    debugger->warnings.clear();
    EXPECT_EQ(callNative(30034, { intArg(id), intArg(5), intArg(-1) }), (std::vector { zero, zero, zero, zero }));
    EXPECT_EQ(callNative(30015, { intArg(id), intArg(5) }), std::vector<CVeskoValue> {});
    EXPECT_EQ(debugger->warnings,
        (Texts { "Sprite:frameBounds attempted to select to" + frame5, "Sprite:frame attempted to change to" + frame5 }));
    EXPECT_EQ(runner.world.errors(), Texts {});
}

// Attachment objects stay alive while their sprite hangs on its parent and are let go by every
// kind of detach: explicit, at a link, and the implicit one when the parent is destroyed. The
// handle 0 is refused by the VM before any link is made.
TEST_F(SpriteNatives, AttachmentObjectsLiveExactlyAsLongAsTheAttachment)
{
    addAsset(1001, cangen::writeCan(solidCan(2, 8, 8)), LUMP_CAN);
    const uint32_t holder = uint32_t(runner.world.load(".class Holder\n", "Holder"));
    MethodOutcome made = run("syscall 30001|pop_local 1|push_local 1|syscall 990001|"
                             "syscall 30001|pop_local 2|push_local 2|syscall 990001|"
                             "push_local 1|push_int32 0|push_int32 1001|syscall 30003|pop_local 3|"
                             "push_local 2|push_int32 0|push_int32 1001|syscall 30003|pop_local 3");
    const int32_t parent = int32_t(made.values.at(0).payload), child = int32_t(made.values.at(1).payload);
    auto attachWith = [&](uint32_t object) {
        return callNative(30041, { intArg(parent), intArg(7), intArg(child), intArg(7), objectArg(object) });
    };

    runner.world.clearReports();
    attachWith(0);
    EXPECT_EQ(runner.world.errors().size(), 1u); // the VM's refusal
    EXPECT_EQ(callForInt(30054, { intArg(child) }), 0);

    enum Detach { EXPLICIT, AT_LINK, DETACH_ME, PARENT_DESTROYED };
    for (Detach how : { EXPLICIT, AT_LINK, DETACH_ME, PARENT_DESTROYED }) {
        const uint32_t object = vmNewObject(holder, nullptr);
        runner.world.clearReports();
        debugger->warnings.clear();
        attachWith(object);
        EXPECT_EQ(runner.world.errors(), Texts {}) << how;
        EXPECT_EQ(callForInt(30054, { intArg(child) }), 1) << how;
        EXPECT_EQ(callNative(30049, { intArg(parent), intArg(7) }), (std::vector<CVeskoValue> { { VESKO_OBJECT, object } }));
        vmCollectGarbage();
        EXPECT_TRUE(vmIsObject(object)) << how << ": locked while attached";
        // A second attach of an attached child is refused and locks nothing more.
        attachWith(object);
        EXPECT_EQ(runner.world.errors(),
            Texts { "Sprite:attach - Unable to attach sprite id " + std::to_string(child)
                + ", probably still atached to something else\n" });
        switch (how) {
        case EXPLICIT:
            callNative(30042, { intArg(parent), intArg(child) });
            break;
        case AT_LINK:
            callNative(30044, { intArg(parent), intArg(7) });
            break;
        case DETACH_ME:
            callNative(30043, { intArg(child) });
            break;
        case PARENT_DESTROYED:
            callNative(30004, { intArg(parent) });
            break;
        }
        EXPECT_EQ(debugger->warnings, Texts {}) << how;
        EXPECT_EQ(callForInt(30054, { intArg(child) }), 0) << how;
        vmCollectGarbage();
        EXPECT_FALSE(vmIsObject(object)) << how << ": unlocked once detached";
    }
    // Nothing attached: the warnings, and nothing unlocked.
    debugger->warnings.clear();
    callNative(30044, { intArg(child), intArg(7) });
    callNative(30043, { intArg(child) });
    EXPECT_EQ(debugger->warnings,
        (Texts { "Sprite:detachAt attempted to detach sprite which doesn't appear to be attached\n",
            "Sprite:detachMe attempted to detach sprite id " + std::to_string(child)
                + " which doesn't appear to be attached\n" }));
    // A child that names no sprite has a warning of its own (the parent is gone: the child stands in).
    debugger->warnings.clear();
    runner.world.clearReports();
    callNative(30041, { intArg(child), intArg(7), intArg(77), intArg(7), objectArg(vmNewObject(holder, nullptr)) });
    EXPECT_EQ(debugger->warnings, Texts { "Sprite:attach attempted to attach sprite id 77, which doesn't appear to be loaded\n" });
    EXPECT_EQ(runner.world.errors(), Texts {});
}

// Playback patterns and state as scripts see them, tick by tick.
TEST_F(SpriteNatives, PlaybackPatternsStepAsTheScriptsSetThem)
{
    addAsset(1101, cangen::writeCan(solidCan(10, 4, 4)), LUMP_CAN);
    MethodOutcome made = run("syscall 30001|pop_local 1|push_local 1|syscall 990001|"
                             "push_local 1|push_int32 0|push_int32 1101|syscall 30003|pop_local 2");
    const int32_t id = int32_t(made.values.at(0).payload);
    auto state = [&] {
        return std::vector<int32_t> { callForInt(30021, { intArg(id) }), callForInt(30031, { intArg(id) }),
            callForInt(30032, { intArg(id) }), callForInt(30033, { intArg(id) }) };
    };
    // rangeLoop 3..6 twice: frames 3..6 shown two times, then stopped and done.
    callNative(30086, { intArg(id), intArg(3), intArg(6), intArg(2) });
    std::vector<int32_t> shown;
    for (int t = 0; t < 10; ++t) {
        shown.push_back(findSprite(uint32_t(id))->frame);
        tick();
    }
    EXPECT_EQ(shown, (std::vector<int32_t> { 3, 4, 5, 6, 3, 4, 5, 6, 6, 6 }));
    EXPECT_EQ(state(), (std::vector<int32_t> { 6, 1, 0, 1 }));

    // Rate 0 stops the stepping; loop restarts without playing; animation plays again at rate 1.
    callNative(30016, { intArg(id), floatArg(0.0f) });
    callNative(30029, { intArg(id), intArg(3) });
    tick();
    EXPECT_EQ(state(), (std::vector<int32_t> { 1, 0, 0, 0 }));
    EXPECT_EQ(callForInt(30030, { intArg(id) }), 3);
    callNative(30025, { intArg(id), intArg(1) });
    EXPECT_EQ(callNative(30022, { intArg(id) }), (std::vector<CVeskoValue> { floatArg(1.0f) }));
    tick();
    EXPECT_EQ(state(), (std::vector<int32_t> { 2, 0, 1, 0 }));

    // A frame outside the animation is reported, kept, and marks the sprite done.
    debugger->warnings.clear();
    callNative(30015, { intArg(id), intArg(0) });
    EXPECT_EQ(debugger->warnings,
        Texts { "Sprite:frame attempted to change to frame 0 in sprite " + std::to_string(id) + ", which doesn't exist\n" });
    EXPECT_EQ(callForInt(30033, { intArg(id) }), 1);
    EXPECT_EQ(callForInt(30017, { intArg(id) }), 10);

    // Bounds relative to the registration point; animation bounds; an empty array without image.
    callNative(30091, { intArg(id), intArg(1), intArg(3) });
    EXPECT_EQ(callNative(30034, { intArg(id), intArg(1), intArg(-1) }),
        (std::vector<CVeskoValue> { intArg(-1), intArg(-3), intArg(4), intArg(4) }));
    EXPECT_EQ(callNative(30028, { intArg(id), intArg(1) }),
        (std::vector<CVeskoValue> { intArg(0), intArg(0), intArg(4), intArg(4) }));
    const int32_t bare = callForInt(30001, {});
    const std::vector<CVeskoValue> none = callNative(30077, { intArg(bare) });
    ASSERT_EQ(none.size(), 1u);
    ASSERT_NE(none[0].payload, 0u);
    EXPECT_EQ(vmGetArrayInfo(none[0].payload).hi, 0);
    EXPECT_EQ(callNative(30090, { intArg(id), intArg(0) }), std::vector<CVeskoValue> { intArg(0) });
}

// A picture's animation bounds are the picture's, whether the sprite shows an asset or an attached
// bitmap of it; the asset's were zeros.
TEST_F(SpriteNatives, PictureAnimationBoundsAreThePictureHoweverItCame)
{
    std::mt19937 random(9);
    const std::unique_ptr<ScenePicture> picture = makeScenePicture(7, 5, true, false, random);
    addAsset(1471, imageFileBytes(*picture->image), LUMP_IMAGE);
    MethodOutcome made = run("syscall 30001|pop_local 1|push_local 1|push_int32 0|push_int32 1471|syscall 30003|"
                             "pop_local 2|push_local 1|syscall 990001|"
                             "push_int32 1471|push_int32 1|push_int32 1|syscall 100002|pop_local 2|"
                             "syscall 30001|pop_local 1|push_local 1|push_local 2|syscall 30018|"
                             "push_local 1|syscall 990001");
    ASSERT_EQ(made.errors, Texts {});
    ASSERT_EQ(made.values.size(), 2u);
    for (const CVeskoValue& sprite : made.values)
        EXPECT_EQ(callNative(30028, { sprite, intArg(1) }),
            (std::vector<CVeskoValue> { intArg(0), intArg(0), intArg(7), intArg(5) }));
}

// Playback through the natives, frame by frame.
class SpritePlayback : public SpriteTitle {
protected:
    // A sprite showing a new asset: solidCan of that many frames, or the CAN of spec.
    int32_t canSprite(uint32_t asset, int frames) { return canSprite(asset, solidCan(frames, 4, 4)); }
    int32_t canSprite(uint32_t asset, const cangen::CanFileSpec& spec)
    {
        addAsset(asset, cangen::writeCan(spec), LUMP_CAN);
        MethodOutcome made = run("syscall 30001|pop_local 1|push_local 1|syscall 990001|push_local 1|push_int32 0|"
                                 "push_int32 " + std::to_string(asset) + "|syscall 30003|pop_local 2");
        EXPECT_EQ(made.errors, Texts {});
        return made.values.empty() ? 0 : int32_t(made.values[0].payload);
    }
    // The frames shown, tick by tick, while Sprite:playing gives 1 (at most 40).
    std::vector<int32_t> framesWhilePlaying(int32_t id)
    {
        std::vector<int32_t> shown;
        while (callForInt(30032, { intArg(id) }) == 1 && shown.size() < 40) {
            shown.push_back(findSprite(uint32_t(id))->frame);
            tick();
        }
        return shown;
    }
};

// Every Sprite:pingPong plays its count of round trips from frame 1 forward, also on a sprite whose
// earlier ping-pong has ended on its way back: the restart once kept that way back, so that the
// first step back from frame 1 counted as a finished pass and a round trip was lost.
TEST_F(SpritePlayback, EachPingPongInARowPlaysItsCount)
{
    const int32_t id = canSprite(1102, 3);
    const std::vector<int32_t> roundTrip { 1, 2, 3, 3, 2, 1 };
    for (const int32_t count : { 2, 3, 2, 1 }) {
        SCOPED_TRACE(count);
        callNative(30087, { intArg(id), intArg(count) });
        const std::vector<int32_t> shown = framesWhilePlaying(id);
        std::vector<int32_t> expected;
        for (int32_t n = 0; n < count; ++n)
            expected.insert(expected.end(), roundTrip.begin(), roundTrip.end());
        EXPECT_EQ(shown, expected);
        EXPECT_EQ(callForInt(30033, { intArg(id) }), 1);
        EXPECT_EQ(callForInt(30021, { intArg(id) }), 1);
    }
}

// The playback patterns over a six-frame animation after Sprite:rangeLoop(3, 5) as their rows say:
// the range stays, but Sprite:loop, Sprite:pingPong and Sprite:animation start their first pass at
// frame 1 and Sprite:reverse at the last frame; a repeat count of 0 plays one pass and stops, where
// the frame once stepped on past the range with playing and done both set.
TEST_F(SpritePlayback, PatternsAfterARangeAndRepeatCountsOfZeroPlayAsTheirRowsSay)
{
    const int32_t id = canSprite(1103, 6);
    struct Case {
        const char* what;
        int32_t native;
        int32_t argument; // the repeat count, or the animation id
        std::vector<int32_t> shown;
    };
    const Case cases[] = {
        { "Sprite:loop(2)", 30029, 2, { 1, 2, 3, 4, 5, 3, 4, 5 } },
        { "Sprite:loop(0)", 30029, 0, { 1, 2, 3, 4, 5 } },
        { "Sprite:reverse(2)", 30085, 2, { 6, 5, 4, 3, 5, 4, 3 } },
        { "Sprite:reverse(0)", 30085, 0, { 6, 5, 4, 3 } },
        { "Sprite:pingPong(2)", 30087, 2, { 1, 2, 3, 4, 5, 5, 4, 3, 3, 4, 5, 5, 4, 3 } },
        { "Sprite:pingPong(0)", 30087, 0, { 1, 2, 3, 4, 5, 5, 4, 3 } },
        { "Sprite:animation(1)", 30025, 1, { 1, 2, 3, 4, 5 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        callNative(30086, { intArg(id), intArg(3), intArg(5), intArg(1) });
        callNative(c.native, { intArg(id), intArg(c.argument) });
        EXPECT_EQ(framesWhilePlaying(id), c.shown);
        EXPECT_EQ(callForInt(30033, { intArg(id) }), 1);
        EXPECT_EQ(callForInt(30021, { intArg(id) }), c.shown.back());
    }
    // Sprite:rangeLoop itself with a repeat count of 0: one pass over its range.
    callNative(30086, { intArg(id), intArg(2), intArg(4), intArg(0) });
    std::vector<int32_t> shown;
    for (int t = 0; t < 6; ++t) {
        shown.push_back(findSprite(uint32_t(id))->frame);
        tick();
    }
    EXPECT_EQ(shown, (std::vector<int32_t> { 2, 3, 4, 4, 4, 4 }));
    EXPECT_EQ(callForInt(30032, { intArg(id) }), 0);
    EXPECT_EQ(callForInt(30033, { intArg(id) }), 1);
}

// Sprite:rangeLoop over a six-frame animation, one range after another on one sprite: inside the
// animation, straddling its last frame, from frame 0 after that, past the last frame, to frame 0,
// reversed, twice round. After each tick: the frame on the screen, then Sprite:getFrame and
// Sprite:done as the title reads them. The range is held within the animation: getFrame never names
// a frame it lacks, done comes with the last frame shown, and the playback ends reading the frame
// shown (the straddling range once read 7, 8, 9 over frame 6 and turned done at 8, and the range
// from frame 0 after it read 3 while frame 6 stayed on the screen).
TEST_F(SpritePlayback, ARangeIsHeldWithinTheAnimationAndEndsOnTheFrameShown)
{
    // Frame f is a square of palette entry 9 + f: six colours far apart.
    cangen::CanFileSpec spec = solidCan(6, 4, 4);
    const uint32_t colours[] = { 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF };
    for (size_t f = 0; f < 6; ++f)
        spec.palettes[0][10 + f] = 0xFF000000u | colours[f];
    const int32_t id = canSprite(1104, spec);
    // The screen's colour of each frame, shown with the playback stopped.
    callNative(30016, { intArg(id), floatArg(0.0f) });
    std::map<uint32_t, int32_t> frameOfColour;
    for (int32_t f = 1; f <= 6; ++f) {
        callNative(30015, { intArg(id), intArg(f) });
        tick();
        frameOfColour[screenPixel(1, 1)] = f;
    }
    ASSERT_EQ(frameOfColour.size(), 6u);
    callNative(30016, { intArg(id), floatArg(1.0f) });
    struct Case {
        int32_t start, end, repeat;
        std::vector<std::string> ticks; // shown:getFrame:done
    };
    const Case cases[] = {
        { 4, 9, 1, { "4:5:0", "5:6:0", "6:6:1", "6:6:1" } },
        { 0, 3, 1, { "1:2:0", "2:3:0", "3:3:1", "3:3:1" } },
        { 2, 4, 1, { "2:3:0", "3:4:0", "4:4:1", "4:4:1" } },
        { 8, 9, 1, { "6:6:1", "6:6:1" } },
        { 3, 0, 1, { "3:4:0", "4:5:0", "5:6:0", "6:6:1", "6:6:1" } },
        { 5, 3, 1, { "3:3:1", "3:3:1" } },
        { 4, 9, 2, { "4:5:0", "5:6:0", "6:4:0", "4:5:0", "5:6:0", "6:6:1", "6:6:1" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "Sprite:rangeLoop(" << c.start << ", " << c.end << ", " << c.repeat << ")");
        callNative(30086, { intArg(id), intArg(c.start), intArg(c.end), intArg(c.repeat) });
        std::vector<std::string> seen;
        for (size_t t = 0; t < c.ticks.size(); ++t) {
            tick();
            const auto shown = frameOfColour.find(screenPixel(1, 1));
            seen.push_back(std::to_string(shown == frameOfColour.end() ? 0 : shown->second) + ":"
                + std::to_string(callForInt(30021, { intArg(id) })) + ":"
                + std::to_string(callForInt(30033, { intArg(id) })));
        }
        EXPECT_EQ(seen, c.ticks);
    }
}

// Sprite:animationBounds on a sprite stopped on frame 4 of animation 1 (4 x 4), for the current
// animation, another (2, 8 x 6) and an id the image lacks: the other's bounds leave the sprite on
// frame 1 of its own animation; an id the image lacks gives the current bounds and leaves the frame
// shown as it was (the switch there and back once put the sprite on frame 1 for nothing).
TEST_F(SpritePlayback, AnimationBoundsOfAnIdTheImageLacksLeavesTheFrameShown)
{
    cangen::CanFileSpec spec = solidCan(6, 4, 4);
    cangen::CanAnimationSpec other = spec.animations[0];
    other.id = 2;
    other.right = 8;
    other.bottom = 6;
    spec.animations.push_back(other);
    const int32_t id = canSprite(1105, spec);
    callNative(30016, { intArg(id), floatArg(0.0f) });
    struct Case {
        int32_t animation;
        std::vector<CVeskoValue> bounds;
        int32_t frameAfter;
    };
    const Case cases[] = {
        { 1, { intArg(0), intArg(0), intArg(4), intArg(4) }, 4 },
        { 2, { intArg(0), intArg(0), intArg(8), intArg(6) }, 1 },
        { 77, { intArg(0), intArg(0), intArg(4), intArg(4) }, 4 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.animation);
        callNative(30015, { intArg(id), intArg(4) });
        tick();
        const uint32_t frame4 = screenPixel(1, 1);
        EXPECT_EQ(callNative(30028, { intArg(id), intArg(c.animation) }), c.bounds);
        EXPECT_EQ(callForInt(30021, { intArg(id) }), c.frameAfter);
        EXPECT_EQ(callForInt(30065, { intArg(id) }), 1);
        tick();
        EXPECT_EQ(screenPixel(1, 1) == frame4, c.frameAfter == 4);
    }
    EXPECT_EQ(debugger->warnings, Texts {});
}

// Sprite:getCurrentLoop as a script reads it, frame by frame, through Sprite:loop(id, 3) of a
// three-frame CAN: a pass is counted when the next one begins, so the last pass is never counted
// and the count stays at 2 once the playback has ended.
TEST_F(SpriteNatives, CurrentLoopStaysOneShortOfTheRepeatCountOnceThePlaybackEnds)
{
    addAsset(1301, cangen::writeCan(solidCan(3, 4, 4)), LUMP_CAN);
    MethodOutcome made = run("syscall 30001|pop_local 1|push_local 1|syscall 990001|"
                             "push_local 1|push_int32 0|push_int32 1301|syscall 30003|pop_local 2|"
                             "push_local 1|push_int8 3|syscall 30029");
    ASSERT_EQ(made.errors, Texts {});
    const std::string id = std::to_string(made.values.at(0).payload);
    // Frame, passes counted and done, read by the script before each tick.
    std::vector<std::vector<int32_t>> seen;
    for (int t = 0; t < 11; ++t) {
        MethodOutcome read = run("push_int32 " + id + "|syscall 30021|syscall 990001|push_int32 " + id
            + "|syscall 30031|syscall 990001|push_int32 " + id + "|syscall 30033|syscall 990001");
        ASSERT_EQ(read.errors, Texts {});
        ASSERT_EQ(read.values.size(), 3u);
        seen.push_back(
            { int32_t(read.values[0].payload), int32_t(read.values[1].payload), int32_t(read.values[2].payload) });
        tick();
    }
    const std::vector<std::vector<int32_t>> expected = { { 1, 0, 0 }, { 2, 0, 0 }, { 3, 0, 0 }, { 1, 1, 0 },
        { 2, 1, 0 }, { 3, 1, 0 }, { 1, 2, 0 }, { 2, 2, 0 }, { 3, 2, 0 }, { 3, 2, 1 }, { 3, 2, 1 } };
    EXPECT_EQ(seen, expected);
}

// The palette natives' Part examples, with ranges that would loop for ever if they were trusted.
TEST_F(SpriteNatives, PaletteNativesWriteOnlyTheEntriesAndElementsThatExist)
{
    addAsset(1201, cangen::writeCan(solidCan(1, 4, 4)), LUMP_CAN);
    MethodOutcome made = run("syscall 30001|pop_local 1|push_local 1|syscall 990001|"
                             "push_local 1|push_int32 0|push_int32 1201|syscall 30003|pop_local 2");
    const int32_t id = int32_t(made.values.at(0).payload);
    auto palette = [&] {
        VeskoArrayInfo all = vmNewArray(VESKO_INT32, 0, 255);
        callNative(30051, { intArg(id), intArg(0), intArg(255), arrayArg(VESKO_INT32, all.handle) });
        std::vector<uint32_t> entries;
        for (int i = 0; i < 256; ++i)
            entries.push_back(vmArrayGet(all.handle, i));
        return entries;
    };
    const std::vector<uint32_t> original = palette();

    callNative(30050, { intArg(id), intArg(0), intArg(255), intArg(0), intArg(0xFF0000) });
    std::vector<uint32_t> ramp = palette();
    EXPECT_EQ(ramp[0], original[0]);
    EXPECT_EQ(ramp[255], original[255]);
    EXPECT_EQ(ramp[128], 0x7F0000u);
    EXPECT_EQ(ramp[1], 0x000000u);

    VeskoArrayInfo ten = vmNewArray(VESKO_INT32, 1, 10);
    for (int i = 1; i <= 10; ++i)
        vmArraySet(ten.handle, i, uint32_t(0x010101 * i));
    callNative(30052, { intArg(id), intArg(250), intArg(10), arrayArg(VESKO_INT32, ten.handle) });
    std::vector<uint32_t> wrapped = palette();
    EXPECT_EQ(wrapped[250], 0x010101u);
    EXPECT_EQ(wrapped[255], 0x060606u);
    EXPECT_EQ(wrapped[0], 0x070707u);
    EXPECT_EQ(wrapped[3], 0x0A0A0Au);
    EXPECT_EQ(wrapped[4], ramp[4]);

    callNative(30063, { intArg(id), intArg(0), intArg(10), intArg(0), intArg(-300) });
    std::vector<uint32_t> shifted = palette();
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(shifted[size_t(i)] >> 16, std::min(255u, (wrapped[size_t(i)] >> 16) + 10)) << i;
        EXPECT_EQ(shifted[size_t(i)] & 0xFF, 0u) << i;
    }

    // Whole-range requests finish at once: the writes stop at the array's end (one report).
    runner.world.clearReports();
    VeskoArrayInfo small = vmNewArray(VESKO_INT32, 1, 4);
    callNative(30051, { intArg(id), intArg(INT32_MIN), intArg(INT32_MAX), arrayArg(VESKO_INT32, small.handle) });
    EXPECT_EQ(runner.world.errors().size(), 1u);
    callNative(30052, { intArg(id), intArg(INT32_MIN), intArg(INT32_MAX), arrayArg(VESKO_INT32, small.handle) });
    callNative(30050, { intArg(id), intArg(INT32_MIN), intArg(INT32_MAX), intArg(0), intArg(0xFFFFFF) });
    callNative(30053, { intArg(0), intArg(5), intArg(0xFFFFFF) }); // id 0: nothing at all
    EXPECT_EQ(runner.world.errors().size(), 1u);
}

// Two 4 × 4 layers side by side in one frame: layer 1 at (0, 0) of colour index 20 on palette 0,
// layer 2 at (4, 0) of colour index 30 on palette 1.
cangen::CanFileSpec twoPaletteCan()
{
    cangen::CanFileSpec spec = solidCan(1, 8, 4);
    cangen::CanPalette second {};
    for (int i = 0; i < 256; ++i)
        second[size_t(i)] = 0xFF000000u | uint32_t(i * 0x030201);
    spec.palettes.push_back(second);
    spec.cels = { cangen::CanPicture { 4, 4, false, std::vector<uint16_t>(16, 20) },
        cangen::CanPicture { 4, 4, false, std::vector<uint16_t>(16, 30) } };
    cangen::CanAnimationSpec& animation = spec.animations[0];
    animation.layerIds = { 1, 2 };
    animation.layerPalettes = { 0, 1 };
    animation.frames[0].layers = { { 0, 0, 0 }, { 1, 4, 0 } };
    return spec;
}

// An INT32 array of one palette colour, as Sprite:setPalette and Sprite:setLayerPalette take.
CVeskoValue oneColour(uint32_t colour)
{
    VeskoArrayInfo array = vmNewArray(VESKO_INT32, 1, 1);
    vmArraySet(array.handle, 1, colour);
    return arrayArg(VESKO_INT32, array.handle);
}

// How the 5-6-5 screen shows a colour: through SDL's blit from the 5-6-5 pixel, as the screen
// widens its rows.
uint32_t shownAs(uint32_t colour)
{
    const SurfacePtr pixel(SDL_CreateRGBSurfaceWithFormat(0, 1, 1, 0, SDL_PIXELFORMAT_RGB565), SDL_FreeSurface);
    const SurfacePtr wide(SDL_CreateRGBSurfaceWithFormat(0, 1, 1, 0, SDL_PIXELFORMAT_ARGB8888), SDL_FreeSurface);
    SDL_FillRect(pixel.get(),
        nullptr, SDL_MapRGB(pixel->format, uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour)));
    SDL_BlitSurface(pixel.get(), nullptr, wide.get(), nullptr);
    return *static_cast<const uint32_t*>(wide->pixels) & 0xFFFFFF;
}

// A palette change shows at the next frame on a sprite that does not animate, with no move: the
// four natives of the sprite's own palette on that sprite alone, Sprite:setLayerPalette on every
// sprite showing the asset, for a layer on the first palette (each sprite's own copy takes it) as
// on another. The palettes were changed but no sprite was redrawn; and a layer palette reached
// only sprites made afterwards, on the first palette, or the calling sprite after a move.
TEST_F(SpriteNatives, PaletteChangesShowAtTheNextFrameOnEverySpriteTheyReach)
{
    struct Case {
        const char* what;
        int32_t native;
        std::vector<CVeskoValue> arguments; // after the calling sprite's id
        uint32_t layer; // the layer that changes: 1 or 2
        uint32_t colour;
        bool everySprite;
    };
    const Case cases[] = {
        { "Sprite:setPaletteEntry", 30053, { intArg(20), intArg(0xFF0000) }, 1, 0xFF0000, false },
        { "Sprite:setPalette", 30052, { intArg(20), intArg(1), oneColour(0x00FF00) }, 1, 0x00FF00, false },
        { "Sprite:paletteRamp", 30050, { intArg(20), intArg(20), intArg(0x0000FF), intArg(0xFFFFFF) }, 1, 0x0000FF,
            false },
        { "Sprite:adjustPalette", 30063, { intArg(0), intArg(255), intArg(255), intArg(-255) }, 1, 0xFFFF00, false },
        { "Sprite:setLayerPalette, first palette", 30093, { intArg(1), intArg(20), intArg(1), oneColour(0xFF00FF) }, 1,
            0xFF00FF, true },
        { "Sprite:setLayerPalette, second palette", 30093, { intArg(2), intArg(30), intArg(1), oneColour(0x00FFFF) }, 2,
            0x00FFFF, true },
    };
    uint32_t asset = 1401;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        getEngine()->activate(true);
        addAsset(asset, cangen::writeCan(twoPaletteCan()), LUMP_CAN);
        // Two sprites of the asset that do not animate, at (10, 10) and (40, 10).
        const std::string makeSprite = "syscall 30001|pop_local 1|push_local 1|push_int32 0|push_int32 "
            + std::to_string(asset++) + "|syscall 30003|pop_local 2|push_local 1|push_float 0.0|syscall 30016|";
        MethodOutcome made = run(makeSprite + "push_local 1|push_float 10.0|push_float 10.0|syscall 30002|"
            + "push_local 1|syscall 990001|" + makeSprite
            + "push_local 1|push_float 40.0|push_float 10.0|syscall 30002|push_local 1|syscall 990001");
        ASSERT_EQ(made.errors, Texts {});
        ASSERT_EQ(made.values.size(), 2u);
        tick();
        // The pixels of layers 1 and 2 of the calling sprite, then of the other one.
        auto pixels = [&] {
            return std::vector<uint32_t> { screenPixel(11, 11), screenPixel(15, 11), screenPixel(41, 11),
                screenPixel(45, 11) };
        };
        const std::vector<uint32_t> before = pixels();
        ASSERT_NE(before[0], 0u);
        ASSERT_NE(before[1], 0u);
        std::vector<CVeskoValue> arguments { made.values[0] };
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        callNative(c.native, arguments);
        tick();
        std::vector<uint32_t> expected = before;
        expected[c.layer - 1] = shownAs(c.colour);
        if (c.everySprite)
            expected[c.layer + 1] = shownAs(c.colour);
        EXPECT_EQ(pixels(), expected);
        EXPECT_EQ(runner.world.errors(), Texts {});
        callNative(30014, {});
    }
}

// The same on still pictures, whose images do not redraw themselves: each palette native, the
// layer palette's among them (any layer id names the picture's one palette), writes the palette
// that lies in the asset and that every sprite showing the asset shares, and each such sprite
// shows the change at the next frame. The other sprite's picture kept the colours it had
// converted, and no sprite but the calling one was redrawn.
TEST_F(SpriteNatives, PaletteChangesShowAtTheNextFrameOnEverySpriteOfAStillPicture)
{
    CImage picture;
    ASSERT_TRUE(picture.create(4, 4, PixelFormatIndexed8, 0));
    uint32_t entries[256];
    for (uint32_t i = 0; i < 256; ++i)
        entries[i] = 0xFF000000u | (i * 0x010203);
    picture.setPalette(entries);
    std::memset(picture.pixels, 20, 16);
    const struct {
        const char* what;
        int32_t native;
        std::vector<CVeskoValue> arguments; // after the calling sprite's id
        uint32_t colour;
    } cases[] = {
        { "Sprite:setPaletteEntry", 30053, { intArg(20), intArg(0xFF0000) }, 0xFF0000 },
        { "Sprite:setPalette", 30052, { intArg(20), intArg(1), oneColour(0x00FF00) }, 0x00FF00 },
        { "Sprite:paletteRamp", 30050, { intArg(20), intArg(20), intArg(0x0000FF), intArg(0xFFFFFF) }, 0x0000FF },
        { "Sprite:adjustPalette", 30063, { intArg(0), intArg(255), intArg(255), intArg(-255) }, 0xFFFF00 },
        { "Sprite:setLayerPalette", 30093, { intArg(7), intArg(20), intArg(1), oneColour(0xFF00FF) }, 0xFF00FF },
    };
    uint32_t asset = 1451;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        addAsset(asset, imageFileBytes(picture), LUMP_IMAGE);
        // Two sprites of the asset, at (10, 10) and (40, 10).
        const std::string makeSprite = "syscall 30001|pop_local 1|push_local 1|push_int32 0|push_int32 "
            + std::to_string(asset++) + "|syscall 30003|pop_local 2|";
        MethodOutcome made = run(makeSprite + "push_local 1|push_float 10.0|push_float 10.0|syscall 30002|"
            + "push_local 1|syscall 990001|" + makeSprite
            + "push_local 1|push_float 40.0|push_float 10.0|syscall 30002");
        ASSERT_EQ(made.errors, Texts {});
        ASSERT_EQ(made.values.size(), 1u);
        tick();
        const std::vector<uint32_t> before { shownAs(20 * 0x010203), shownAs(20 * 0x010203) };
        ASSERT_EQ((std::vector<uint32_t> { screenPixel(11, 11), screenPixel(41, 11) }), before);
        std::vector<CVeskoValue> arguments { made.values[0] };
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        callNative(c.native, arguments);
        tick();
        const std::vector<uint32_t> after { shownAs(c.colour), shownAs(c.colour) };
        EXPECT_EQ((std::vector<uint32_t> { screenPixel(11, 11), screenPixel(41, 11) }), after);
        EXPECT_EQ(runner.world.errors(), Texts {});
        callNative(30014, {});
    }
}

// Without the main window every native but destroyAll and detectHit reports the fatal message and
// leaves its neutral results; the sprites page lists the table.
TEST_F(SpriteNatives, MainWindowCheckAndSpritesPage)
{
    addAsset(1301, cangen::writeCan(solidCan(1, 5, 3)), LUMP_CAN);
    MethodOutcome made = run("syscall 30001|pop_local 1|push_local 1|syscall 990001|"
                             "push_local 1|push_int32 0|push_int32 1301|syscall 30003|pop_local 2|"
                             "push_local 1|push_int32 42|syscall 30068|"
                             "push_local 1|push_float 7.5|push_float 2.25|syscall 30002");
    const int32_t id = int32_t(made.values.at(0).payload);
    CHtmlPageWriter writer;
    int args[DEBUG_PAGE_ARGS] = {};
    spritesPage(&writer, args);
    const std::string page = writer.html();
    EXPECT_NE(page.find("<a href='vesko://assets(2,1301)'>1301</a>"), std::string::npos) << page;
    EXPECT_NE(page.find("7.50"), std::string::npos) << page;
    EXPECT_NE(page.find(">42<"), std::string::npos) << page;
    EXPECT_NE(page.find(std::to_string(id)), std::string::npos) << page;

    getEngine()->closeDisplayDevice();
    // Each native's argument count, popped unread, and the neutral results it leaves.
    using Values = std::vector<CVeskoValue>;
    const Values none, zero { intArg(0) }, fzero { floatArg(0.0f) }, twoZeros = intArgs({ 0, 0 }),
        fourZeros = intArgs({ 0, 0, 0, 0 }), nullObject { { VESKO_OBJECT, 0 } },
        nullIntArray { { VESKO_INT32 | VESKO_ARRAY_BIT, 0 } };
    const struct {
        int number;
        int arguments;
        const Values& results;
    } natives[] = { { 30001, 0, zero }, { 30002, 3, none }, { 30003, 3, zero }, { 30004, 1, none },
        { 30005, 2, none }, { 30006, 0, none }, { 30007, 1, zero }, { 30008, 1, none }, { 30009, 1, none },
        { 30010, 1, fzero }, { 30011, 1, fzero }, { 30012, 1, zero }, { 30013, 1, zero }, { 30015, 2, none },
        { 30016, 2, none }, { 30017, 1, zero }, { 30018, 2, none }, { 30019, 1, zero }, { 30020, 1, zero },
        { 30021, 1, zero }, { 30022, 1, fzero }, { 30023, 1, zero }, { 30024, 1, none }, { 30025, 2, none },
        { 30026, 2, none }, { 30027, 2, none }, { 30028, 2, fourZeros }, { 30029, 2, none }, { 30030, 1, zero },
        { 30031, 1, zero }, { 30032, 1, zero }, { 30033, 1, zero }, { 30034, 3, fourZeros }, { 30035, 2, none },
        { 30036, 2, none }, { 30037, 3, zero }, { 30038, 2, zero }, { 30041, 5, none }, { 30042, 2, none },
        { 30043, 1, none }, { 30044, 2, none }, { 30045, 3, zero }, { 30046, 1, nullIntArray },
        { 30047, 1, twoZeros }, { 30048, 3, twoZeros }, { 30049, 2, nullObject }, { 30050, 5, none },
        { 30051, 4, none }, { 30052, 4, none }, { 30053, 3, none }, { 30054, 1, zero }, { 30055, 5, none },
        { 30056, 1, none }, { 30057, 2, none }, { 30058, 2, none }, { 30059, 2, none }, { 30060, 3, none },
        { 30061, 3, none }, { 30062, 3, none }, { 30063, 5, none }, { 30064, 4, zero }, { 30065, 1, zero },
        { 30066, 2, zero }, { 30067, 2, zero }, { 30068, 2, none }, { 30070, 3, none }, { 30071, 3, none },
        { 30072, 3, none }, { 30073, 4, none }, { 30074, 4, none }, { 30075, 4, none }, { 30076, 1, none },
        { 30077, 1, zero }, { 30078, 1, zero }, { 30079, 3, none }, { 30080, 4, zero }, { 30081, 1, zero },
        { 30082, 1, zero }, { 30083, 2, zero }, { 30084, 2, zero }, { 30085, 2, none }, { 30086, 4, none },
        { 30087, 2, none }, { 30088, 2, zero }, { 30089, 2, zero }, { 30090, 2, zero }, { 30091, 3, none },
        { 30092, 5, none }, { 30093, 5, none } };
    // A value below the arguments shows that exactly the native's own are popped.
    const CVeskoValue below = intArg(12345);
    for (const auto& native : natives) {
        runner.world.clearReports();
        // The id, then arguments of any type: the check reads none of them.
        Values args { below };
        for (int i = 0; i < native.arguments; ++i)
            args.push_back(i == 0 ? intArg(id) : objectArg(uint32_t(i)));
        Values left { below };
        left.insert(left.end(), native.results.begin(), native.results.end());
        EXPECT_EQ(callNative(native.number, args), left) << native.number;
        EXPECT_EQ(runner.world.errors(), Texts { MAIN_WINDOW_MISSING }) << native.number;
    }
    EXPECT_EQ(callNative(30069, { intArg(id), intArg(8), intArg(3), intArg(0) }), std::vector<CVeskoValue> { intArg(1) });
    callNative(30014, {});
    EXPECT_EQ(spriteTable().count(), 0);
}

// Each native with an id that names no sprite: its exact report and its neutral result.
TEST_F(SpriteNatives, UnknownIdsGiveTheReportAndTheNeutralResult)
{
    struct Case {
        int number;
        std::vector<CVeskoValue> args; // after the id
        std::string warning;           // "" for silent
        std::vector<CVeskoValue> results;
    };
    const std::string w1 = " attempted to use sprite id 77, which doesn't appear to be loaded\n";
    const std::string w2 = " attempted to use sprite ID 77 which has not been created\n";
    const CVeskoValue zero = integer(0), fzero { VESKO_FLOAT, 0 };
    const std::vector<Case> cases = {
        { 30002, { floatArg(1), floatArg(2) }, "Sprite:at" + w1, {} },
        { 30079, { floatArg(1), floatArg(2) }, "Sprite:at" + w1, {} },
        { 30003, { objectArg(0), intArg(5) }, "Sprite:image" + w1, { zero } },
        { 30004, {}, "Sprite:destroy" + w1, {} },
        { 30007, {}, "Sprite:hidden" + w1, { integer(1) } },
        { 30010, {}, "Sprite:xpos" + w1, { fzero } },
        { 30013, {}, "Sprite:ysize" + w1, { zero } },
        { 30047, {}, "Sprite:regPoint" + w2, { zero, zero } },
        { 30048, { intArg(7), intArg(1) }, "Sprite:regPoint" + w2, { zero, zero } },
        { 30055, { intArg(0), intArg(0), intArg(5), intArg(5) }, "Sprite:setClipRect" + w2, {} },
        { 30068, { intArg(3) }, "", {} },
        { 30022, {}, "Sprite:getRate" + w1, { fzero } },
        { 30028, { intArg(2) }, "Sprite:animationBounds" + w1, { zero, zero, zero, zero } },
        { 30034, { intArg(1), intArg(-1) }, "Sprite:frameBounds" + w1, { zero, zero, zero, zero } },
        { 30065, {}, "Sprite:getAnimation" + w2, { zero } },
        { 30077, {}, "Sprite:getAnimations" + w2, { zero } },
        { 30088, { intArg(0) }, "", { zero } },
        { 30090, { intArg(1) }, "Sprite:getTriggers" + w2, { zero } },
        { 30041, { intArg(1), intArg(78), intArg(1), objectArg(0) }, "Sprite:attach" + w1, {} },
        { 30046, {}, "Sprite:links" + w1, { { VESKO_INT32 | VESKO_ARRAY_BIT, 0 } } },
        { 30049, { intArg(1) }, "Sprite:attached" + w2, { { VESKO_OBJECT, 0 } } },
        { 30062, { floatArg(0.5f), intArg(1) }, "Sprite:blend" + w2, {} },
        { 30081, {}, "", { zero } },
        { 30069, { intArg(1), intArg(1), intArg(0) }, "Sprite:detectHit" + w1, { zero } },
        { 30005, { intArg(1) }, "Sprite:order" + w1, {} },
        { 30008, {}, "Sprite:hide" + w1, {} },
        { 30009, {}, "Sprite:show" + w1, {} },
        { 30011, {}, "Sprite:ypos" + w1, { fzero } },
        { 30012, {}, "Sprite:xsize" + w1, { zero } },
        { 30015, { intArg(1) }, "Sprite:frame" + w1, {} },
        { 30016, { floatArg(1) }, "Sprite:rate" + w1, {} },
        { 30017, {}, "Sprite:numFrames" + w1, { zero } },
        { 30018, { intArg(5) }, "Sprite:attachImage" + w1, {} },
        { 30019, {}, "Sprite:getOrder" + w1, { zero } },
        { 30020, {}, "Sprite:getLumpID" + w1, { zero } },
        { 30021, {}, "Sprite:getFrame" + w1, { zero } },
        { 30023, {}, "Sprite:getImage" + w1, { zero } },
        { 30024, {}, "Sprite:refresh" + w1, {} },
        { 30025, { intArg(1) }, "Sprite:animation" + w1, {} },
        { 30026, { intArg(1) }, "Sprite:showLayer" + w1, {} },
        { 30027, { intArg(1) }, "Sprite:hideLayer" + w1, {} },
        { 30029, { intArg(1) }, "Sprite:loop" + w1, {} },
        { 30030, {}, "Sprite:getLoop" + w1, { zero } },
        { 30031, {}, "Sprite:getCurrentLoop" + w1, { zero } },
        { 30032, {}, "Sprite:playing" + w1, { zero } },
        { 30033, {}, "Sprite:done" + w1, { zero } },
        { 30035, { intArg(1) }, "Sprite:showLayerNum" + w1, {} },
        { 30036, { intArg(1) }, "Sprite:hideLayerNum" + w1, {} },
        { 30037, { intArg(1), intArg(0) }, "Sprite:trigger" + w1, { zero } },
        { 30038, { intArg(0) }, "Sprite:triggers" + w1, { zero } },
        { 30042, { intArg(78) }, "Sprite:detach" + w1, {} },
        { 30043, {}, "Sprite:detachMe" + w1, {} },
        { 30044, { intArg(7) }, "Sprite:detachAt" + w1, {} },
        { 30045, { intArg(7), intArg(0) }, "Sprite:hasLink" + w1, { zero } },
        { 30054, {}, "Sprite:hasParent" + w2, { zero } },
        { 30056, {}, "Sprite:clearClipRect" + w2, {} },
        { 30057, { intArg(1) }, "Sprite:flipX" + w2, {} },
        { 30058, { intArg(1) }, "Sprite:flipY" + w2, {} },
        { 30059, { intArg(1) }, "Sprite:flipXY" + w2, {} },
        { 30060, { floatArg(1), intArg(0) }, "Sprite:rotate" + w2, {} },
        { 30061, { floatArg(1), intArg(0) }, "Sprite:scale" + w2, {} },
        { 30064, { intArg(1), intArg(0), intArg(0) }, "Sprite:isPixelTransparent" + w2, { zero } },
        { 30066, { intArg(1) }, "Sprite:hasLayer" + w2, { zero } },
        { 30067, { intArg(1) }, "Sprite:hasAnimation" + w2, { zero } },
        { 30070, { intArg(1), intArg(1) }, "Sprite:flipXLayer" + w2, {} },
        { 30071, { intArg(1), intArg(1) }, "Sprite:flipYLayer" + w2, {} },
        { 30072, { intArg(1), intArg(1) }, "Sprite:flipXYLayer" + w2, {} },
        { 30073, { intArg(1), floatArg(1), intArg(0) }, "Sprite:rotateLayer" + w2, {} },
        { 30074, { intArg(1), floatArg(1), intArg(0) }, "Sprite:scaleLayer" + w2, {} },
        { 30075, { intArg(1), floatArg(0.5f), intArg(1) }, "Sprite:blendLayer" + w2, {} },
        { 30076, {}, "Sprite:resetRenderSate" + w2, {} },
        { 30078, {}, "Sprite:getLayerIDs" + w2, { zero } },
        { 30080, { intArg(1), intArg(0), intArg(0) }, "Sprite:getPixel" + w2, { zero } },
        { 30082, {}, "", { zero } },
        { 30083, { intArg(1) }, "", { zero } },
        { 30084, { intArg(1) }, "", { zero } },
        { 30085, { intArg(1) }, "Sprite:reverse" + w1, {} },
        { 30086, { intArg(1), intArg(2), intArg(1) }, "Sprite:rangeLoop" + w1, {} },
        { 30087, { intArg(1) }, "Sprite:pingPong" + w1, {} },
        { 30089, { intArg(1) }, "", { zero } },
        { 30091, { intArg(1), intArg(1) }, "Sprite:setRegPoint" + w2, {} },
    };
    for (const Case& c : cases) {
        std::vector<CVeskoValue> args { intArg(77) };
        args.insert(args.end(), c.args.begin(), c.args.end());
        debugger->warnings.clear();
        runner.world.clearReports();
        EXPECT_EQ(callNative(c.number, args), c.results) << c.number;
        EXPECT_EQ(debugger->warnings, c.warning.empty() ? Texts {} : Texts { c.warning }) << c.number;
        EXPECT_EQ(runner.world.errors(), Texts {}) << c.number;
    }
    // The palette natives treat a missing sprite as fatal, before they look at the array.
    const CVeskoValue nullArray = arrayArg(VESKO_INT32, 0);
    const std::pair<int, std::vector<CVeskoValue>> paletteCases[] = {
        { 30050, { intArg(0), intArg(9), intArg(0), intArg(1) } },
        { 30051, { intArg(0), intArg(9), nullArray } },
        { 30052, { intArg(0), intArg(9), nullArray } },
        { 30053, { intArg(5), intArg(0xFFFFFF) } },
        { 30063, { intArg(0), intArg(1), intArg(1), intArg(1) } },
        { 30092, { intArg(1), intArg(0), intArg(9), nullArray } },
        { 30093, { intArg(1), intArg(0), intArg(9), nullArray } },
    };
    for (const auto& [number, rest] : paletteCases) {
        std::vector<CVeskoValue> args { intArg(77) };
        args.insert(args.end(), rest.begin(), rest.end());
        runner.world.clearReports();
        EXPECT_EQ(callNative(number, args), std::vector<CVeskoValue> {}) << number;
        EXPECT_EQ(runner.world.errors(), Texts { "Sprite uid 77 doesn't exist\n" }) << number;
    }
}

}
