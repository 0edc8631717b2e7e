// CAN animations written by the project's CAN writer: loading and refusing lumps, selecting
// animations and frames, layers, triggers, link points, drawing with palettes, mirroring and
// render states, bounds, hit tests, and damaged data that is refused or skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "assets/LumpKind.h"
#include "assets/formats/CanAnimation.h"
#include "cangen/CanWriter.h"
#include "foundation/LastError.h"
#include "foundation/Memory.h"
#include "support/CanTestLump.h"

namespace {

using cangen::CanAnimationSpec;
using cangen::CanFileSpec;
using cangen::CanFrame;
using cangen::CanPicture;

// Marks a layer with no palette of its own, so that layer draws with the animation's
// defaultPalette.
constexpr uint32_t none = 0xFFFFFFFF;

// Packs an ARGB colour into 16 bits by keeping the top 5 bits of red, the top 6 of green and the
// top 5 of blue, and dropping alpha: red(255) = 0xFFFF0000 gives 0xF800, and 0xFF00FF00 gives
// 0x07E0.
uint16_t to565(uint32_t c)
{
    // Red bits 23..19 land in 15..11, green bits 15..10 in 10..5, and blue bits 7..3 in 4..0.
    return uint16_t(((c >> 8) & 0xF800) | ((c >> 5) & 0x7E0) | ((c >> 3) & 0x1F));
}

// Builds an opaque ARGB colour with i in all three channels, so grey(5) = 0xFF050505; i must be at
// most 255 or it spills into the neighbouring channels.
uint32_t grey(uint32_t i)
{
    return 0xFF000000u | i << 16 | i << 8 | i;
}

// Builds an opaque ARGB colour with i in red only, so red(1) = 0xFF010000.
uint32_t red(uint32_t i)
{
    return 0xFF000000u | i << 16;
}

// Key 0. Cels: 0 a 4×2 block of index 5; 1 a 2×3 picture of 1..6; 2 a 3×1 XRL6 strip; 3 one row of
// width 10 written by hand: skip 3, run 4 of 7, keyed literal 7, key, 9.
// Animation 10 (origin 5, 5): layers id 1 (default palette), id 2 (palette 1), id 0 (default);
// three frames with link points 7 and 8 and triggers {100}, {}, {100, 200}.
// Animation 20 (origin 0, 0): layers id 2 (cel 2, XRL6) and id 3 (cel 3). Animation 30 absent.
// Animation 40 has no frames.
CanFileSpec sampleSpec()
{
    CanFileSpec spec;
    spec.key = 0;
    cangen::CanPalette p0, p1;
    // Palette 0 maps each index to a grey of that level and palette 1 to a red of that level, so a
    // drawn pixel shows both which palette was used and which index was drawn.
    for (uint32_t i = 0; i < 256; ++i) {
        p0[i] = grey(i);
        p1[i] = red(i);
    }
    spec.palettes = { p0, p1 };
    // Cel 0 is eight copies of index 5, so every pixel of layer id 1 reads back as grey(5).
    spec.cels.push_back(CanPicture { 4, 2, false, std::vector<uint16_t>(8, 5) });
    spec.cels.push_back(CanPicture { 2, 3, false, { 1, 2, 3, 4, 5, 6 } });
    // The XRL6 cel holds 16-bit pixel values rather than palette indices, and 16-bit targets
    // receive them unchanged.
    spec.cels.push_back(CanPicture { 3, 1, true, { 0x1111, 0x2222, 0x3333 } });
    spec.rawCels.push_back({ 10, 0, 0, 0, 1, 0, 0, 0, '8', 'L', 'R', 'X', 0, 0, 0, 0, 4, 0, 0, 0, //
        0, 3, 1, 4, 7, 4, 3, 7, 0, 9 });

    CanAnimationSpec a;
    a.id = 10;
    a.originX = 5;
    a.originY = 5;
    a.left = -20;
    a.top = -20;
    a.right = 40;
    a.bottom = 40;
    a.defaultPalette = 0;
    // Layer order within a frame follows these ids, so layer index 0 is id 1, index 1 is id 2 and
    // index 2 is id 0; the tests use both the index and the id forms of the calls.
    a.layerIds = { 1, 2, 0 };
    a.layerPalettes = { none, 1, none };
    a.linkIds = { 7, 8 };
    for (int f = 0; f < 3; ++f) {
        CanFrame frame;
        // Layer index 0 moves one pixel right per frame, placing cel 0 at x 5, 6 and 7 in frames
        // 0, 1 and 2, while the other two layers stay put.
        frame.layers = { { 0, 5 + f, 5 }, { 1, 10, 5 }, { 1, 0, 0 } };
        // Link point 0 moves 4 in x per frame and link point 1 moves 4 in y per frame, so frame 2
        // puts them at (9, 2) and (3, 12).
        frame.links = { { 1 + 4 * f, 2 }, { 3, 4 + 4 * f } };
        a.frames.push_back(frame);
    }
    a.frames[0].triggers = { 100 };
    a.frames[2].triggers = { 100, 200 };
    spec.animations.push_back(a);

    CanAnimationSpec b;
    b.id = 20;
    b.right = b.bottom = 20;
    b.layerIds = { 2, 3 };
    b.layerPalettes = { none, none };
    // One frame: the XRL6 cel at (0, 0) and the hand-written 10-pixel row at (0, 1). Origin (0, 0)
    // makes animation and screen coordinates coincide when it is drawn at (0, 0).
    b.frames.push_back(CanFrame { { { 2, 0, 0 }, { 3, 0, 1 } }, {}, {} });
    spec.animations.push_back(b);

    CanAnimationSpec c;
    c.id = 30;
    c.absent = true;
    spec.animations.push_back(c);

    CanAnimationSpec d;
    d.id = 40;
    d.layerIds = { 1 };
    spec.animations.push_back(d);
    return spec;
}

// A 16-bit draw target of width × height pixels with a stride of 2 × width bytes; each pixel
// starts as 0xAAAA, so any pixel still holding 0xAAAA was not written.
struct Target16 {
    std::vector<uint16_t> pixels;
    PixelBuffer buffer;
    Target16(int width, int height, PixelFormat format = 0x8001)
        : pixels(size_t(width * height), 0xAAAA)
        , buffer { reinterpret_cast<uint8_t*>(pixels.data()), width * 2, width, height, format }
    {
    }
    // Reads one pixel row-major; x and y are not range-checked.
    uint16_t at(int x, int y) const { return pixels[size_t(y * buffer.width + x)]; }
};

// Records what the animation asks of its owner: the last always-redraw setting and how many
// redraws were requested.
class RecordingOwner final : public CSpriteImageOwner {
public:
    void setAlwaysRedraw(bool on) override { alwaysRedraw = on; }
    void redraw() override { ++redraws; }
    bool alwaysRedraw = false;
    int redraws = 0;
};

TEST(CanAnimation, LoadRefusesLumpsThatAreNotGoodCanFiles)
{
    const std::vector<uint8_t> good = cangen::writeCan(sampleSpec());
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        uint32_t kind;
        int code;
    };
    // Copies the good lump and overwrites the 4 bytes at `at` with `value` in host byte order.
    auto patched = [&](size_t at, uint32_t value) {
        std::vector<uint8_t> bytes = good;
        std::memcpy(bytes.data() + at, &value, 4);
        return bytes;
    };
    // The palette count sits 60 bytes in. The two palette offsets follow at 64 and 68, and the cel
    // count at 72, which are the positions the cases below patch.
    const uint32_t paletteCountAt = 28 + 8 * 4;
    const Case cases[] = {
        { "an image lump", good, LUMP_IMAGE, 0x10011 },
        { "wrong tag", patched(0, 0x41434141), LUMP_CAN, 0x1000F },
        { "version 4", patched(4, 4), LUMP_CAN, 0x10010 },
        { "header cut short", std::vector<uint8_t>(good.begin(), good.begin() + 20), LUMP_CAN, 0x1000F },
        { "animation count past the end", patched(24, 0x10000000), LUMP_CAN, 0x1000F },
        { "no palettes", patched(paletteCountAt, 0), LUMP_CAN, 0x1000F },
        { "palette count past the end", patched(paletteCountAt, 0xFFFFFFFF), LUMP_CAN, 0x1000F },
        { "palette past the end", patched(paletteCountAt + 8, uint32_t(good.size() - 100)), LUMP_CAN, 0x1000F },
        { "cel count past the end", patched(paletteCountAt + 12, 0x40000000), LUMP_CAN, 0x1000F },
    };
    // Every refusal is checked for the same three things: the expected error code, no lock left on
    // the lump, and no lump kept by the animation.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestLump lump(c.bytes, c.kind);
        CCanAnimation animation;
        // Clearing the code first means a code seen afterwards was set by this load.
        setLastErrorCode(0);
        EXPECT_FALSE(animation.load(lump.get(), nullptr));
        EXPECT_EQ(getLastErrorCode(), c.code);
        EXPECT_EQ(lump->lockCount, 0);
        EXPECT_EQ(animation.lump(), nullptr);
    }

    CanFileSpec manyPalettes = sampleSpec();
    // The file then holds 1025 copies of palette 0, and this count alone is enough for the load to
    // be refused.
    manyPalettes.palettes.resize(1025, manyPalettes.palettes[0]);
    TestLump tooMany(cangen::writeCan(manyPalettes), LUMP_CAN);
    CCanAnimation refused;
    EXPECT_FALSE(refused.load(tooMany.get(), nullptr));
    EXPECT_EQ(getLastErrorCode(), 0x1000F);

    TestLump lump(good, LUMP_CAN);
    // With the lump-kind hook removed, a good CAN lump is refused with the same code as an image
    // lump. The hook is put back afterwards so that later tests load normally.
    installLumpKindHook(nullptr);
    CCanAnimation animation;
    EXPECT_FALSE(animation.load(lump.get(), nullptr));
    EXPECT_EQ(getLastErrorCode(), 0x10011);
    installLumpKindHook(lumpKindHook);
}

