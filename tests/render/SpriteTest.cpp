// Sprites: playback over frame ranges, repeat counts and tick rates with the frames shown and their
// triggers, done after setFrame, positions from floats, the bounds of an image set on a placed
// sprite, attaching and detaching (refusals, link points, a 20-deep chain, implicit detaches), and
// what a sprite queues and draws in a layer.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "assets/Image.h"
#include "assets/LumpKind.h"
#include "assets/formats/CanAnimation.h"
#include "cangen/CanWriter.h"
#include "foundation/Memory.h"
#include "render/MatteLayer.h"
#include "render/MemoryBuffer.h"
#include "render/Sprite.h"
#include "render/StillImage.h"
#include "support/CanTestLump.h"
#include "support/RectPrinting.h"

namespace {

// Animation 10: five frames of a 2 × 2 cel, links 7 at (10, f) and 8 at (0, 20) in frame f (from
// 0), triggers {101 + f}. Animation 20: three frames, link 7 only, at (1, 1).
std::vector<uint8_t> canBytes()
{
    cangen::CanFileSpec spec;
    cangen::CanPalette grey;
    for (uint32_t i = 0; i < 256; ++i)
        grey[i] = 0xFF000000u | i * 0x010101u;
    spec.palettes = { grey };
    spec.cels.push_back(cangen::CanPicture { 2, 2, false, std::vector<uint16_t>(4, 5) });
    cangen::CanAnimationSpec ten;
    ten.id = 10;
    ten.right = ten.bottom = 2;
    ten.layerIds = { 1 };
    ten.layerPalettes = { 0 };
    ten.linkIds = { 7, 8 };
    for (int32_t f = 0; f < 5; ++f)
        ten.frames.push_back(cangen::CanFrame { { { 0, 0, 0 } }, { { 10, f }, { 0, 20 } }, { uint32_t(101 + f) } });
    cangen::CanAnimationSpec twenty = ten;
    twenty.id = 20;
    twenty.linkIds = { 7 };
    twenty.frames.clear();
    for (int f = 0; f < 3; ++f)
        twenty.frames.push_back(cangen::CanFrame { { { 0, 0, 0 } }, { { 1, 1 } }, {} });
    spec.animations = { ten, twenty };
    return cangen::writeCan(spec);
}

// A sprite showing its own CAN animation of a shared lump.
struct CanSprite {
    explicit CanSprite(TestLump& lump)
    {
        EXPECT_TRUE(can.load(lump.get(), &sprite));
        sprite.setImage(&can);
    }
    ~CanSprite() { sprite.releaseImage(); }
    CCanAnimation can;
    CSprite sprite;
};

// A sprite showing a 3 × 2 still picture.
struct StillSprite {
    StillSprite()
    {
        CImage* picture = new CImage;
        EXPECT_TRUE(picture->create(3, 2, PixelFormatRgb565, 0x8010));
        still.attachImage(picture, &sprite);
        sprite.setImage(&still);
    }
    ~StillSprite() { sprite.releaseImage(); }
    CStillImage still;
    CSprite sprite;
};

class Sprites : public testing::Test {
protected:
    TestLump lump { canBytes(), LUMP_CAN };
};

struct Playback {
    const char* what;
    int32_t mode, startFrame, endFrame, repeat, firstFrame;
    float rate;
    int ticks;
    std::vector<int32_t> shown;
    bool done, playing;
    int32_t frameAfter;
};

TEST_F(Sprites, PlaybackShowsTheFramesOfEachModeAndRepeatCount)
{
    const Playback cases[] = {
        { "forward once", SpriteForward, 1, 3, 1, 1, 1.0f, 8, { 1, 2, 3 }, true, false, 3 },
        { "forward twice", SpriteForward, 1, 3, 2, 1, 1.0f, 9, { 1, 2, 3, 1, 2, 3 }, true, false, 3 },
        { "forward over 2..4", SpriteForward, 2, 4, 1, 2, 1.0f, 6, { 2, 3, 4 }, true, false, 4 },
        { "forward to the image's end", SpriteForward, 0, 0, 1, 1, 1.0f, 9, { 1, 2, 3, 4, 5 }, true, false, 5 },
        { "backward once", SpriteBackward, 1, 3, 1, 3, 1.0f, 6, { 3, 2, 1 }, true, false, 1 },
        { "backward twice", SpriteBackward, 1, 3, 2, 3, 1.0f, 9, { 3, 2, 1, 3, 2, 1 }, true, false, 1 },
        { "ping-pong once", SpritePingPong, 1, 3, 1, 1, 1.0f, 9, { 1, 2, 3, 3, 2, 1 }, true, false, 1 },
        { "ping-pong twice", SpritePingPong, 1, 3, 2, 1, 1.0f, 15, { 1, 2, 3, 3, 2, 1, 1, 2, 3, 3, 2, 1 }, true, false,
            1 },
        { "forward for ever", SpriteForward, 1, 2, -1, 1, 1.0f, 7, { 1, 2, 1, 2, 1, 2, 1 }, false, true, 2 },
        // A repeat count of 0, or below -1, plays one pass and stops as 1 does: the frame once stepped
        // past the range with playing and done both set.
        { "repeat 0", SpriteForward, 1, 0, 0, 1, 1.0f, 7, { 1, 2, 3, 4, 5 }, true, false, 5 },
        { "backward repeat 0", SpriteBackward, 1, 3, 0, 3, 1.0f, 6, { 3, 2, 1 }, true, false, 1 },
        { "ping-pong repeat 0", SpritePingPong, 1, 3, 0, 1, 1.0f, 9, { 1, 2, 3, 3, 2, 1 }, true, false, 1 },
        { "repeat -2", SpriteForward, 2, 4, -2, 2, 1.0f, 6, { 2, 3, 4 }, true, false, 4 },
        { "every second tick", SpriteForward, 1, 3, 1, 1, 2.0f, 5, { 1, 2 }, false, true, 3 },
        { "rate 2.5 steps on every third tick", SpritePingPong, 1, 3, 1, 1, 2.5f, 18, { 1, 2, 3, 3, 2, 1 }, true, false,
            1 },
        { "rate 0.5 steps every tick", SpriteForward, 1, 3, 1, 1, 0.5f, 3, { 1, 2, 3 }, true, false, 3 },
    };
    for (const Playback& c : cases) {
        CanSprite s(lump);
        CSprite& sprite = s.sprite;
        sprite.setFrame(c.firstFrame);
        sprite.mode = c.mode;
        sprite.startFrame = c.startFrame;
        sprite.endFrame = c.endFrame;
        sprite.repeat = c.repeat;
        sprite.rate = c.rate;
        sprite.playing = true;
        std::vector<int32_t> shown;
        std::vector<uint32_t> triggers;
        for (int t = 0; t < c.ticks; ++t) {
            // As the sprite update does: the frame before the advance was shown when the advance
            // stepped (its tick count is 0 after it).
            const int32_t before = sprite.frame;
            sprite.advance();
            if (sprite.ticks == 0 && before >= 1 && before <= s.can.frameCount) {
                shown.push_back(before);
                if (uint32_t* ids = s.can.triggerIds(before - 1)) {
                    triggers.insert(triggers.end(), ids, ids + s.can.triggerCount(before - 1));
                    memFree(ids);
                }
            }
        }
        EXPECT_EQ(shown, c.shown) << c.what;
        EXPECT_EQ(sprite.done, c.done) << c.what;
        EXPECT_EQ(sprite.playing, c.playing) << c.what;
        EXPECT_EQ(sprite.frame, c.frameAfter) << c.what;
        std::vector<uint32_t> expectedTriggers;
        for (int32_t f : c.shown)
            expectedTriggers.push_back(uint32_t(100 + f));
        EXPECT_EQ(triggers, expectedTriggers) << c.what << ": one trigger per frame shown";
    }
}

TEST_F(Sprites, TicksCountWhilePausedAndSetFrameSetsOrClearsDone)
{
    CanSprite s(lump);
    CSprite& sprite = s.sprite;
    sprite.rate = 3.0f;
    for (int i = 0; i < 5; ++i)
        sprite.advance();
    EXPECT_EQ(sprite.ticks, 5);
    EXPECT_EQ(sprite.frame, 1);

    sprite.setFrame(4);
    EXPECT_EQ(sprite.frame, 4);
    EXPECT_FALSE(sprite.done);
    for (int32_t outside : { 0, 6, -1, std::numeric_limits<int32_t>::max() }) {
        sprite.setFrame(outside);
        EXPECT_TRUE(sprite.done) << outside;
        EXPECT_EQ(sprite.frame, 4) << outside;
    }
    sprite.setFrame(5);
    EXPECT_FALSE(sprite.done);

    CSprite bare;
    bare.setFrame(9);
    EXPECT_FALSE(bare.done) << "without an image setFrame does nothing";
}

TEST_F(Sprites, PositionsRoundFromFloatsAfterClamping)
{
    struct Case {
        float fx, fy;
        int32_t x, y;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        { 10.49f, 3.5f, 10, 4 },
        { -0.5f, 0.0f, 0, 0 },
        { -1.2f, -1.6f, 0, -1 },
        { 7.0f, -7.0f, 7, -6 }, // -6.5 truncates toward zero
        { std::nanf(""), 2.0f, 0, 2 },
        { 1e30f, -inf, 1 << 24, -(1 << 24) },
        { 16777216.0f, -16777216.0f, 1 << 24, -(1 << 24) + 1 }, // the range's ends
        { 16777218.0f, -16777218.0f, 1 << 24, -(1 << 24) },
    };
    for (const Case& c : cases) {
        CanSprite s(lump);
        s.sprite.setPositionF(c.fx, c.fy);
        EXPECT_EQ(s.sprite.x, c.x) << c.fx;
        EXPECT_EQ(s.sprite.y, c.y) << c.fy;
        EXPECT_EQ(s.sprite.bounds.left, c.x) << "the bounds follow: the origin is the registration point";
        EXPECT_EQ(s.sprite.bounds.right - s.sprite.bounds.left, 2);
    }
    CSprite bare;
    bare.setPositionF(3.6f, 4.4f);
    EXPECT_EQ(bare.x, 4);
    EXPECT_EQ(bare.y, 4);
    EXPECT_EQ(bare.bounds, RECT {}) << "without an image only the position changes";
}

TEST_F(Sprites, AttachRefusesCyclesAndTakenChildrenAndDetachOnlyItsOwn)
{
    CanSprite a(lump), b(lump), c(lump), other(lump);
    CSprite noImage;
    ASSERT_TRUE(a.sprite.attach(7, &b.sprite, 8));
    ASSERT_TRUE(b.sprite.attach(7, &c.sprite, 8));
    struct Refusal {
        const char* what;
        CSprite* parent;
        CSprite* child;
    };
    const Refusal refusals[] = {
        { "itself", &a.sprite, &a.sprite },
        { "its ancestor", &c.sprite, &a.sprite },
        { "its parent", &c.sprite, &b.sprite },
        { "a child that has a parent", &other.sprite, &c.sprite },
        { "a null child", &a.sprite, nullptr },
        { "a child without an image", &a.sprite, &noImage },
        { "a parent without an image", &noImage, &other.sprite },
    };
    for (const Refusal& r : refusals) {
        EXPECT_FALSE(r.parent->attach(7, r.child, 8)) << r.what;
        EXPECT_EQ(a.sprite.parentSprite, nullptr) << r.what;
        EXPECT_EQ(b.sprite.parentSprite, &a.sprite) << r.what;
        EXPECT_EQ(c.sprite.parentSprite, &b.sprite) << r.what;
    }
    EXPECT_EQ(other.sprite.attached.count(), 0u);

    other.sprite.detach(&c.sprite); // not its child
    EXPECT_EQ(c.sprite.parentSprite, &b.sprite);
    EXPECT_EQ(b.sprite.attached.count(), 1u);
    EXPECT_EQ(b.sprite.attachedAt(7), &c.sprite);
    EXPECT_EQ(b.sprite.detachAt(8), nullptr);
    EXPECT_EQ(b.sprite.detachAt(7), &c.sprite);
    EXPECT_EQ(c.sprite.parentSprite, nullptr);
    EXPECT_EQ(c.sprite.parentLinkId, 0);
    EXPECT_TRUE(b.sprite.attached.empty());
}

TEST_F(Sprites, AttachedSpritesPinTheirLinkOnTheParentsAndDetachingRestoresTheRegistration)
{
    CanSprite parent(lump), child(lump);
    child.can.savedRegX = 3; // as if the animation's origin were (3, 4)
    child.can.savedRegY = 4;
    parent.sprite.setPositionF(100, 50);
    ASSERT_TRUE(parent.sprite.attach(7, &child.sprite, 8));
    EXPECT_EQ(child.can.regX, 0);
    // The parent's link 7 in frame 1 is (10, 0); the child's link 8 is (0, 20).
    EXPECT_EQ(child.sprite.x, 110);
    EXPECT_EQ(child.sprite.y, 30);
    parent.sprite.setFrame(3); // link 7 moves to (10, 2)
    EXPECT_EQ(child.sprite.y, 32);
    child.sprite.setPositionF(0, 0);
    EXPECT_EQ(child.sprite.x, 110) << "an attached sprite stays on its link";

    int32_t ids[2] = {};
    parent.sprite.links(ids);
    EXPECT_EQ(ids[0], 7);
    EXPECT_EQ(ids[1], 8);
    EXPECT_TRUE(parent.sprite.hasLink(8));
    EXPECT_FALSE(parent.sprite.hasLink(1));

    parent.sprite.detach(&child.sprite);
    EXPECT_EQ(child.can.regX, 3);
    EXPECT_EQ(child.can.regY, 4);

    // A link the child lacks: attached all the same, false, and not moved.
    CanSprite other(lump);
    other.sprite.setPositionF(5, 5);
    EXPECT_FALSE(parent.sprite.attach(7, &other.sprite, 99));
    EXPECT_EQ(other.sprite.parentSprite, &parent.sprite);
    EXPECT_EQ(other.sprite.x, 5);

    // Any sprite hangs on a still image through its link 1 at the origin.
    StillSprite still;
    CanSprite hanging(lump);
    still.sprite.setPositionF(40, 40);
    EXPECT_TRUE(still.sprite.attach(1, &hanging.sprite, 7));
    EXPECT_EQ(hanging.sprite.x, 30);
    EXPECT_EQ(hanging.sprite.y, 40);
}

TEST_F(Sprites, ATwentyDeepChainFollowsItsRoot)
{
    std::vector<std::unique_ptr<CanSprite>> chain;
    for (int i = 0; i < 20; ++i)
        chain.push_back(std::make_unique<CanSprite>(lump));
    for (int i = 1; i < 20; ++i)
        ASSERT_TRUE(chain[size_t(i) - 1]->sprite.attach(7, &chain[size_t(i)]->sprite, 8));
    // Each link is 10 right and 20 up. A child is placed as setPosition places it, through the
    // float position's rounding, which moves negative positions one step toward zero.
    auto placed = [](int v) { return int(std::trunc(double(v) + 0.5)); };
    for (auto [fx, fy] : { std::pair { 200.0f, 400.0f }, std::pair { -17.4f, 3.6f } }) {
        chain[0]->sprite.setPositionF(fx, fy);
        int x = chain[0]->sprite.x, y = chain[0]->sprite.y;
        for (int i = 1; i < 20; ++i) {
            x = placed(x + 10);
            y = placed(y - 20);
            EXPECT_EQ(chain[size_t(i)]->sprite.x, x) << i;
            EXPECT_EQ(chain[size_t(i)]->sprite.y, y) << i;
        }
    }
    EXPECT_EQ(chain[19]->sprite.x, 175) << "-16 + 10 lands on -6, placed at -5, then 18 links more";
    EXPECT_EQ(chain[19]->sprite.y, 4 - 19 * 20 + 19) << "each link below 0 is placed one nearer to it";
    EXPECT_FALSE(chain[19]->sprite.attach(7, &chain[0]->sprite, 8)) << "no cycle through the whole chain";
    for (int i = 19; i > 0; --i)
        chain[size_t(i) - 1]->sprite.detach(&chain[size_t(i)]->sprite);
}

// Every child that stops being attached is reported once; a child pinned again is not.
std::vector<CSprite*> detached;
void recordDetach(CSprite* child)
{
    detached.push_back(child);
}

TEST_F(Sprites, ImplicitDetachesAreReportedLikeExplicitOnes)
{
    setSpriteDetachHook(recordDetach);
    detached.clear();
    CanSprite parent(lump), onSeven(lump), onEight(lump), grandchild(lump);
    ASSERT_TRUE(parent.sprite.attach(7, &onSeven.sprite, 8));
    ASSERT_TRUE(parent.sprite.attach(8, &onEight.sprite, 8));
    ASSERT_TRUE(onSeven.sprite.attach(7, &grandchild.sprite, 8));

    // Animation 20 has link 7 but not 8: the child on 8 goes, the one on 7 is pinned again.
    parent.sprite.setAnimation(20);
    EXPECT_EQ(detached, std::vector<CSprite*> { &onEight.sprite });
    EXPECT_EQ(onSeven.sprite.parentSprite, &parent.sprite);
    EXPECT_EQ(onSeven.sprite.x, 1) << "on link 7 of animation 20";

    // A child whose own link is gone leaves its parent.
    detached.clear();
    grandchild.sprite.setAnimation(20);
    EXPECT_EQ(detached, std::vector<CSprite*> { &grandchild.sprite });

    detached.clear();
    ASSERT_TRUE(onSeven.sprite.attach(7, &grandchild.sprite, 7));
    onSeven.sprite.releaseImage();
    EXPECT_EQ(detached, (std::vector<CSprite*> { &onSeven.sprite, &grandchild.sprite }));
    EXPECT_TRUE(parent.sprite.attached.empty());

    detached.clear();
    {
        CanSprite shortLived(lump);
        ASSERT_TRUE(shortLived.sprite.attach(7, &onEight.sprite, 8));
    }
    EXPECT_EQ(detached, std::vector<CSprite*> { &onEight.sprite });
    EXPECT_EQ(onEight.sprite.parentSprite, nullptr);
    setSpriteDetachHook(nullptr);
}

TEST_F(Sprites, MirroredLinkPointsTurnAboutTheRegistrationPoint)
{
    CanSprite parent(lump), child(lump);
    parent.can.regX = 4;
    parent.sprite.setPositionF(50, 50);
    ASSERT_TRUE(parent.sprite.attach(7, &child.sprite, 8));
    EXPECT_EQ(child.sprite.x, 50 - 4 + 10);
    parent.sprite.mirrorLinkPoints(0, 1.0f);
    parent.can.setFlipX(true);
    EXPECT_EQ(child.sprite.x, 50 - 4 + (2 * 4 - 10));
    parent.sprite.mirrorLinkPoints(0, 1.0f); // already flipped: unchanged
    EXPECT_EQ(child.sprite.x, 50 - 4 - 2);
    parent.sprite.mirrorLinkPoints(0, 0.0f);
    parent.can.setFlipX(false);
    EXPECT_EQ(child.sprite.x, 56);
    parent.sprite.mirrorLinkPoints(1, 1.0f);
    EXPECT_EQ(child.sprite.y, 50 - (2 * 0 - 0) - 20);
    parent.sprite.detach(&child.sprite);
}

// A sprite placed before it has an image covers, from the moment the image is set, the rectangle
// its render draws: the image's frame with its registration point on the sprite's position. A
// still picture's frame starts at its origin; this animation's frame stands off its registration
// point (3, 2) by a cel at (-1, 4).
TEST_F(Sprites, AnImageSetOnAPlacedSpriteCoversWhatItsRenderDraws)
{
    cangen::CanFileSpec spec;
    spec.palettes = { cangen::CanPalette {} };
    spec.cels.push_back(cangen::CanPicture { 2, 2, false, std::vector<uint16_t>(4, 5) });
    cangen::CanAnimationSpec offset;
    offset.originX = 3;
    offset.originY = 2;
    offset.right = offset.bottom = 8;
    offset.layerIds = { 1 };
    offset.layerPalettes = { 0 };
    offset.frames.push_back(cangen::CanFrame { { { 0, -1, 4 } }, {}, {} });
    spec.animations = { offset };
    TestLump offsetLump(cangen::writeCan(spec), LUMP_CAN);

    PMemoryBuffer memory;
    memory.create(nullptr, 40, 30, PixelFormatRgb565);
    CDirtyRectList target;
    target.buffer = &memory;
    target.clip = RECT { 0, 0, 40, 30 };
    struct Case {
        const char* what;
        bool animation;
        RECT drawn;
    };
    const Case cases[] = { { "still picture", false, { 20, 10, 23, 12 } }, { "animation", true, { 16, 12, 18, 14 } } };
    for (const Case& c : cases) {
        CSprite sprite;
        sprite.setPositionF(20, 10);
        CStillImage still;
        CCanAnimation can;
        if (c.animation) {
            ASSERT_TRUE(can.load(offsetLump.get(), &sprite));
            sprite.setImage(&can);
        } else {
            CImage* picture = new CImage;
            ASSERT_TRUE(picture->create(3, 2, PixelFormatRgb565, 0x8010));
            still.attachImage(picture, &sprite);
            sprite.setImage(&still);
        }
        EXPECT_EQ(sprite.bounds, c.drawn) << c.what;
        sprite.render(&target);
        EXPECT_EQ(sprite.lastDrawn, c.drawn) << c.what;
        sprite.releaseImage();
    }
}

// Attaching pins a child's image by its pixel (0, 0) and detaching gives the image its own
// registration point back: either moves the drawing of a child that stays where it is, so the
// child queues the area it drew and is drawn whole at its new place in the next frame.
TEST_F(Sprites, AChildWhoseRegistrationPointAttachingOrDetachingChangesIsRedrawn)
{
    PMemoryBuffer memory;
    memory.create(nullptr, 40, 30, PixelFormatRgb565);
    CMatteLayer layer;
    layer.setBuffer(&memory);
    StillSprite parent, child;
    child.still.regX = child.still.savedRegX = 2;
    child.still.regY = child.still.savedRegY = 1;
    layer.add(&parent.sprite);
    layer.add(&child.sprite);
    parent.sprite.setPositionF(10, 10);
    child.sprite.setPositionF(10, 10); // where attaching puts it: its position does not change
    layer.render(nullptr);
    ASSERT_EQ(child.sprite.lastDrawn, (RECT { 8, 9, 11, 11 }));

    auto nextFrame = [&](const RECT& queued, const RECT& drawn) {
        layer.target.clear();
        layer.addDirtyArea(nullptr);
        ASSERT_EQ(layer.target.rects.count(), 1u);
        EXPECT_EQ(layer.target.rects.front(), queued) << "the area drawn before";
        layer.render(nullptr);
        EXPECT_EQ(child.sprite.lastDrawn, drawn);
    };
    ASSERT_TRUE(parent.sprite.attach(1, &child.sprite, 1));
    EXPECT_EQ(child.sprite.x, 10);
    nextFrame(RECT { 8, 9, 11, 11 }, RECT { 10, 10, 13, 12 });
    parent.sprite.detach(&child.sprite);
    nextFrame(RECT { 10, 10, 13, 12 }, RECT { 8, 9, 11, 11 });
}

TEST_F(Sprites, InALayerASpriteQueuesItsOldAreaAndItsClippedDrawing)
{
    PMemoryBuffer memory;
    memory.create(nullptr, 40, 30, PixelFormatRgb565);
    CMatteLayer layer;
    layer.setBuffer(&memory);
    auto sprite = std::make_unique<StillSprite>();
    CSprite& s = sprite->sprite;
    layer.add(&s);
    s.setPositionF(5, 6);
    EXPECT_TRUE(s.dirty);
    layer.render(nullptr);
    EXPECT_EQ(s.lastDrawn, (RECT { 5, 6, 8, 8 }));

    s.clip = RECT { 6, 0, 7, 30 };
    s.setPositionF(10, 6);
    layer.addDirtyArea(nullptr);
    EXPECT_EQ(layer.target.rects.back(), (RECT { 5, 6, 8, 8 })) << "the old place";
    layer.target.clear();
    CDirtyRectList drawn;
    drawn.buffer = &memory;
    drawn.clip = layer.bounds;
    s.render(&drawn);
    EXPECT_EQ(s.bounds, (RECT { 10, 6, 13, 8 }));
    EXPECT_EQ(s.lastDrawn, (RECT { 10, 6, 7, 8 })) << "clipped away";
    EXPECT_TRUE(drawn.empty());
    s.clip = RECT { 0, 7, 40, 30 };
    s.render(&drawn);
    ASSERT_EQ(drawn.rects.count(), 1u);
    EXPECT_EQ(drawn.rects.front(), (RECT { 10, 7, 13, 8 }));

    // Hidden: marked while still visible, so its area is queued once more.
    s.dirty = false;
    s.hide();
    EXPECT_TRUE(s.dirty);
    EXPECT_FALSE(s.visible);
    s.show();
    EXPECT_TRUE(s.visible);

    // Destroyed while in a layer: it leaves the layer.
    sprite.reset();
    EXPECT_TRUE(layer.children.empty());
}

}
