// The Sprite natives of frames and playback state as a title reads them, with a sentinel below
// their arguments: the natives of the current frame read, while the sprite plays, the frame its next
// step shows; the done flag of an out-of-range frame lasts until the next step; a picture's frame
// rectangle answers for any layer id.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "assets/LumpKind.h"
#include "support/NativeCalls.h"
#include "support/PainterScene.h"
#include "support/SpriteTitle.h"

namespace {

using Values = std::vector<CVeskoValue>;
using Texts = std::vector<std::string>;
using SpriteFrames = SpriteTitle;

// Three frames of one layer: frame f (from 1) a (2f + 2) × (f + 1) cel of colour index 10 + f
// carrying the trigger 100 + f.
std::vector<uint8_t> growingCan()
{
    cangen::CanFileSpec spec = solidCan(3, 8, 4);
    spec.cels.clear();
    for (uint32_t f = 1; f <= 3; ++f) {
        const uint32_t w = 2 * f + 2, h = f + 1;
        spec.cels.push_back(cangen::CanPicture { w, h, false, std::vector<uint16_t>(w * h, uint16_t(10 + f)) });
        spec.animations[0].frames[f - 1].triggers = { 100 + f };
    }
    return cangen::writeCan(spec);
}

// Frame by frame through one pass: the frame on the screen, then what Sprite:getFrame,
// Sprite:xsize, Sprite:ysize, Sprite:trigger and Sprite:triggers with frame 0 and Sprite:detectHit
// give. While the sprite plays each reads the frame its next step shows, as Sprite:getFrame names
// it; once the pass has ended, the frame on the screen.
TEST_F(SpriteFrames, TheCurrentFrameIsTheNextStepsWhileTheSpritePlays)
{
    addAsset(2301, growingCan(), LUMP_CAN);
    const int32_t id = stillSprite(2301);
    call(30002, { intArg(id), floatArg(10.0f), floatArg(10.0f) });
    call(30016, { intArg(id), floatArg(1.0f) });
    // The frame on the screen, by the width drawn: 2f + 2.
    auto frameShown = [&] {
        int width = 0;
        while (screenPixel(10 + width, 10) != 0)
            ++width;
        return (width - 2) / 2;
    };
    const int32_t shown[] = { 1, 2, 3, 3, 3 }, current[] = { 2, 3, 3, 3, 3 };
    for (int t = 0; t < 5; ++t) {
        SCOPED_TRACE(testing::Message() << "tick " << t + 1);
        tick();
        EXPECT_EQ(frameShown(), shown[t]);
        const int32_t f = current[t];
        EXPECT_EQ(callInt(30021, { intArg(id) }), f);
        EXPECT_EQ(callInt(30012, { intArg(id) }), 2 * f + 2);
        EXPECT_EQ(callInt(30013, { intArg(id) }), f + 1);
        EXPECT_EQ(callInt(30037, { intArg(id), intArg(100 + f), intArg(0) }), 1);
        EXPECT_EQ(callInt(30037, { intArg(id), intArg(100 + shown[t]), intArg(0) }), f == shown[t] ? 1 : 0);
        EXPECT_EQ(callInt(30038, { intArg(id), intArg(0) }), 1);
        // The hit rectangle is the current frame's: its right edge at 10 + 2f + 2.
        EXPECT_EQ(callInt(30069, { intArg(id), intArg(10 + 2 * f + 2), intArg(10), intArg(0) }), 1);
        EXPECT_EQ(callInt(30069, { intArg(id), intArg(10 + 2 * f + 3), intArg(10), intArg(0) }), 0);
        EXPECT_EQ(callInt(30032, { intArg(id) }), t < 2 ? 1 : 0);
    }
    EXPECT_EQ(runner.world.errors(), Texts {});
}

// Sprite:done after Sprite:frame asked for a frame the animation lacks gives 1 on a sprite that
// stands still until a frame is shown again, and on a playing sprite only until its next step; a
// playback that has ended gives 1 until a frame is shown again.
TEST_F(SpriteFrames, DoneLastsUntilAFrameIsShownAgain)
{
    addAsset(2302, growingCan(), LUMP_CAN);
    const int32_t id = stillSprite(2302);
    auto done = [&] { return callInt(30033, { intArg(id) }); };
    call(30015, { intArg(id), intArg(99) });
    tick();
    EXPECT_EQ(done(), 1) << "standing still";
    call(30015, { intArg(id), intArg(2) });
    EXPECT_EQ(done(), 0) << "a frame shown";

    call(30029, { intArg(id), intArg(1) });
    call(30016, { intArg(id), floatArg(1.0f) });
    tick();
    call(30015, { intArg(id), intArg(99) });
    EXPECT_EQ(done(), 1) << "playing, before the next step";
    tick();
    EXPECT_EQ(done(), 0) << "playing, after the next step";
    EXPECT_EQ(callInt(30032, { intArg(id) }), 1);
    for (int t = 0; t < 3; ++t)
        tick();
    EXPECT_EQ(callInt(30032, { intArg(id) }), 0);
    EXPECT_EQ(done(), 1) << "the playback ended";
    call(30015, { intArg(id), intArg(2) });
    EXPECT_EQ(done(), 0) << "a frame shown after the end";
    EXPECT_EQ(debugger->warnings.size(), 2u); // the two frames 99
}

// A picture is one frame of one layer, which every layer id names: Sprite:frameBounds gives its
// rectangle from the registration point for -1, -2 and any id, Sprite:isLayerFlippedX and
// Sprite:isLayerFlippedY its flips for any id. A CAN answers only for its layers' ids.
TEST_F(SpriteFrames, APictureAnswersForAnyLayerId)
{
    std::mt19937 random(2303);
    addAsset(2303, imageFileBytes(*makeScenePicture(7, 5, false, false, random)->image), LUMP_IMAGE);
    addAsset(2304, growingCan(), LUMP_CAN);
    const int32_t picture = stillSprite(2303), can = stillSprite(2304);
    call(30091, { intArg(picture), intArg(2), intArg(1) });
    call(30057, { intArg(picture), intArg(1) });
    call(30057, { intArg(can), intArg(1) });
    for (const int32_t layer : { -2, -1, 0, 1, 2, 99, -77 }) {
        SCOPED_TRACE(layer);
        EXPECT_EQ(call(30034, { intArg(picture), intArg(1), intArg(layer) }, 4), intArgs({ -2, -1, 7, 5 }));
        EXPECT_EQ(callInt(30083, { intArg(picture), intArg(layer) }), 1);
        EXPECT_EQ(callInt(30084, { intArg(picture), intArg(layer) }), 0);
        EXPECT_EQ(callInt(30083, { intArg(can), intArg(layer) }), layer == 1 ? 1 : 0);
        const Values canBounds = layer == 1 || layer == -1 || layer == -2 ? intArgs({ 0, 0, 4, 2 }) : intArgs({ 0, 0, 0, 0 });
        EXPECT_EQ(call(30034, { intArg(can), intArg(1), intArg(layer) }, 4), canBounds);
    }
    EXPECT_EQ(runner.world.errors(), Texts {});
}

// Sprite:rate NaN steps every tick, as a rate of 1.0 does; a rate beyond the tick counter's reach
// never steps.
TEST_F(SpriteFrames, RatesOfNaNStepEveryTickAndHugeOnesNever)
{
    addAsset(2305, cangen::writeCan(solidCan(6, 4, 4)), LUMP_CAN);
    for (const float rate : { std::nanf(""), 1.0e30f }) {
        SCOPED_TRACE(rate);
        const int32_t id = stillSprite(2305);
        call(30029, { intArg(id), intArg(-1) });
        call(30016, { intArg(id), floatArg(rate) });
        std::vector<int32_t> frames;
        for (int t = 0; t < 4; ++t) {
            tick();
            frames.push_back(callInt(30021, { intArg(id) }));
        }
        EXPECT_EQ(frames, std::isnan(rate) ? (std::vector<int32_t> { 2, 3, 4, 5 }) : (std::vector<int32_t> { 1, 1, 1, 1 }));
        EXPECT_EQ(callInt(30032, { intArg(id) }), 1);
        call(30004, { intArg(id) });
    }
}

// Sprite:animationBounds of another animation switches to it and back: the sprite comes back on
// frame 1 with its animation's own registration point, its layers whose ids the other animation
// lacks without their flips while a layer both have keeps its flip, and a layer hidden by its
// number shown again while one hidden by its id stays hidden.
TEST_F(SpriteFrames, TheBoundsOfAnotherAnimationSwitchToItAndBack)
{
    cangen::CanFileSpec spec = solidCan(3, 4, 4);
    cangen::CanAnimationSpec& one = spec.animations[0];
    one.layerIds = { 1, 2 };
    one.layerPalettes = { 0, 0 };
    for (cangen::CanFrame& frame : one.frames)
        frame.layers.push_back(frame.layers[0]);
    cangen::CanAnimationSpec two = solidCan(3, 6, 2).animations[0];
    two.id = 2;
    spec.animations.push_back(two);
    addAsset(2306, cangen::writeCan(spec), LUMP_CAN);
    const int32_t id = stillSprite(2306);
    call(30015, { intArg(id), intArg(3) });
    call(30070, { intArg(id), intArg(1), intArg(1) });
    call(30070, { intArg(id), intArg(2), intArg(1) });
    call(30091, { intArg(id), intArg(5), intArg(6) });
    call(30027, { intArg(id), intArg(1) });
    call(30036, { intArg(id), intArg(2) });
    ASSERT_EQ(callInt(30088, { intArg(id), intArg(1) }), 1);
    EXPECT_EQ(call(30028, { intArg(id), intArg(2) }, 4), intArgs({ 0, 0, 6, 2 }));
    EXPECT_EQ(callInt(30089, { intArg(id), intArg(1) }), 1);
    EXPECT_EQ(callInt(30088, { intArg(id), intArg(1) }), 0);
    EXPECT_EQ(callInt(30021, { intArg(id) }), 1);
    EXPECT_EQ(call(30047, { intArg(id) }, 2), intArgs({ 0, 0 }));
    EXPECT_EQ(callInt(30083, { intArg(id), intArg(1) }), 1);
    EXPECT_EQ(callInt(30083, { intArg(id), intArg(2) }), 0);
    EXPECT_EQ(callInt(30065, { intArg(id) }), 1);
    EXPECT_EQ(runner.world.errors(), Texts {});
}

}