TEST(CanAnimation, VersionsAndTheEmbeddedClassWord)
{
    CanFileSpec spec = sampleSpec();
    // A version 7 file loads with animation 10 selected, and its class-code offset reads back as
    // 0.
    spec.version = 7; // read like version 5: no class-code word
    TestLump v7(cangen::writeCan(spec), LUMP_CAN);
    CCanAnimation animation;
    ASSERT_TRUE(animation.load(v7.get(), nullptr));
    EXPECT_EQ(animation.classCodeOffset(), 0u);
    EXPECT_EQ(animation.currentAnimation(), 10u);

    spec.version = 6;
    std::vector<uint8_t> bytes = cangen::writeCan(spec);
    // The class record is appended after the written file, so its offset equals the file's
    // original size.
    const uint32_t classAt = uint32_t(bytes.size());
    for (uint8_t b : std::initializer_list<uint8_t> { 'C', 'l', 's', 0, 3, 0, 0, 0, 1, 2, 3 })
        bytes.push_back(b);
    // 60 + 4 + 8 + 4 + 16 = 92: the palette count, two palette offsets, the cel count and four cel
    // offsets, because the sample has three built cels plus one raw cel.
    const uint32_t wordAt = 28 + 8 * 4 + 4 + 8 + 4 + 4 * 4; // after the cel table
    struct Case {
        const char* name;
        uint32_t offset;
        size_t cut;
        uint32_t expected;
    };
    // An offset is kept only when the whole class record lies inside the lump. A cut byte, an
    // offset past the end, or a start with no terminating zero before the end all read back as 0,
    // and the load itself still succeeds.
    const Case cases[] = {
        { "class inside the lump", classAt, 0, classAt },
        { "class bytes cut short", classAt, 1, 0 },
        { "offset past the end", 0x7FFFFFFF, 0, 0 },
        { "no terminated name", classAt + 8, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cut is taken off the end, so "class bytes cut short" loses the final byte of the
        // appended record.
        std::vector<uint8_t> v6(bytes.begin(), bytes.end() - long(c.cut));
        std::memcpy(v6.data() + wordAt, &c.offset, 4);
        TestLump lump(v6, LUMP_CAN);
        CCanAnimation six;
        ASSERT_TRUE(six.load(lump.get(), nullptr));
        EXPECT_EQ(six.classCodeOffset(), c.expected);
    }
}

// The animation holds one lock on the lump it shows: loading another lump unlocks the first, and
// destruction unlocks the last.
TEST(CanAnimation, LoadingAgainReleasesTheFirstLump)
{
    TestLump first(cangen::writeCan(sampleSpec()), LUMP_CAN);
    TestLump second(cangen::writeCan(sampleSpec()), LUMP_CAN);
    {
        CCanAnimation animation;
        ASSERT_TRUE(animation.load(first.get(), nullptr));
        EXPECT_EQ(first->lockCount, 1);
        ASSERT_TRUE(animation.load(second.get(), nullptr));
        EXPECT_EQ(first->lockCount, 0);
        EXPECT_EQ(second->lockCount, 1);
    }
    EXPECT_EQ(second->lockCount, 0);
}

TEST(CanAnimation, SelectingAnimationsAndFrames)
{
    TestLump lump(cangen::writeCan(sampleSpec()), LUMP_CAN);
    CCanAnimation animation;
    ASSERT_TRUE(animation.load(lump.get(), nullptr));
    // animationCount counts every record, the absent id 30 and the frameless id 40 included.
    EXPECT_EQ(animation.animationCount, 4);
    EXPECT_EQ(animation.currentAnimation(), 10u);
    EXPECT_EQ(animation.frameCount, 3);
    EXPECT_EQ(animation.layerCount, 3);
    // The origin of animation 10 is (5, 5).
    EXPECT_EQ(animation.regX, 5);
    EXPECT_EQ(animation.savedRegY, 5);
    // The extent is the record's bounds made relative to the origin: -20 - 5 = -25 and 40 - 5 =
    // 35.
    EXPECT_EQ(animation.extent.left, -25);
    EXPECT_EQ(animation.extent.bottom, 35);
    // The returned id array is released by the caller with memFree.
    uint32_t* ids = animation.animationIds();
    EXPECT_EQ(std::vector<uint32_t>(ids, ids + 4), (std::vector<uint32_t> { 10, 20, 30, 40 }));
    memFree(ids);

    animation.setAnimation(20);
    EXPECT_EQ(animation.frameCount, 1);
    // Id 0 goes back to animation 10, the first record, after 20 had been selected.
    animation.setAnimation(0);
    EXPECT_EQ(animation.currentAnimation(), 10u);
    EXPECT_EQ(animation.frameCount, 3);

    EXPECT_FALSE(animation.hasAnimation(30));
    EXPECT_TRUE(animation.hasAnimation(40));
    // An absent, frameless or unknown id still becomes currentAnimation(), but the frames, layers
    // and link points of animation 10 stay in use. That is why link point 0 of frame 2 still reads
    // x 9.
    for (uint32_t unusable : { 30u, 40u, 99u }) {
        SCOPED_TRACE(unusable);
        animation.setAnimation(10);
        animation.setFrame(2);
        animation.setAnimation(unusable);
        EXPECT_EQ(animation.currentAnimation(), unusable);
        EXPECT_EQ(animation.frameCount, 3);
        EXPECT_EQ(animation.layerCount, 3);
        int x = 0, y = 0;
        animation.linkPointAt(0, 2, &x, &y);
        EXPECT_EQ(x, 9);
    }

    animation.setAnimation(10);
    // Frame indices out of range are clamped, by setFrame and by linkPointAt alike: -5 becomes 0
    // and 6 becomes 2.
    const std::pair<int, int> frames[] = { { -5, 0 }, { 1, 1 }, { 6, 2 } };
    for (auto [asked, selected] : frames) {
        animation.setFrame(asked);
        int x = 0, y = 0;
        animation.linkPointAt(0, asked, &x, &y);
        EXPECT_EQ(x, 1 + 4 * selected) << asked;
    }
}

TEST(CanAnimation, AnAnimationWithoutFramesSelectsNothing)
{
    CanFileSpec spec = sampleSpec();
    // With the frameless record first, loading selects an animation with zero frames and zero
    // layers.
    std::swap(spec.animations[0], spec.animations[3]); // the empty one first
    TestLump lump(cangen::writeCan(spec), LUMP_CAN);
    CCanAnimation animation;
    ASSERT_TRUE(animation.load(lump.get(), nullptr));
    EXPECT_EQ(animation.frameCount, 0);
    EXPECT_EQ(animation.layerCount, 0);
    Target16 target(8, 8);
    const RECT clip { 0, 0, 8, 8 };
    animation.setTarget(&target.buffer, &clip);
    // With no frames, each call below must cope with nothing selected: setFrame, draw (an empty
    // rectangle), triggers, link points, render state (null), flip, blend and hit test
    // (transparent).
    animation.setFrame(3);
    RECT drawn { 1, 1, 1, 1 };
    animation.draw(0, 0, &drawn);
    EXPECT_EQ(drawn.right - drawn.left, 0);
    EXPECT_FALSE(animation.hasTriggers(0));
    EXPECT_EQ(animation.linkPointCount(), 0);
    EXPECT_EQ(animation.renderState(), nullptr);
    animation.setFlipX(true);
    animation.setBlend(0.5f, 14);
    EXPECT_TRUE(animation.isTransparentAt(1, 0, 0));
}

TEST(CanAnimation, LayersHiddenByIdStayHiddenAcrossAnimations)
{
    TestLump lump(cangen::writeCan(sampleSpec()), LUMP_CAN);
    CCanAnimation animation;
    ASSERT_TRUE(animation.load(lump.get(), nullptr));
    // Hiding by id is remembered by id: layer id 2 sits at index 1 in animation 10 and at index 0
    // in animation 20, and stays hidden in both.
    animation.hideLayer(2);
    EXPECT_TRUE(animation.isLayerHiddenAt(1));
    animation.setAnimation(20);
    EXPECT_TRUE(animation.isLayerHidden(2));
    EXPECT_FALSE(animation.isLayerHidden(3));
    animation.showLayer(2);
    animation.setAnimation(10);
    EXPECT_FALSE(animation.isLayerHidden(2));

    // Index 0 is layer id 1. Hiding it by index holds only until another animation is selected.
    animation.hideLayerAt(0);
    EXPECT_TRUE(animation.isLayerHidden(1));
    animation.setAnimation(20);
    animation.setAnimation(10);
    EXPECT_FALSE(animation.isLayerHidden(1)) << "hiding by index does not record the id";
    EXPECT_FALSE(animation.isLayerHidden(77));
    EXPECT_FALSE(animation.hasLayer(77));
    uint32_t* ids = animation.layerIds();
    EXPECT_EQ(std::vector<uint32_t>(ids, ids + 3), (std::vector<uint32_t> { 1, 2, 0 }));
    memFree(ids);
}

TEST(CanAnimation, TriggersAndLinkPoints)
{
    TestLump lump(cangen::writeCan(sampleSpec()), LUMP_CAN);
    CCanAnimation animation;
    ASSERT_TRUE(animation.load(lump.get(), nullptr));
    EXPECT_TRUE(animation.hasTriggers(0));
    EXPECT_FALSE(animation.hasTriggers(1));
    // Frame 1 has no triggers, so triggerIds gives null rather than an empty array.
    EXPECT_EQ(animation.triggerIds(1), nullptr);
    EXPECT_EQ(animation.triggerCount(2), 2);
    EXPECT_TRUE(animation.hasTrigger(2, 200));
    EXPECT_FALSE(animation.hasTrigger(0, 200));
    // The trigger array comes back in the order of the frame's triggers and is released by the
    // caller with memFree.
    uint32_t* ids = animation.triggerIds(2);
    ASSERT_NE(ids, nullptr);
    EXPECT_EQ(ids[0], 100u);
    EXPECT_EQ(ids[1], 200u);
    memFree(ids);
    for (int bad : { -1, 3, 1000000 }) {
        EXPECT_FALSE(animation.hasTriggers(bad));
        EXPECT_EQ(animation.triggerIds(bad), nullptr);
    }

    EXPECT_EQ(animation.linkPointCount(), 2);
    EXPECT_EQ(animation.linkPointId(1), 8u);
    // An index past the two link points gives id 0.
    EXPECT_EQ(animation.linkPointId(2), 0u);
    int x = 0, y = 0;
    // Link point index 1 in frame 2 is (3, 4 + 4 × 2) = (3, 12).
    animation.linkPointAt(1, 2, &x, &y);
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 12);
}

