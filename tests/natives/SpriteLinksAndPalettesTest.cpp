// The Sprite natives of links, flips, pixel reads and hit tests, called from titles with a sentinel
// below their arguments: link points that follow the flips of the whole image through animation
// changes, registration points and layer flips, with the sprites hanging on them; pixel reads
// relative to the registration point as it is now; hit tests on the rectangle as each kind of
// image is drawn, flipped or not.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "assets/Image.h"
#include "assets/LumpKind.h"
#include "pixels/PixelFormat.h"
#include "support/NativeCalls.h"
#include "support/PainterScene.h"
#include "support/SpriteTitle.h"
#include "vm/VeskoValue.h"
#include "vm/VmInterface.h"

namespace {

using Values = std::vector<CVeskoValue>;
using Texts = std::vector<std::string>;

// Animations 1 and 2 of one layer (id 1), one frame each: an 8 × 4 cel of colour index 10 at
// (0, 0), the registration point (2, 1); link 7 at (6, 3) in animation 1 and at (5, 2) in 2.
std::vector<uint8_t> linkedCan()
{
    cangen::CanFileSpec spec = solidCan(1, 8, 4);
    cangen::CanAnimationSpec& one = spec.animations[0];
    one.originX = 2;
    one.originY = 1;
    one.frames[0].links = { { 6, 3 } };
    cangen::CanAnimationSpec two = one;
    two.id = 2;
    two.frames[0].links = { { 5, 2 } };
    spec.animations.push_back(two);
    return cangen::writeCan(spec);
}

class SpriteLinks : public SpriteTitle {
protected:
    void SetUp() override
    {
        SpriteTitle::SetUp();
        holder = uint32_t(runner.world.load(".class Holder\n", "Holder"));
    }
    // A 6 × 4 picture as an IMAGE asset.
    void addPicture(uint32_t asset)
    {
        std::mt19937 random(asset);
        addAsset(asset, imageFileBytes(*makeScenePicture(6, 4, false, false, random)->image), LUMP_IMAGE);
    }
    // Hangs child by its link childLink on the parent's link parentLink, from a title.
    void hang(int32_t parent, int32_t parentLink, int32_t child, int32_t childLink)
    {
        call(30041,
            { intArg(parent), intArg(parentLink), intArg(child), intArg(childLink),
                objectArg(vmNewObject(holder, nullptr)) });
    }
    Values pair(int32_t x, int32_t y) { return { intArg(x), intArg(y) }; }

