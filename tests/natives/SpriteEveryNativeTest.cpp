// Every Sprite native called from a title, with a sentinel below its arguments, on the three kinds
// of sprite a title meets: one without an image, one showing a picture and one showing a CAN
// animation stopped on a frame. Each row runs some natives, then one whose results (or, for a
// native that leaves nothing, those of a native that reads what it changed) are compared, as text,
// with what its line in the reference says for each kind.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "assets/LumpKind.h"
#include "support/NativeCalls.h"
#include "support/PainterScene.h"
#include "support/SpriteTitle.h"
#include "vm/VmInterface.h"

namespace {

using Values = std::vector<CVeskoValue>;
using Texts = std::vector<std::string>;

// Asset ids that the picture and the CAN are registered under. The Sprite:getLumpID row expects
// these exact numbers, and PictureAsset also seeds the picture's random generator.
constexpr uint32_t PictureAsset = 2601, CanAsset = 2602;

// Animation 3 (registration point (1, 1), extent {0, 0, 6, 3}) of two layers, ids 1 and 2, with
// links 7 and 8 and three frames:
//   frame 1: a 4 × 2 cel of index 20 at (0, 0), a 2 × 3 cel of 21 at (4, 0); links (1, 1), (2, 2);
//            trigger 100
//   frame 2: the 2 × 3 cel at (0, 0), the 4 × 2 cel at (2, 1); links (3, 1), (4, 2); triggers 101, 102
//   frame 3: a 6 × 1 cel of 22 at (0, 0) and at (0, 2); links (5, 1), (6, 2); no trigger
// Animation 5 (registration point (0, 0), extent {0, 0, 4, 2}): one layer, id 1, one frame of the
// 4 × 2 cel, link 7 at (0, 0).
std::vector<uint8_t> everyNativeCan()
{
    // solidCan supplies only the settings not replaced below, since the cels and the animation
    // list are both overwritten before writing.
    cangen::CanFileSpec spec = solidCan(1, 4, 2);
    // Cels 0, 1 and 2 are named by index in each frame's layer entries. An entry is {cel, x, y},
    // so {1, 4, 0} puts the 2 × 3 cel at (4, 0).
    spec.cels = { { 4, 2, false, std::vector<uint16_t>(8, 20) }, { 2, 3, false, std::vector<uint16_t>(6, 21) },
        { 6, 1, false, std::vector<uint16_t>(6, 22) } };
    cangen::CanAnimationSpec three;
    three.id = 3;
    // The registration point (1, 1) is why the CAN's Sprite:regPoint reads "1 1". It is also why
    // animationBounds(3) reads "-1 -1 6 3": the extent's top-left (0, 0) taken from (1, 1), then
    // the width and height.
    three.originX = three.originY = 1;
    // The extent 6 × 3 is what Sprite:xsize and Sprite:ysize give for the CAN, "6" and "3".
    three.right = 6;
    three.bottom = 3;
    three.layerIds = { 1, 2 };
    three.layerPalettes = { 0, 0 };
    // Link ids pair with each frame's link list by position. In frame 2, link 7 is (3, 1) and link
    // 8 is (4, 2), which the frameRegPoint(7, 2) row reads as "3 1".
    three.linkIds = { 7, 8 };
    // Each frame is {layers, links, triggers}. Frame 2's triggers 101 and 102 are what
    // getTriggers(2) returns as "[101 102]". Frame 3 has none, so triggers(3) reads 0.
    three.frames = {
        { { { 0, 0, 0 }, { 1, 4, 0 } }, { { 1, 1 }, { 2, 2 } }, { 100 } },
        { { { 1, 0, 0 }, { 0, 2, 1 } }, { { 3, 1 }, { 4, 2 } }, { 101, 102 } },
        { { { 2, 0, 0 }, { 2, 0, 2 } }, { { 5, 1 }, { 6, 2 } }, {} },
    };
    cangen::CanAnimationSpec five;
    five.id = 5;
    five.right = 4;
    five.bottom = 2;
    five.layerIds = { 1 };
    five.layerPalettes = { 0 };
    five.linkIds = { 7 };
    // One frame with only cel 0 at (0, 0), link 7 at (0, 0) and no trigger. After
    // Sprite:animation(5), numFrames reads 1 and getFrame reads 1.
    five.frames = { { { { 0, 0, 0 } }, { { 0, 0 } }, {} } };
    // Animation 3 comes first in the list, and it is the one the rows expect on the loaded sprite:
    // getAnimation gives 3, animationBounds(0) gives its bounds, and getAnimations gives "[3 5]".
    spec.animations = { three, five };
    return cangen::writeCan(spec);
}

// A value as a row writes it: an INT32 in decimal, a FLOAT with %g, an INT32 array as its elements
// in brackets ("[]" empty, "null[]" the null array), the null object as "null".
std::string rowText(const CVeskoValue& value)
{
    // The payload is cast to int32_t so negative results print signed. Sprite:order(-7) gives "-7"
    // and setRegPoint(2, -3) gives "2 -3".
    if (value.type == VESKO_INT32)
        return std::to_string(int32_t(value.payload));
    if (value.type == VESKO_FLOAT) {
        char text[32];
        // %g prints the shortest form. ypos after moveBy(1.25, -0.5) from 20 is 19.5 and prints
        // "19.5"; the rate 2.5 prints "2.5".
        std::snprintf(text, sizeof text, "%g", double(floatOfPayload(value.payload)));
        return text;
    }
    // An INT32 array's type is the element type with VESKO_ARRAY_BIT set. A payload of 0 is the
    // null array, written "null[]" so it stays distinct from an empty array's "[]"; the links row
    // expects both forms.
    if (value.type == (VESKO_INT32 | VESKO_ARRAY_BIT)) {
        if (value.payload == 0)
            return "null[]";
        // Elements are read from lo through hi inclusive and separated by single spaces, so a
        // two-element array with bounds 1..2 prints "[7 8]".
        const VeskoArrayInfo info = vmGetArrayInfo(value.payload);
        std::string text = "[";
        for (int32_t i = info.lo; i <= info.hi; ++i)
            text += (i == info.lo ? "" : " ") + std::to_string(int32_t(vmArrayGet(value.payload, i)));
        return text + "]";
    }
    // Only the null object has a text form, as Sprite:attached gives "null". Any other object, or
    // any other type, falls through to the raw line below.
    if (value.type == VESKO_OBJECT && value.payload == 0)
        return "null";
    // Unexpected values print their raw type and payload, so a mismatch shows exactly what came
    // back.
    return "type " + std::to_string(value.type) + ": " + std::to_string(value.payload);
}

// A native and its arguments after the sprite id.
struct Call {
    // The native's number, the arguments that follow the sprite id (run prepends the id), and how
    // many values the call leaves. The count is 0 for natives read back through another one.
    int number;
    Values args = {};
    size_t results = 0;
};

// One line of the reference: calls to make first, the call whose results are compared, and the
// expected text for each kind of sprite.
struct Row {
    const char* what;
    std::vector<Call> before; // run first, each on the sprite
    Call checked;
    // A null expectation skips that kind's comparison. The getImage and getPixel(2, 2, 1) rows
    // leave the picture unchecked.
    const char* bare;    // what `checked` leaves on a sprite without an image,
    const char* picture; // on one showing a 6 × 4 picture,
    const char* can;     // and on one showing the CAN, stopped on frame 2 of animation 3
};

// Registers both assets before every test. The test then makes fresh sprites of them for each row.
class SpriteEveryNative : public SpriteTitle {
protected:
    void SetUp() override
    {
        SpriteTitle::SetUp();
        // Seeding with the asset id makes the 6 × 4 picture the same on every run.
        std::mt19937 random(PictureAsset);
        addAsset(PictureAsset, imageFileBytes(*makeScenePicture(6, 4, false, false, random)->image), LUMP_IMAGE);
        addAsset(CanAsset, everyNativeCan(), LUMP_CAN);
    }
    // The row's calls on a sprite; what the last leaves, as text.
    std::string run(const Row& row, int32_t id)
    {
        // The before calls run in order on the same sprite, and their results are discarded.
        for (const Call& c : row.before) {
            Values args { intArg(id) };
            args.insert(args.end(), c.args.begin(), c.args.end());
            call(c.number, args, c.results);
        }
        Values args { intArg(id) };
        args.insert(args.end(), row.checked.args.begin(), row.checked.args.end());
        std::string text;
        // Results are joined by single spaces. Four values from animationBounds become, for
        // example, "0 0 6 4".
        for (const CVeskoValue& value : call(row.checked.number, args, row.checked.results))
            text += (text.empty() ? "" : " ") + rowText(value);
        return text;
    }
};

TEST_F(SpriteEveryNative, EachNativeOnEachKindOfSpriteDoesWhatItsLineSays)
{
    // These reads serve as the checked call of many rows. Each leaves one value except regPoint,
    // which leaves two.
    const Call hidden { 30007, {}, 1 }, getFrame { 30021, {}, 1 }, done { 30033, {}, 1 },
        getAnimation { 30065, {}, 1 }, regPoint { 30047, {}, 2 }, isFlippedX { 30081, {}, 1 },
        isFlippedY { 30082, {}, 1 }, xpos { 30010, {}, 1 }, ypos { 30011, {}, 1 };
    // Layer reads by id (30083, 30084, 30089) versus isLayerHiddenNum (30088), which takes a layer
    // number. hideLayerNum(2) is expected to show up at number 1 and hideLayerNum(0) at number 0.
    auto isLayerFlippedX = [](int32_t layer) { return Call { 30083, { intArg(layer) }, 1 }; };
    auto isLayerFlippedY = [](int32_t layer) { return Call { 30084, { intArg(layer) }, 1 }; };
    auto isLayerHidden = [](int32_t layer) { return Call { 30089, { intArg(layer) }, 1 }; };
    auto isLayerHiddenNum = [](int32_t index) { return Call { 30088, { intArg(index) }, 1 }; };
    // Every row runs on newly made sprites, so no row's before calls change what a later row sees.
    const Row rows[] = {
        // Placement and visibility. The sprites stand at (20, 20).
        { "Sprite:hidden", {}, hidden, "0", "0", "0" },
        { "Sprite:hide", { { 30008 } }, hidden, "0", "1", "1" },
        { "Sprite:hide twice", { { 30008 }, { 30008 } }, hidden, "0", "1", "1" },
        { "Sprite:hide, Sprite:show", { { 30008 }, { 30009 } }, hidden, "0", "0", "0" },
        { "Sprite:xpos", {}, xpos, "20", "20", "20" },
        { "Sprite:moveBy", { { 30079, { floatArg(1.25f), floatArg(-0.5f) } } }, ypos, "19.5", "19.5", "19.5" },
        { "Sprite:xsize", {}, { 30012, {}, 1 }, "0", "6", "6" },
        { "Sprite:ysize", {}, { 30013, {}, 1 }, "0", "4", "3" },
        { "Sprite:order", { { 30005, { intArg(-7) } } }, { 30019, {}, 1 }, "-7", "-7", "-7" },
        { "Sprite:getLumpID", {}, { 30020, {}, 1 }, "0", "2601", "2602" },
        { "Sprite:getImage", {}, { 30023, {}, 1 }, "0", nullptr, "0" },
        { "Sprite:refresh", { { 30024 } }, hidden, "0", "0", "0" },
        { "Sprite:regPoint", {}, regPoint, "0 0", "0 0", "1 1" },
        { "Sprite:setRegPoint", { { 30091, { intArg(2), intArg(-3) } } }, regPoint, "0 0", "2 -3", "2 -3" },
        { "Sprite:setClipRect, Sprite:clearClipRect",
            { { 30055, { intArg(0), intArg(0), intArg(5), intArg(5) } }, { 30056 } }, hidden, "0", "0", "0" },
        { "Sprite:setUser", { { 30068, { intArg(9) } } }, hidden, "0", "0", "0" },

        // Frames, rate, animations.
        { "Sprite:numFrames", {}, { 30017, {}, 1 }, "0", "1", "3" },
        { "Sprite:getFrame", {}, getFrame, "0", "1", "2" },
        { "Sprite:frame(3)", { { 30015, { intArg(3) } } }, getFrame, "0", "1", "3" },
        { "Sprite:frame(9)", { { 30015, { intArg(9) } } }, done, "0", "1", "1" },
        { "Sprite:rate", { { 30016, { floatArg(2.5f) } } }, { 30022, {}, 1 }, "2.5", "2.5", "2.5" },
        { "Sprite:rate, Sprite:playing", { { 30016, { floatArg(2.5f) } } }, { 30032, {}, 1 }, "1", "1", "1" },
        { "Sprite:getAnimation", {}, getAnimation, "0", "0", "3" },
        { "Sprite:animation(5)", { { 30025, { intArg(5) } } }, getAnimation, "0", "5", "5" },
        { "Sprite:animation(5), Sprite:numFrames", { { 30025, { intArg(5) } } }, { 30017, {}, 1 }, "0", "1", "1" },
        { "Sprite:animation(3)", { { 30025, { intArg(3) } } }, getFrame, "0", "1", "1" },
        { "Sprite:hasAnimation(5)", {}, { 30067, { intArg(5) }, 1 }, "0", "0", "1" },
        { "Sprite:hasAnimation(4)", {}, { 30067, { intArg(4) }, 1 }, "0", "0", "0" },
        { "Sprite:getAnimations", {}, { 30077, {}, 1 }, "[]", "[]", "[3 5]" },
        { "Sprite:animationBounds(3)", {}, { 30028, { intArg(3) }, 4 }, "0 0 0 0", "0 0 6 4", "-1 -1 6 3" },
        { "Sprite:animationBounds(5)", {}, { 30028, { intArg(5) }, 4 }, "0 0 0 0", "0 0 6 4", "0 0 4 2" },
        { "Sprite:animationBounds(0)", {}, { 30028, { intArg(0) }, 4 }, "0 0 0 0", "0 0 6 4", "-1 -1 6 3" },
        { "Sprite:animationBounds(0), Sprite:getAnimation", { { 30028, { intArg(0) }, 4 } }, getAnimation, "0",
            "0", "3" },
        { "Sprite:animationBounds(5), Sprite:getFrame", { { 30028, { intArg(5) }, 4 } }, getFrame, "0", "1", "1" },
        { "Sprite:frameBounds(2, -1)", {}, { 30034, { intArg(2), intArg(-1) }, 4 }, "0 0 0 0", "0 0 0 0",
            "-1 -1 6 3" },
        { "Sprite:frameBounds(1, -1)", {}, { 30034, { intArg(1), intArg(-1) }, 4 }, "0 0 0 0", "0 0 6 4",
            "-1 -1 6 3" },
        { "Sprite:frameBounds(1, 2)", {}, { 30034, { intArg(1), intArg(2) }, 4 }, "0 0 0 0", "0 0 6 4",
            "3 -1 2 3" },
        { "Sprite:hideLayer(2), Sprite:frameBounds(2, -2)", { { 30027, { intArg(2) } } },
            { 30034, { intArg(2), intArg(-2) }, 4 }, "0 0 0 0", "0 0 0 0", "-1 -1 2 3" },

        // Playback patterns and state.
        { "Sprite:getLoop", {}, { 30030, {}, 1 }, "1", "1", "1" },
        { "Sprite:loop(4)", { { 30029, { intArg(4) } } }, { 30030, {}, 1 }, "4", "4", "4" },
        { "Sprite:reverse(2)", { { 30085, { intArg(2) } } }, getFrame, "0", "1", "3" },
        { "Sprite:rangeLoop(2, 3, 1)", { { 30086, { intArg(2), intArg(3), intArg(1) } } }, getFrame, "0", "1",
            "2" },
        { "Sprite:pingPong(1)", { { 30087, { intArg(1) } } }, getFrame, "0", "1", "1" },
        { "Sprite:getCurrentLoop", {}, { 30031, {}, 1 }, "0", "0", "0" },
        { "Sprite:done", {}, done, "0", "0", "0" },

        // Layers.
        { "Sprite:hideLayer(2)", { { 30027, { intArg(2) } } }, isLayerHidden(2), "0", "0", "1" },
        { "Sprite:hideLayer(2), Sprite:showLayer(2)", { { 30027, { intArg(2) } }, { 30026, { intArg(2) } } },
            isLayerHidden(2), "0", "0", "0" },
        { "Sprite:hideLayerNum(2)", { { 30036, { intArg(2) } } }, isLayerHiddenNum(1), "0", "0", "1" },
        { "Sprite:hideLayerNum(2), Sprite:showLayerNum(2)", { { 30036, { intArg(2) } }, { 30035, { intArg(2) } } },
            isLayerHiddenNum(1), "0", "0", "0" },
        { "Sprite:hideLayerNum(0), Sprite:showLayerNum(0)", { { 30036, { intArg(0) } }, { 30035, { intArg(0) } } },
            isLayerHiddenNum(0), "0", "0", "0" },
        { "Sprite:isLayerHiddenNum(-1)", {}, isLayerHiddenNum(-1), "0", "0", "0" },
        { "Sprite:hasLayer(2)", {}, { 30066, { intArg(2) }, 1 }, "0", "0", "1" },
        { "Sprite:hasLayer(3)", {}, { 30066, { intArg(3) }, 1 }, "0", "0", "0" },
        { "Sprite:getLayerIDs", {}, { 30078, {}, 1 }, "[]", "[]", "[1 2]" },

        // Triggers of frame 2, the current frame.
        { "Sprite:trigger(101, 0)", {}, { 30037, { intArg(101), intArg(0) }, 1 }, "0", "0", "1" },
        { "Sprite:trigger(100, 1)", {}, { 30037, { intArg(100), intArg(1) }, 1 }, "0", "0", "1" },
        { "Sprite:trigger(100, 4)", {}, { 30037, { intArg(100), intArg(4) }, 1 }, "0", "0", "0" },
        { "Sprite:triggers(0)", {}, { 30038, { intArg(0) }, 1 }, "0", "0", "1" },
        { "Sprite:triggers(3)", {}, { 30038, { intArg(3) }, 1 }, "0", "0", "0" },
        { "Sprite:getTriggers(2)", {}, { 30090, { intArg(2) }, 1 }, "0", "0", "[101 102]" },
        { "Sprite:getTriggers(3)", {}, { 30090, { intArg(3) }, 1 }, "0", "0", "0" },
        { "Sprite:getTriggers(0)", {}, { 30090, { intArg(0) }, 1 }, "0", "0", "0" },

        // Links.
        { "Sprite:hasLink(7)", {}, { 30045, { intArg(7), intArg(0) }, 1 }, "0", "0", "1" },
        { "Sprite:hasLink(1)", {}, { 30045, { intArg(1), intArg(0) }, 1 }, "0", "1", "0" },
        { "Sprite:links", {}, { 30046, {}, 1 }, "null[]", "[1]", "[7 8]" },
        { "Sprite:frameRegPoint(7, 2)", {}, { 30048, { intArg(7), intArg(2) }, 2 }, "0 0", "0 0", "3 1" },
        { "Sprite:frameRegPoint(8, 1)", {}, { 30048, { intArg(8), intArg(1) }, 2 }, "0 0", "0 0", "2 2" },
        { "Sprite:frameRegPoint(1, 1)", {}, { 30048, { intArg(1), intArg(1) }, 2 }, "0 0", "0 0", "0 0" },
        { "Sprite:frameRegPoint(7, 0)", {}, { 30048, { intArg(7), intArg(0) }, 2 }, "0 0", "0 0", "0 0" },
        { "Sprite:frameRegPoint(7, 4)", {}, { 30048, { intArg(7), intArg(4) }, 2 }, "0 0", "0 0", "0 0" },
        { "Sprite:attached(7)", {}, { 30049, { intArg(7) }, 1 }, "null", "null", "null" },
        { "Sprite:hasParent", {}, { 30054, {}, 1 }, "0", "0", "0" },

        // Render state.
        { "Sprite:flipX", { { 30057, { intArg(1) } } }, isFlippedX, "0", "1", "1" },
        { "Sprite:flipY", { { 30058, { intArg(1) } } }, isFlippedY, "0", "1", "1" },
        { "Sprite:flipXY", { { 30059, { intArg(1) } } }, isFlippedY, "0", "1", "1" },
        { "Sprite:flipXY, Sprite:resetRenderSate", { { 30059, { intArg(1) } }, { 30076 } }, isFlippedX, "0", "0",
            "0" },
        { "Sprite:flipXLayer(2)", { { 30070, { intArg(2), intArg(1) } } }, isLayerFlippedX(2), "0", "1", "1" },
        { "Sprite:flipXLayer(2), Sprite:isFlippedX", { { 30070, { intArg(2), intArg(1) } } }, isFlippedX, "0", "1",
            "0" },
        { "Sprite:flipYLayer(2)", { { 30071, { intArg(2), intArg(1) } } }, isLayerFlippedY(2), "0", "1", "1" },
        { "Sprite:flipXYLayer(1)", { { 30072, { intArg(1), intArg(1) } } }, isLayerFlippedY(1), "0", "1", "1" },
        { "Sprite:isLayerFlippedX(3)", { { 30059, { intArg(1) } } }, isLayerFlippedX(3), "0", "1", "0" },
        { "Sprite:rotate, scale, blend", { { 30060, { floatArg(45.0f), intArg(1) } },
            { 30061, { floatArg(2.0f), intArg(0) } }, { 30062, { floatArg(0.5f), intArg(1) } } },
            hidden, "0", "0", "0" },
        { "Sprite:rotateLayer, scaleLayer, blendLayer", { { 30073, { intArg(2), floatArg(45.0f), intArg(0) } },
            { 30074, { intArg(2), floatArg(2.0f), intArg(1) } }, { 30075, { intArg(2), floatArg(0.5f), intArg(6) } } },
            hidden, "0", "0", "0" },

        // Palettes: the picture has 16-bit pixels and no palette.
        { "Sprite:setPaletteEntry, Sprite:paletteRamp, Sprite:adjustPalette",
            { { 30053, { intArg(20), intArg(0x112233) } },
                { 30050, { intArg(21), intArg(22), intArg(0), intArg(0x102030) } },
                { 30063, { intArg(1), intArg(10), intArg(0), intArg(0) } } },
            hidden, "0", "0", "0" },

        // Pixels and hits: points from the registration point (1, 1) of the CAN.
        { "Sprite:isPixelTransparent(1, 0, 0)", {}, { 30064, { intArg(1), intArg(0), intArg(0) }, 1 }, "0", "0",
            "0" },
        { "Sprite:isPixelTransparent(1, 4, -1)", {}, { 30064, { intArg(1), intArg(4), intArg(-1) }, 1 }, "0", "0",
            "1" },
        { "Sprite:getPixel(2, 2, 1)", {}, { 30080, { intArg(2), intArg(2), intArg(1) }, 1 }, "0", nullptr, "20" },
        { "Sprite:getPixel(2, 9, 0)", {}, { 30080, { intArg(2), intArg(9), intArg(0) }, 1 }, "0", "0", "0" },
        { "Sprite:detectHit at (20, 20)", {}, { 30069, { intArg(20), intArg(20), intArg(0) }, 1 }, "0", "1", "1" },
        { "Sprite:detectHit of layer 2 at (21, 20)", {}, { 30069, { intArg(21), intArg(20), intArg(2) }, 1 }, "0",
            "1", "1" },
        { "Sprite:detectHit of layer 2 at (20, 20)", {}, { 30069, { intArg(20), intArg(20), intArg(2) }, 1 }, "0",
            "1", "0" },
        { "Sprite:hide, Sprite:detectHit", { { 30008 } }, { 30069, { intArg(20), intArg(20), intArg(0) }, 1 }, "0",
            "0", "0" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A sprite without an image comes from 30001 with no arguments; the picture and the CAN
        // come from stillSprite. All three exist together while the row runs.
        const int32_t bare = callInt(30001, {}), picture = stillSprite(PictureAsset), can = stillSprite(CanAsset);
        // Only the CAN is stopped on frame 2. That is why getFrame reads "2" for it and the
        // trigger, triggers and getTriggers rows read frame 2's triggers as the current frame's.
        call(30015, { intArg(can), intArg(2) });
        // All three stand at (20, 20). The xpos row reads "20", and the detectHit rows probe at
        // and beside this point.
        for (const int32_t id : { bare, picture, can })
            call(30002, { intArg(id), floatArg(20.0f), floatArg(20.0f) });
        // Earlier reports are cleared, so the check below counts only errors raised by this row's
        // calls.
        runner.world.clearReports();
        // The row runs on the bare sprite, then the picture, then the CAN. Each gets its own copy
        // of the before calls.
        const std::string left[] = { run(row, bare), run(row, picture), run(row, can) };
        EXPECT_EQ(left[0], row.bare) << "without an image";
        // Rows with a null picture expectation compare only the bare and CAN results.
        if (row.picture) {
            EXPECT_EQ(left[1], row.picture) << "a picture";
        }
        EXPECT_EQ(left[2], row.can) << "a CAN";
        // Every row, including those whose arguments name frames, layers or links a sprite lacks,
        // must raise no error.
        EXPECT_EQ(runner.world.errors(), Texts {});
        // Called straight after each row's checks with no arguments, before the next row makes its
        // sprites.
        callNative(30014, {});
    }
}

}