TEST(CanAnimation, DrawPlacesLayersWithTheirPalettes)
{
    TestLump lump(cangen::writeCan(sampleSpec()), LUMP_CAN);
    CCanAnimation animation;
    ASSERT_TRUE(animation.load(lump.get(), nullptr));
    Target16 target(32, 24);
    const RECT clip { 0, 0, 32, 24 };
    animation.setTarget(&target.buffer, &clip);
    RECT drawn;
    // Layers are placed at screen = position - origin + draw point. Layer id 1 covers 10..13 ×
    // 10..11, layer id 2 covers 15..16 × 10..12, and layer id 0 covers 5..6 × 5..7. Their union is
    // the rectangle left 5, top 5, right 17, bottom 13.
    animation.draw(10, 10, &drawn); // origin (5, 5) lands on (10, 10)
    EXPECT_EQ(drawn.left, 5);
    EXPECT_EQ(drawn.top, 5);
    EXPECT_EQ(drawn.right, 17);
    EXPECT_EQ(drawn.bottom, 13);
    EXPECT_EQ(target.at(10, 10), to565(grey(5))) << "layer id 1, default palette";
    EXPECT_EQ(target.at(15, 10), to565(red(1))) << "layer id 2, palette 1";
    // Pixel (1, 2) of the 2×3 cel holds 6, drawn through palette 1.
    EXPECT_EQ(target.at(16, 12), to565(red(6)));
    EXPECT_EQ(target.at(6, 7), to565(grey(6))) << "layer id 0 over nothing";
    EXPECT_EQ(target.at(4, 4), 0xAAAA);
    // Column 14 lies between layer id 1, which ends at 13, and layer id 2, which starts at 15, so
    // it stays untouched.
    EXPECT_EQ(target.at(14, 10), 0xAAAA);

    // Mirrored in X about the origin: the 2×3 cel at animation x 10..12 moves to -2..0 (screen
    // 3..5) and is drawn reversed.
    animation.setLayerFlipX(2, true);
    Target16 mirrored(32, 24);
    animation.setTarget(&mirrored.buffer, &clip);
    animation.draw(10, 10, &drawn);
    EXPECT_EQ(drawn.left, 3) << "the returned rectangle is the mirrored one";
    // After the mirror the cel's first column, value 1, lands on screen x 4 and its second column,
    // value 2, on x 3.
    EXPECT_EQ(mirrored.at(3, 10), to565(red(2)));
    EXPECT_EQ(mirrored.at(4, 10), to565(red(1)));
    EXPECT_EQ(mirrored.at(3, 12), to565(red(6)));
    EXPECT_EQ(mirrored.at(15, 10), 0xAAAA);

    // A layer with a rotation set is not drawn, but still counts in the rectangle.
    animation.resetRenderState();
    // After this call and the next, only layer id 1 has its rotation cleared. It is drawn at (10,
    // 10) while layer id 2 is left blank, and the rectangle is still 5..17.
    animation.setRotation(0.5f, true);
    animation.setLayerRotation(1, 0.0f, false);
    Target16 rotated(32, 24);
    animation.setTarget(&rotated.buffer, &clip);
    animation.draw(10, 10, &drawn);
    EXPECT_EQ(rotated.at(15, 10), 0xAAAA);
    EXPECT_EQ(rotated.at(10, 10), to565(grey(5)));
    EXPECT_EQ(drawn.left, 5);
    EXPECT_EQ(drawn.right, 17);
    EXPECT_EQ(animation.layerRenderState(2)->flags, 0x10u);
    animation.setScale(2.0f, false);
    EXPECT_EQ(animation.layerRenderState(1)->flags, 0x08u);
    // A scale of 0 clears the layer's flags back to 0.
    animation.setScale(0.0f, false);
    EXPECT_EQ(animation.layerRenderState(1)->flags, 0u);

    // Every layer hidden: nothing drawn, an empty rectangle.
    animation.resetRenderState();
    for (int i = 0; i < 3; ++i)
        animation.hideLayerAt(i);
    animation.draw(10, 10, &drawn);
    EXPECT_EQ(drawn.right - drawn.left, 0);
}