    uint32_t holder = 0;
};

// A step of a case: a native with its arguments after the sprite id, and how many values it leaves.
struct Step {
    int number;
    Values args;
    size_t results = 0;
};

// A parent at (40, 20) flipped and changed step by step, a picture hanging by its link 1 on the
// parent's link: the link point Sprite:frameRegPoint gives and where the picture hangs. The link
// points stay mirrored as the image is while an animation is selected again (the image keeps its
// flips; the points were taken anew unmirrored, the hanging picture jumped back, and a later unflip
// mirrored them the wrong way); they turn when the whole image flips, even after one layer was
// flipped on its own (the image's flag said they were turned already); they move with the
// registration point they are mirrored about, and the hanging picture follows a registration
// point set on its parent (it stayed where it hung). A flipped picture's link point stays at its
// corner, as the picture is mirrored within its own rectangle (it was mirrored about the
// registration point: 6, 0 for the point (3, 0)).
TEST_F(SpriteLinks, LinkPointsFollowTheFlipsOfTheWholeImageThroughEveryChange)
{
    addAsset(2101, linkedCan(), LUMP_CAN);
    addPicture(2102);
    const Step flipX { 30057, { intArg(1) } }, unflipX { 30057, { intArg(0) } }, flipY { 30058, { intArg(1) } },
        unflipY { 30058, { intArg(0) } }, flipXY { 30059, { intArg(1) } };
    struct Case {
        const char* what;
        uint32_t parentAsset;
        int32_t link;
        std::vector<Step> steps;
        int32_t linkX, linkY; // Sprite:frameRegPoint(parent, link, 1)
    };
    // The CAN's registration point is (2, 1): a link point (6, 3) mirrored about it is (-2, -1).
    const Case cases[] = {
        { "CAN as loaded", 2101, 7, {}, 6, 3 },
        { "CAN flipped in X", 2101, 7, { flipX }, -2, 3 },
        { "flipped in X, then Sprite:animation(0)", 2101, 7, { flipX, { 30025, { intArg(0) } } }, -2, 3 },
        { "flipped in X, Sprite:animation(0), unflipped", 2101, 7, { flipX, { 30025, { intArg(0) } }, unflipX }, 6,
            3 },
        { "flipped in Y, then the bounds of animation 2", 2101, 7, { flipY, { 30028, { intArg(2) }, 4 } }, 6, -1 },
        { "flipped in Y, the bounds of animation 2, unflipped", 2101, 7,
            { flipY, { 30028, { intArg(2) }, 4 }, unflipY }, 6, 3 },
        { "flipped in X and Y, then Sprite:animation(2)", 2101, 7, { flipXY, { 30025, { intArg(2) } } }, -1, 0 },
        { "its layer flipped, then the whole", 2101, 7, { { 30070, { intArg(1), intArg(1) } }, flipX }, -2, 3 },
        { "its layer flipped, then the whole unflipped", 2101, 7, { { 30070, { intArg(1), intArg(1) } }, unflipX },
            6, 3 },
        { "registration point set", 2101, 7, { { 30091, { intArg(4), intArg(1) } } }, 6, 3 },
        { "flipped in X, registration point set", 2101, 7, { flipX, { 30091, { intArg(4), intArg(1) } } }, 2, 3 },
        { "registration point set, flipped in X", 2101, 7, { { 30091, { intArg(4), intArg(1) } }, flipX }, 2, 3 },
        { "flipped, reset", 2101, 7, { flipXY, { 30076, {} } }, 6, 3 },
        { "picture as loaded", 2102, 1, {}, 0, 0 },
        { "picture with a registration point, flipped", 2102, 1, { { 30091, { intArg(3), intArg(0) } }, flipXY }, 0,
            0 },
        { "picture flipped, then a registration point", 2102, 1, { flipXY, { 30091, { intArg(3), intArg(2) } } }, 0,
            0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t parent = stillSprite(c.parentAsset), child = stillSprite(2102);
        call(30002, { intArg(parent), floatArg(40.0f), floatArg(20.0f) });
        hang(parent, c.link, child, 1);
        for (const Step& step : c.steps) {
            Values args { intArg(parent) };
            args.insert(args.end(), step.args.begin(), step.args.end());
            call(step.number, args, step.results);
        }
        EXPECT_EQ(call(30048, { intArg(parent), intArg(c.link), intArg(1) }, 2), pair(c.linkX, c.linkY));
        // The picture's corner lies on the link point, drawn where the parent's image puts it.
        const Values reg = call(30047, { intArg(parent) }, 2);
        ASSERT_EQ(reg.size(), 2u);
        const float x = 40.0f - float(int32_t(reg[0].payload)) + float(c.linkX);
        const float y = 20.0f - float(int32_t(reg[1].payload)) + float(c.linkY);
        EXPECT_EQ(call(30010, { intArg(child) }, 1), Values { floatArg(x) });
        EXPECT_EQ(call(30011, { intArg(child) }, 1), Values { floatArg(y) });
        EXPECT_EQ(runner.world.errors(), Texts {});
        call(30042, { intArg(parent), intArg(child) });
        call(30004, { intArg(child) });
        call(30004, { intArg(parent) });
    }
}

// A flipped animation hanging by one of its link points keeps its place when it is detached: its
// registration point comes back and its drawing moves, not the sprite. (The point came back while
// it still hung, which pinned it again by its link point mirrored about the point given back.)
TEST_F(SpriteLinks, AFlippedChildKeepsItsPlaceWhenItIsDetached)
{
    addAsset(2111, linkedCan(), LUMP_CAN);
    addPicture(2112);
    const int32_t parent = stillSprite(2112), child = stillSprite(2111);
    call(30002, { intArg(parent), floatArg(40.0f), floatArg(20.0f) });
    call(30057, { intArg(child), intArg(1) });
    hang(parent, 1, child, 7);
    // Its link (6, 3) mirrored about the registration point 0, 0 it has while it hangs: (-6, 3).
    EXPECT_EQ(call(30048, { intArg(child), intArg(7), intArg(1) }, 2), pair(-6, 3));
    EXPECT_EQ(call(30010, { intArg(child) }, 1), Values { floatArg(46.0f) });
    call(30043, { intArg(child) });
    EXPECT_EQ(call(30047, { intArg(child) }, 2), pair(2, 1));
    EXPECT_EQ(call(30048, { intArg(child), intArg(7), intArg(1) }, 2), pair(-2, 3));
    EXPECT_EQ(call(30010, { intArg(child) }, 1), Values { floatArg(46.0f) });
    EXPECT_EQ(call(30011, { intArg(child) }, 1), Values { floatArg(17.0f) });
    EXPECT_EQ(runner.world.errors(), Texts {});
}

// Three frames of one layer: frame f (from 1) a (2f + 2) × 2 cel of colour index 10 + f at (0, 0)
// with link 7 at (10f, 20).
std::vector<uint8_t> walkingLinkCan()
{
    cangen::CanFileSpec spec = solidCan(3, 8, 2);
    spec.cels.clear();
    for (uint32_t f = 1; f <= 3; ++f) {
        const uint32_t w = 2 * f + 2;
        spec.cels.push_back(cangen::CanPicture { w, 2, false, std::vector<uint16_t>(w * 2, uint16_t(10 + f)) });
        spec.animations[0].frames[f - 1].links = { { int32_t(10 * f), 20 } };
    }
    return cangen::writeCan(spec);
}

// Pictures hanging on playing parents sit on the link point of the frame their parent shows, frame
// after frame: five pairs side by side, each picture playing too, so that the sprite update steps
// some parents before their picture and some after, at rate 1 and at rate 2 with the parents moved
// between their steps. (A
// picture hung on the link point of its parent's next frame whenever it was placed after the parent
// had stepped.)
TEST_F(SpriteLinks, AHangingSpriteSitsOnTheLinkPointOfTheFrameItsParentShows)
{
    addAsset(2401, walkingLinkCan(), LUMP_CAN);
    addPicture(2402);
    struct Case {
        const char* what;
        float rate;
        float moveEachTick;
    };
    const Case cases[] = { { "rate 1", 1.0f, 0.0f }, { "rate 2, moved every tick", 2.0f, 1.0f } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::pair<int32_t, int32_t>> pairs; // parent, picture
        for (int i = 0; i < 5; ++i) {
            const int32_t first = stillSprite(i % 2 ? 2402 : 2401), second = stillSprite(i % 2 ? 2401 : 2402);
            const auto [parent, child] = i % 2 ? std::pair { second, first } : std::pair { first, second };
            call(30002, { intArg(parent), floatArg(float(1 + 16 * i)), floatArg(4.0f) });
            hang(parent, 7, child, 1);
            call(30029, { intArg(child), intArg(-1) });
            call(30016, { intArg(child), floatArg(1.0f) });
            call(30029, { intArg(parent), intArg(-1) });
            call(30016, { intArg(parent), floatArg(c.rate) });
            pairs.emplace_back(parent, child);
        }
        for (int t = 0; t < 9; ++t) {
            SCOPED_TRACE(testing::Message() << "tick " << t + 1);
            for (const auto& [parent, child] : pairs)
                if (c.moveEachTick != 0.0f)
                    call(30079, { intArg(parent), floatArg(c.moveEachTick), floatArg(0.0f) });
            tick();
            for (const auto& [parent, child] : pairs) {
                const int parentX = int(floatOfPayload(callNative(30010, { intArg(parent) }).at(0).payload));
                int width = 0;
                while (screenPixel(parentX + width, 4) != 0)
                    ++width;
                const int shown = (width - 2) / 2;
                ASSERT_GE(shown, 1);
                EXPECT_EQ(callNative(30010, { intArg(child) }), Values { floatArg(float(parentX + 10 * shown)) })
                    << "parent " << parent;
                EXPECT_EQ(callNative(30011, { intArg(child) }), Values { floatArg(24.0f) }) << "parent " << parent;
            }
        }
        for (const auto& [parent, child] : pairs) {
            call(30042, { intArg(parent), intArg(child) });
            call(30004, { intArg(child) });
            call(30004, { intArg(parent) });
        }
    }
    EXPECT_EQ(runner.world.errors(), Texts {});
}

// A 4 × 3 cel of colour index 30 with one transparent pixel (the key, 5) at (1, 1), its top-left at
// (0, 0) of the animation, whose registration point is (2, 1).
std::vector<uint8_t> holedCan()
{
    cangen::CanFileSpec spec = solidCan(1, 4, 3);
    spec.key = 5;
    spec.cels[0].pixels.assign(12, 30);
    spec.cels[0].pixels[1 * 4 + 1] = 5;
    spec.animations[0].originX = 2;
    spec.animations[0].originY = 1;
    return cangen::writeCan(spec);
}

// Sprite:isPixelTransparent and Sprite:getPixel read the point relative to the registration point
// as it is now: as loaded, set by Sprite:setRegPoint, or 0, 0 while the sprite hangs on a parent.
// Over a square around the cel each point reads the cel's pixel at the point plus the
// registration point: opaque 30, the key 5 in the hole, transparent 0 outside (opaque pixels read as
// transparent wherever the point fell outside the animation's extent about the loaded point).
TEST_F(SpriteLinks, PixelReadsAreRelativeToTheRegistrationPointAsItIsNow)
{
    addAsset(2201, holedCan(), LUMP_CAN);
    addPicture(2202);
    struct Case {
        const char* what;
        std::vector<Step> steps; // on the sprite
        bool hanging;
        int32_t regX, regY;
    };
    const Case cases[] = {
        { "as loaded", {}, false, 2, 1 },
        { "Sprite:setRegPoint(0, 0)", { { 30091, { intArg(0), intArg(0) } } }, false, 0, 0 },
        { "Sprite:setRegPoint(3, 2)", { { 30091, { intArg(3), intArg(2) } } }, false, 3, 2 },
        { "Sprite:setRegPoint(-4, 5)", { { 30091, { intArg(-4), intArg(5) } } }, false, -4, 5 },
        { "hanging on a parent", {}, true, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t id = stillSprite(2201), parent = stillSprite(2202);
        for (const Step& step : c.steps) {
            Values args { intArg(id) };
            args.insert(args.end(), step.args.begin(), step.args.end());
            call(step.number, args, step.results);
        }
        if (c.hanging)
            hang(parent, 1, id, 7);
        ASSERT_EQ(call(30047, { intArg(id) }, 2), pair(c.regX, c.regY));
        // One point from a title, the square by the handlers.
        EXPECT_EQ(callInt(30064, { intArg(id), intArg(1), intArg(-c.regX), intArg(-c.regY) }), 0);
        EXPECT_EQ(callInt(30080, { intArg(id), intArg(1), intArg(-c.regX), intArg(-c.regY) }), 30);
        for (int y = -8; y <= 8; ++y)
            for (int x = -8; x <= 8; ++x) {
                const int ax = x + c.regX, ay = y + c.regY;
                const bool inCel = ax >= 0 && ax < 4 && ay >= 0 && ay < 3;
                const bool hole = ax == 1 && ay == 1;
                const int32_t pixel = !inCel ? 0 : hole ? 5 : 30;
                ASSERT_EQ(callForInt(30064, { intArg(id), intArg(1), intArg(x), intArg(y) }), inCel && !hole ? 0 : 1)
                    << "(" << x << ", " << y << ")";
                ASSERT_EQ(callForInt(30080, { intArg(id), intArg(1), intArg(x), intArg(y) }), pixel)
                    << "(" << x << ", " << y << ")";
            }
        if (c.hanging)
            call(30042, { intArg(parent), intArg(id) });
        call(30004, { intArg(id) });
        call(30004, { intArg(parent) });
    }
    EXPECT_EQ(runner.world.errors(), Texts {});
}

// A picture's pixels read from its top-left corner whatever the layer id, as they are stored, at
// every depth but 24, whose pixels Sprite:getPixel does not read (0 everywhere); 0 outside the
// picture at every depth.
TEST_F(SpriteLinks, APicturesPixelsReadAsStoredExceptTwentyFourBitOnes)
{
    const PixelFormat formats[] = { PixelFormatIndexed8, PixelFormatRgb565, PixelFormatRgb24, PixelFormatRgb32 };
    uint32_t asset = 2500;
    for (const PixelFormat format : formats) {
        SCOPED_TRACE(int(format));
        ++asset;
        // A 4 × 3 IMAGE asset whose bytes count up from 1.
        CImage picture;
        ASSERT_TRUE(picture.create(4, 3, format, 0));
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < picture.buffer.pitch; ++x)
                picture.pixels[y * picture.buffer.pitch + x] = uint8_t(1 + y * picture.buffer.pitch + x);
        addAsset(asset, imageFileBytes(picture), LUMP_IMAGE);
        const int32_t id = stillSprite(asset);
        call(30091, { intArg(id), intArg(2), intArg(2) });
        const uint8_t* at = picture.pixels + 2 * picture.buffer.pitch + bytesPerPixel(format) * 1;
        uint32_t stored = 0;
        for (int b = bytesPerPixel(format) - 1; b >= 0; --b)
            stored = stored << 8 | at[b];
        for (const int32_t layer : { 0, 1, 77 }) {
            EXPECT_EQ(callInt(30080, { intArg(id), intArg(layer), intArg(1), intArg(2) }),
                format == PixelFormatRgb24 ? 0 : int32_t(stored));
            EXPECT_EQ(callInt(30080, { intArg(id), intArg(layer), intArg(4), intArg(0) }), 0);
            EXPECT_EQ(callInt(30080, { intArg(id), intArg(layer), intArg(-1), intArg(0) }), 0);
            EXPECT_EQ(callInt(30064, { intArg(id), intArg(layer), intArg(1), intArg(1) }), 0);
        }
        call(30004, { intArg(id) });
    }
}

// The palette natives, called from a title, on a sprite without an image change nothing and read
// zeros; on a CAN each writes its entries, which Sprite:getPalette reads from the sprite's own
// palette and Sprite:getLayerPalette from the asset's (only Sprite:setLayerPalette writes there).
// An array that is null or of another type is reported.
TEST_F(SpriteLinks, PaletteNativesWithAndWithoutAnImage)
{
    addAsset(2701, cangen::writeCan(solidCan(1, 4, 4)), LUMP_CAN);
    const int32_t bare = callInt(30001, {}), can = stillSprite(2701);
    // Two pictures of their own palettes beside them: a change to one reaches no other sprite.
    std::mt19937 random(2702);
    for (const uint32_t asset : { 2702u, 2703u })
        addAsset(asset, imageFileBytes(*makeScenePicture(3, 2, true, false, random)->image), LUMP_IMAGE);
    const int32_t first = stillSprite(2702), second = stillSprite(2703);
    const uint32_t entry = vmNewArray(VESKO_INT32, 1, 1).handle;
    call(30053, { intArg(first), intArg(7), intArg(0x0A0B0C) });
    call(30051, { intArg(second), intArg(7), intArg(7), arrayArg(VESKO_INT32, entry) });
    EXPECT_NE(vmArrayGet(entry, 1), 0x0A0B0Cu);
    call(30051, { intArg(first), intArg(7), intArg(7), arrayArg(VESKO_INT32, entry) });
    EXPECT_EQ(vmArrayGet(entry, 1), 0x0A0B0Cu);
    for (const int32_t id : { bare, can }) {
        SCOPED_TRACE(id == bare ? "without an image" : "a CAN");
        const uint32_t one = vmNewArray(VESKO_INT32, 1, 1).handle, other = vmNewArray(VESKO_INT32, 1, 1).handle;
        vmArraySet(one, 1, 0x445566);
        vmArraySet(other, 1, 0x778899);
        call(30053, { intArg(id), intArg(20), intArg(0x112233) });
        call(30050, { intArg(id), intArg(21), intArg(22), intArg(0x000000), intArg(0x102030) });
        call(30052, { intArg(id), intArg(23), intArg(1), arrayArg(VESKO_INT32, one) });
        call(30093, { intArg(id), intArg(1), intArg(24), intArg(1), arrayArg(VESKO_INT32, other) });
        call(30063, { intArg(id), intArg(0), intArg(1), intArg(0), intArg(0) });
        const uint32_t own = vmNewArray(VESKO_INT32, 1, 5).handle, asset = vmNewArray(VESKO_INT32, 1, 5).handle;
        call(30051, { intArg(id), intArg(20), intArg(24), arrayArg(VESKO_INT32, own) });
        call(30092, { intArg(id), intArg(1), intArg(20), intArg(24), arrayArg(VESKO_INT32, asset) });
        std::vector<uint32_t> ownRead, assetRead;
        for (int32_t i = 1; i <= 5; ++i) {
            ownRead.push_back(vmArrayGet(own, i));
            assetRead.push_back(vmArrayGet(asset, i));
        }
        // Each entry shifted in red by 1; the ramp's entries 0 and 8 × 0x010203 / 2 on from black.
        const std::vector<uint32_t> written { 0x122233, 0x010000, 0x091018, 0x455566, 0x788899 };
        const std::vector<uint32_t> assetEntries { 20 * 0x010203u, 21 * 0x010203u, 22 * 0x010203u, 23 * 0x010203u,
            0x778899 };
        EXPECT_EQ(ownRead, id == bare ? std::vector<uint32_t>(5, 0) : written);
        EXPECT_EQ(assetRead, id == bare ? std::vector<uint32_t>(5, 0) : assetEntries);
        EXPECT_EQ(runner.world.errors(), Texts {});
    }
    const uint32_t floats = vmNewArray(VESKO_FLOAT, 1, 2).handle;
    const std::pair<std::string, std::string> refused[] = {
        { "push_int32 " + std::to_string(can) + "|push_int32 0|push_int32 2|syscall 990004|syscall 30052",
            "Sprite:setPalette was passed an array of FLOAT[]\n" },
        { "push_int32 " + std::to_string(can) + "|push_int32 1|push_int32 0|push_int32 2|syscall 990004|syscall 30093",
            "Sprite:setLayerPalette was passed an array of FLOAT[]\n" },
        { "push_int32 " + std::to_string(can) + "|push_int32 0|push_int32 2|syscall 990004|syscall 30051",
            "Sprite:getPalette was passed an array of FLOAT[]\n" },
        { "push_int32 " + std::to_string(can) + "|push_int32 1|push_int32 0|push_int32 2|syscall 990004|syscall 30092",
            "Sprite:getLayerPalette was passed an array of FLOAT[]\n" },
    };
    for (const auto& [body, report] : refused) {
        SCOPED_TRACE(report);
        EXPECT_EQ(run(body, { arrayArg(VESKO_FLOAT, floats) }).errors, Texts { report });
    }
    // Entries past the array's end: the first is handed to the VM, which reports the write.
    const uint32_t two = vmNewArray(VESKO_INT32, 1, 2).handle;
    MethodOutcome past = run("push_int32 " + std::to_string(can) + "|push_int32 1|push_int32 20|push_int32 24|"
                             "syscall 990004|syscall 30092",
        { arrayArg(VESKO_INT32, two) });
    EXPECT_EQ(past.errors.size(), 1u);
    EXPECT_EQ(vmArrayGet(two, 2), 21 * 0x010203u);
}

// A CAN whose animation table names no usable animation has no frame: its frame count is 0, a
// frame asked for is outside it, and the natives of the current frame give their failing results.
TEST_F(SpriteLinks, ACanWithoutAUsableAnimationHasNoFrame)
{
    cangen::CanFileSpec spec = solidCan(1, 4, 4);
    spec.animations[0].absent = true;
    addAsset(2801, cangen::writeCan(spec), LUMP_CAN);
    const int32_t id = stillSprite(2801);
    const std::string sid = std::to_string(id);
    EXPECT_EQ(callInt(30017, { intArg(id) }), 0);
    EXPECT_EQ(callInt(30021, { intArg(id) }), 1);
    EXPECT_EQ(callInt(30012, { intArg(id) }), 0);
    EXPECT_EQ(callInt(30081, { intArg(id) }), 0);
    EXPECT_EQ(callInt(30082, { intArg(id) }), 0);
    EXPECT_EQ(callInt(30083, { intArg(id), intArg(1) }), 0);
    EXPECT_EQ(call(30046, { intArg(id) }, 1), Values { arrayArg(VESKO_INT32, 0) });
    debugger->warnings.clear();
    EXPECT_EQ(callInt(30069, { intArg(id), intArg(0), intArg(0), intArg(0) }), 0);
    EXPECT_EQ(call(30034, { intArg(id), intArg(1), intArg(-1) }, 4), intArgs({ 0, 0, 0, 0 }));
    call(30015, { intArg(id), intArg(1) });
    EXPECT_EQ(debugger->warnings,
        (Texts { "Sprite:detectHit attempted to select to frame 1 in sprite " + sid + ", which doesn't exist\n",
            "Sprite:frameBounds attempted to select to frame 1 in sprite " + sid + ", which doesn't exist\n",
            "Sprite:frame attempted to change to frame 1 in sprite " + sid + ", which doesn't exist\n" }));
    EXPECT_EQ(callInt(30033, { intArg(id) }), 1);
    call(30057, { intArg(id), intArg(1) });
    call(30062, { intArg(id), floatArg(0.5f), intArg(1) });
    tick();
    EXPECT_EQ(runner.world.errors(), Texts {});
}

}