TEST(CanAnimation, TargetFormatsChooseTheDecoders)
{
    TestLump lump(cangen::writeCan(sampleSpec()), LUMP_CAN);
    CCanAnimation animation;
    ASSERT_TRUE(animation.load(lump.get(), nullptr));
    // On an 8-bit target the XRL6 row is skipped and only the palette-indexed row is written.
    animation.setAnimation(20); // layer 0 XRL6 at (0, 0), layer 1 the hand-made row at (0, 1)

    std::vector<uint8_t> indices(12 * 3, 0xEE);
    PixelBuffer eight { indices.data(), 12, 12, 3, 0x80 };
    const RECT clip { 0, 0, 12, 3 };
    animation.setTarget(&eight, &clip);
    RECT drawn;
    animation.draw(0, 0, &drawn);
    EXPECT_EQ(indices[0], 0xEE) << "an XRL6 cel is not drawn on an 8-bit target";
    const std::vector<uint8_t> row(indices.begin() + 12, indices.begin() + 24);
    // Row 1 of the target: columns 0..2 are skipped, 3..6 take the run of 7, 7 takes the literal
    // 7, 8 is the key and is left alone, and 9 takes 9.
    EXPECT_EQ(row, (std::vector<uint8_t> { 0xEE, 0xEE, 0xEE, 7, 7, 7, 7, 7, 0xEE, 9, 0xEE, 0xEE }));
    // The rectangle still covers both rows, the undrawn XRL6 cel included.
    EXPECT_EQ(drawn.bottom, 2);

    Target16 sixteen(12, 3);
    animation.setTarget(&sixteen.buffer, &clip);
    animation.draw(0, 0, &drawn);
    // XRL6 values reach a 16-bit target unchanged, without a palette.
    EXPECT_EQ(sixteen.at(0, 0), 0x1111);
    EXPECT_EQ(sixteen.at(2, 0), 0x3333);
    EXPECT_EQ(sixteen.at(9, 1), to565(grey(9)));

    // Blended layers: nothing on 8-bit targets, and never an XRL6 cel.
    animation.setBlend(1.0f, 10);
    std::fill(indices.begin(), indices.end(), 0xEE);
    animation.setTarget(&eight, &clip);
    animation.draw(0, 0, &drawn);
    EXPECT_TRUE(std::all_of(indices.begin(), indices.end(), [](uint8_t v) { return v == 0xEE; }));
    Target16 blended(12, 3);
    animation.setTarget(&blended.buffer, &clip);
    animation.draw(0, 0, &drawn);
    EXPECT_EQ(blended.at(0, 0), 0xAAAA);
    // A blended palette cel is still drawn on a 16-bit target, and at amount 1.0 pixel (9, 1)
    // equals the plain palette colour.
    EXPECT_EQ(blended.at(9, 1), to565(grey(9)));
}

// A frame drawn onto pixels that are neither 8-bit indices nor 16 bits wide draws nothing, plain or
// blended: no half pixels in 24- and 32-bit pixels, and nothing past the rows of one-byte pixels of
// an unknown format (an IMAGE file's header may name any). Each block of pixels holds the frame's
// two rows and is allocated to its size exactly, so that a write past the end of the last row is a
// memory checker's report too.
TEST(CanAnimation, TargetsOfOtherPixelSizesReceiveNothing)
{
    TestLump lump(cangen::writeCan(sampleSpec()), LUMP_CAN);
    CCanAnimation animation;
    ASSERT_TRUE(animation.load(lump.get(), nullptr));
    animation.setAnimation(20); // an XRL6 cel on row 0 and an XRL8 cel on row 1, 12 pixels wide
    constexpr int kWidth = 12, kHeight = 2;
    const struct {
        const char* what;
        PixelFormat format;
        int bytesPerPixel;
    } targets[] = {
        { "24-bit", PixelFormatRgb24, 3 },
        { "32-bit", PixelFormatRgb32, 4 },
        { "an unknown format", 0x1234, 1 },
    };
    const RECT clip { 0, 0, kWidth, kHeight };
    for (const auto& target : targets)
        for (const bool blended : { false, true }) {
            SCOPED_TRACE(std::string(target.what) + (blended ? ", blended" : ", plain"));
            animation.resetRenderState();
            if (blended)
                animation.setBlend(1.0f, 10);
            // The byte stride is width × bytesPerPixel, so the buffer is exactly two rows long.
            const size_t size = size_t(kWidth * kHeight * target.bytesPerPixel);
            const std::unique_ptr<uint8_t[]> pixels(new uint8_t[size]);
            std::fill_n(pixels.get(), size, uint8_t(0xEE));
            PixelBuffer buffer { pixels.get(), kWidth * target.bytesPerPixel, kWidth, kHeight, target.format };
            animation.setTarget(&buffer, &clip);
            RECT drawn;
            animation.draw(0, 0, &drawn);
            EXPECT_TRUE(std::all_of(pixels.get(), pixels.get() + size, [](uint8_t v) { return v == 0xEE; }));
        }
}

TEST(CanAnimation, PalettesConvertOnlyWhenTheTargetFormatChanges)
{
    TestLump lump(cangen::writeCan(sampleSpec()), LUMP_CAN);
    CCanAnimation animation;
    ASSERT_TRUE(animation.load(lump.get(), nullptr));
    const RECT clip { 0, 0, 32, 24 };
    Target16 first(32, 24);
    animation.setTarget(&first.buffer, &clip);

    // Change palette 1 entry 1 behind the animation's back: a target of the same format keeps the
    // converted table, one of another format converts again.
    const uint32_t changed = 0xFF00FF00;
    EXPECT_EQ(animation.GetLayerPaletteEntry(2, 1), red(1));
    const uint32_t paletteCountAt = 28 + 8 * 4;
    uint32_t palette1;
    // The offset of palette 1 is read from 68, and its entry 1 sits 4 bytes past its start because
    // each entry takes 4 bytes.
    std::memcpy(&palette1, lump.bytes().data() + paletteCountAt + 8, 4);
    std::memcpy(lump.bytes().data() + palette1 + 4, &changed, 4);
    Target16 same(32, 24);
    animation.setTarget(&same.buffer, &clip);
    RECT drawn;
    animation.draw(10, 10, &drawn);
    EXPECT_EQ(same.at(15, 10), to565(red(1)));
    // A target in another format forces the palettes to be converted again, so the edited entry
    // shows here.
    Target16 other(32, 24, 0x8000);
    animation.setTarget(&other.buffer, &clip);
    animation.draw(10, 10, &drawn);
    EXPECT_EQ(other.at(15, 10), 0x03E0);

    // The layer palette setter writes the lump and refreshes the converted entry.
    animation.SetLayerPaletteEntry(0x102, 1, 0, 0, 255, 0xFF);
    EXPECT_EQ(animation.GetLayerPaletteEntry(2, 1), 0xFF0000FFu);
    animation.draw(10, 10, &drawn);
    EXPECT_EQ(other.at(15, 10), 0x001F);
    // A layer id that no layer has reads as 0.
    EXPECT_EQ(animation.GetLayerPaletteEntry(55, 1), 0u);

    // Index 261 lands on entry 5. Alpha 0x80 is kept in the entry as read, and the drawn pixel
    // shows only red.
    animation.setPaletteEntry(256 + 5, 255, 0, 0, 0x80);
    EXPECT_EQ(animation.getPaletteEntry(5), 0x80FF0000u);
    animation.draw(10, 10, &drawn);
    EXPECT_EQ(other.at(10, 10), 0x7C00);
    // resetPalette brings back the file's value for the entry, grey(5).
    animation.resetPalette();
    EXPECT_EQ(animation.getPaletteEntry(5), grey(5));
}

// A layer palette written through one animation reaches every animation attached to the lump, as
// drawn and as read, each owner redrawing once: on the first palette each animation's own copy
// takes the entry (its other entries stay its own), on another palette the converted tables
// follow without a new target. Once an animation converted only its own palette 0 copy, and the
// others never heard of the change.
TEST(CanAnimation, ALayerPaletteWrittenThroughOneAnimationReachesEveryAnimationOfTheLump)
{
    TestLump lump(cangen::writeCan(sampleSpec()), LUMP_CAN);
    TestLump otherLump(cangen::writeCan(sampleSpec()), LUMP_CAN);
    // owners[i] belongs to the i-th animation below; the redraw counts at the end are read in that
    // order.
    RecordingOwner owners[4];
    CCanAnimation writer, sibling, released, elsewhere;
    ASSERT_TRUE(writer.load(lump.get(), &owners[0]));
    ASSERT_TRUE(sibling.load(lump.get(), &owners[1]));
    ASSERT_TRUE(released.load(lump.get(), &owners[2]));
    ASSERT_TRUE(elsewhere.load(otherLump.get(), &owners[3]));
    // A released animation no longer belongs to the lump, so the palette writes below request no
    // redraw from owners[2].
    released.release();
    const RECT clip { 0, 0, 32, 24 };
    Target16 writerTarget(32, 24), siblingTarget(32, 24);
    writer.setTarget(&writerTarget.buffer, &clip);
    sibling.setTarget(&siblingTarget.buffer, &clip);
    // These give sibling its own copy of palette 0, with entries 5 and 6 changed and alpha 0.
    sibling.setPaletteEntry(5, 0, 0, 255, 0);
    sibling.setPaletteEntry(6, 255, 0, 0, 0);

    // Both writes carry alpha 0, so the entries read back without an alpha byte.
    writer.SetLayerPaletteEntry(1, 5, 0, 255, 0, 0); // layer id 1: the default palette, 0
    writer.SetLayerPaletteEntry(2, 1, 255, 255, 0, 0); // layer id 2: palette 1
    RECT drawn;
    for (CCanAnimation* animation : { &writer, &sibling }) {
        EXPECT_EQ(animation->getPaletteEntry(5), 0x00FF00u);
        EXPECT_EQ(animation->GetLayerPaletteEntry(2, 1), 0xFFFF00u);
        animation->draw(10, 10, &drawn);
    }
    for (const Target16* target : { &writerTarget, &siblingTarget }) {
        EXPECT_EQ(target->at(10, 10), to565(0x00FF00)) << "layer id 1";
        EXPECT_EQ(target->at(15, 10), to565(0xFFFF00)) << "layer id 2";
    }
    // Sibling's entry 6 still holds the value it set, because only entry 5 was written through
    // writer.
    EXPECT_EQ(sibling.getPaletteEntry(6), 0xFF0000u) << "an entry not written stays the animation's own";
    EXPECT_EQ(elsewhere.getPaletteEntry(5), grey(5));
    std::vector<int> redraws;
    for (const RecordingOwner& owner : owners)
        redraws.push_back(owner.redraws);
    // Each write asks writer's owner and sibling's owner for one redraw, which makes 2 each after
    // two writes. The released animation and the one on the other lump ask for none.
    EXPECT_EQ(redraws, (std::vector<int> { 2, 2, 0, 0 }));
}

// A tile-map feature's animation is loaded again without a release between: it holds its lump
// once, and once gone it is no longer among the lump's animations that a palette write reaches.
TEST(CanAnimation, AnAnimationLoadedAgainHoldsItsLumpOnceAndLeavesIt)
{
    TestLump lump(cangen::writeCan(sampleSpec()), LUMP_CAN);
    TestLump otherLump(cangen::writeCan(sampleSpec()), LUMP_CAN);
    RecordingOwner writerOwner, reopenedOwner;
    CCanAnimation writer;
    ASSERT_TRUE(writer.load(lump.get(), &writerOwner));
    {
        CCanAnimation reopened;
        ASSERT_TRUE(reopened.load(lump.get(), &reopenedOwner));
        // Loading the same lump again with the same owner leaves one lock for reopened, plus
        // writer's one, which makes 2.
        ASSERT_TRUE(reopened.load(lump.get(), &reopenedOwner));
        EXPECT_EQ(lump.get()->lockCount, 2);
        writer.SetLayerPaletteEntry(1, 5, 0, 255, 0, 0);
        EXPECT_EQ(reopenedOwner.redraws, 1);
        // Moving to the other lump drops reopened's lock on the first one.
        ASSERT_TRUE(reopened.load(otherLump.get(), &reopenedOwner));
        EXPECT_EQ(lump.get()->lockCount, 1);
        EXPECT_EQ(otherLump.get()->lockCount, 1);
    }
    // Leaving the scope destroys reopened, which unlocks otherLump.
    EXPECT_EQ(otherLump.get()->lockCount, 0);
    // Only writer remains on the lump, so only writer's owner counts a second redraw.
    writer.SetLayerPaletteEntry(1, 6, 255, 0, 0, 0); // reaches no animation that is gone
    EXPECT_EQ(writerOwner.redraws, 2);
    EXPECT_EQ(reopenedOwner.redraws, 1);
}

TEST(CanAnimation, BlendingKeepsTheOwnerRedrawingWhileAnyLayerBlends)
{
    TestLump lump(cangen::writeCan(sampleSpec()), LUMP_CAN);
    RecordingOwner owner;
    CCanAnimation animation;
    ASSERT_TRUE(animation.load(lump.get(), &owner));
    // Any layer with a nonzero blend amount turns alwaysRedraw on. It stays on until the last
    // blended layer is cleared.
    animation.setBlendAt(0, 0.5f, 14);
    animation.setBlendAt(1, 0.5f, 1);
    EXPECT_TRUE(owner.alwaysRedraw);
    animation.setBlendAt(0, 0.0f, 0);
    EXPECT_TRUE(owner.alwaysRedraw);
    animation.setBlendAt(1, 0.0f, 0);
    EXPECT_FALSE(owner.alwaysRedraw);
    // An index outside the layers falls back to layer 0. renderState() points at layer 0's entry
    // of the per-layer states.
    animation.setBlendAt(99, 0.25f, 3); // outside the layers: layer 0
    EXPECT_EQ(animation.renderState()->blendMode, 3u);
}

TEST(CanAnimation, HitTestsWalkTheCel)
{
    TestLump lump(cangen::writeCan(sampleSpec()), LUMP_CAN);
    CCanAnimation animation;
    ASSERT_TRUE(animation.load(lump.get(), nullptr));
    animation.setAnimation(20); // layer id 3: skip 3, run 4 of 7, keyed literal 7, key, 9 on row y = 1
    struct Case {
        int x, y;
        bool transparent;
        uint32_t pixel;
    };
    // Animation 20 has origin (0, 0), so these are the cel's own coordinates shifted down one row.
    // pixelAt gives the raw index, or 0 where the point is transparent.
    const Case cases[] = {
        { 0, 1, true, 0 }, // first column of the skip: the key
        { 3, 1, false, 7 }, // first column of the run
        { 7, 1, false, 7 }, // keyed literal, drawn value
        { 8, 1, true, 0 }, // keyed literal, the key
        { 9, 1, false, 9 },
        { 10, 1, true, 0 }, // right of the cel
        { 3, 0, true, 0 }, // above the cel
        { -1, 1, true, 0 }, // outside the extent
    };
    for (const Case& c : cases) {
        EXPECT_EQ(animation.isTransparentAt(3, c.x, c.y), c.transparent) << c.x << "," << c.y;
        EXPECT_EQ(animation.pixelAt(3, c.x, c.y), c.pixel) << c.x << "," << c.y;
    }
    EXPECT_TRUE(animation.isTransparentAt(9, 3, 1)) << "no layer with the id";
    // The XRL6 cel's middle pixel is opaque and reads back as its raw 16-bit value.
    EXPECT_FALSE(animation.isTransparentAt(2, 1, 0)) << "XRL6 cels are walked as XRL6";
    EXPECT_EQ(animation.pixelAt(2, 1, 0), 0x2222u);
}

TEST(CanAnimation, BoundsQueriesRestoreTheSelection)
{
    TestLump lump(cangen::writeCan(sampleSpec()), LUMP_CAN);
    CCanAnimation animation;
    ASSERT_TRUE(animation.load(lump.get(), nullptr));
    animation.setFrame(1);
    animation.setFlipXAt(2, true); // the layer with id 0
    animation.hideLayerAt(1);
    RECT r;
    // Animation 20, frame 0: the XRL6 cel covers 0..3 on row 0 and the row of width 10 covers
    // 0..10 on row 1, which gives right 10 and bottom 2. Animation 10 stays selected, with the
    // same hidden layer and flip.
    animation.frameBounds(&r, 20, 0);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, 10);
    EXPECT_EQ(r.bottom, 2);
    EXPECT_EQ(animation.currentAnimation(), 10u);
    EXPECT_TRUE(animation.isLayerHiddenAt(1));
    // The render state is an array with one entry per layer. Index 2 keeps the flag set by
    // setFlipXAt.
    EXPECT_EQ(animation.renderState()[2].flags, 1u);
    int x = 0, y = 0;
    animation.linkPointAt(0, 1, &x, &y);
    EXPECT_EQ(x, 5);
    // Link points are read from any frame without selecting it: frame index 1 is still drawn.
    animation.linkPointAt(0, 2, &x, &y);
    EXPECT_EQ(x, 9);
    // Drawing right after the query must match drawing with frame 1 selected again, because
    // reading the link points of frame 2 changed nothing.
    Target16 afterQuery(32, 24), selected(32, 24);
    const RECT clip { 0, 0, 32, 24 };
    animation.setTarget(&afterQuery.buffer, &clip);
    animation.draw(10, 10, &r);
    animation.setFrame(1);
    animation.setTarget(&selected.buffer, &clip);
    animation.draw(10, 10, &r);
    EXPECT_EQ(afterQuery.pixels, selected.pixels);

    // In animation 10, frame 2, layer 0 covers 7..11, layer id 2 covers 10..12 and layer id 0
    // covers 0..2. The union runs from left 0 to right 12.
    animation.frameBounds(&r, 10, 2);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, 12);
    animation.currentFrameBounds(&r, 0);
    EXPECT_EQ(r.right, 9) << "the hidden layer does not count";
    // Layer index 1 of animation 10, frame 0, is the 2×3 cel at (10, 5), so it ends at bottom 8.
    animation.layerBoundsAt(&r, 1, 10, 0);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.bottom, 8);
    // Layer id 2 in animation 20 is the XRL6 cel of width 3 at x 0.
    animation.layerBounds(&r, 2, 20, 0);
    EXPECT_EQ(r.right, 3);
    // Layer index 7 does not exist in animation 10, so the rectangle is empty.
    animation.layerBoundsAt(&r, 7, 10, 0);
    EXPECT_EQ(r.right, 0);
}

// Damaged cels are never drawn (the other layers are); damaged animation records never selected.
TEST(CanAnimation, DamagedCelsAndRecordsAreSkipped)
{
    const std::vector<uint8_t> header = { 2, 0, 0, 0, 1, 0, 0, 0, '8', 'L', 'R', 'X', 0, 0, 0, 0, 4, 0, 0, 0 };
    // Wraps one row of bytes after the fixed 20-byte header; this header gives a width of 2.
    auto cel = [&](std::vector<uint8_t> row) {
        std::vector<uint8_t> bytes = header;
        bytes.insert(bytes.end(), row.begin(), row.end());
        return bytes;
    };
    std::vector<uint8_t> tooWide = cel({ 1, 2, 9 });
    // The second width byte becomes 0x80, so the width reads as 0x8002.
    tooWide[1] = 0x80; // width 32770
    std::vector<uint8_t> rowOutside = cel({ 1, 2, 9 });
    // Byte 16 is the row's offset within the cel. The value 200 points past the end of the cel.
    rowOutside[16] = 200;
    const std::vector<uint8_t> damaged[] = {
        cel({ 3, 2, 9 }), // opcode 3
        cel({ 1, 3, 9 }), // counts past the width
        cel({ 1, 1, 9 }), // counts short of the width
        cel({ 2, 2, 9 }), // literal past the lump's end
        tooWide,
        rowOutside,
        { 2, 0, 0, 0, 2, 0, 0, 0, '8', 'L', 'R', 'X', 0, 0, 0, 0, 8, 0, 0, 0, 8, 0, 0, 0, 1, 2, 9 }, // rows shared
    };
    for (const auto& bad : damaged) {
        CanFileSpec spec = sampleSpec();
        spec.rawCels = { bad };
        // Only animation 10 and its frame 0 are kept. Layer index 1 then draws the damaged cel,
        // which is cel 3 because it follows the three built cels.
        spec.animations.resize(1);
        spec.animations[0].frames.resize(1);
        spec.animations[0].frames[0].layers[1].cel = 3; // the damaged cel
        TestLump lump(cangen::writeCan(spec), LUMP_CAN);
        CCanAnimation animation;
        ASSERT_TRUE(animation.load(lump.get(), nullptr));
        Target16 target(32, 24);
        const RECT clip { 0, 0, 32, 24 };
        animation.setTarget(&target.buffer, &clip);
        RECT drawn;
        animation.draw(10, 10, &drawn);
        EXPECT_EQ(target.at(10, 10), to565(grey(5)));
        EXPECT_EQ(target.at(15, 10), 0xAAAA);
        // The only layer drawn next to the damaged one is layer id 1, which covers screen x
        // 10..13, so the rectangle ends at 14.
        EXPECT_EQ(drawn.right, 14) << "the damaged cel has no rectangle";
        // Layer id 2 sits at (10, 5) in animation coordinates, and its damaged cel counts as
        // transparent there.
        EXPECT_TRUE(animation.isTransparentAt(2, 10, 5));
    }

    CanFileSpec spec = sampleSpec();
    spec.animations[1].frames[0].layers[0].cel = 1000; // no such cel: layer skipped
    // Palette 5 does not exist, so the whole record of animation 20 is refused. Selecting it keeps
    // the layers of animation 10.
    spec.animations[1].layerPalettes = { 5, none }; // no palette 5: record refused
    TestLump lump(cangen::writeCan(spec), LUMP_CAN);
    CCanAnimation animation;
    ASSERT_TRUE(animation.load(lump.get(), nullptr));
    animation.setAnimation(20);
    EXPECT_EQ(animation.layerCount, 3) << "animation 10 stays selected";

    std::vector<uint8_t> bytes = cangen::writeCan(sampleSpec());
    uint32_t record20;
    // The animation table at 28 holds 8-byte entries, each an id and then the record offset.
    // Animation 20's offset is therefore at 28 + 8 + 4 = 40.
    std::memcpy(&record20, bytes.data() + 28 + 8 + 4, 4);
    const uint32_t hugeFrames = 0x01000000;
    // The first word of the record is the frame count. 0x01000000 frames cannot fit in the lump,
    // so selecting the record changes nothing and animation 10's 3 frames stay.
    std::memcpy(bytes.data() + record20, &hugeFrames, 4);
    TestLump cut(bytes, LUMP_CAN);
    CCanAnimation again;
    ASSERT_TRUE(again.load(cut.get(), nullptr));
    again.setAnimation(20);
    EXPECT_EQ(again.frameCount, 3);
}

}
