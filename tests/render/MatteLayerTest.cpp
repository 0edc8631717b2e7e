// Matte layers: the depth order of children and its re-sort, marking dirty, and the frames of a
// three-layer tree (a background cache, a foreground without a buffer, a root presenting to a
// screen): what is redrawn, copied from the cache and presented on each render path.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "host/EngineServices.h"
#include "render/DisplayDevice.h"
#include "render/MatteLayer.h"
#include "render/MemoryBuffer.h"
#include "support/EngineStubs.h"
#include "support/RectPrinting.h"

namespace {

constexpr int W = 64;
constexpr int H = 48;

// Reads the 16-bit pixel at (x, y). The pitch is in bytes, so the row offset is added to the byte
// pointer before the cast; with a pitch of 128, (3, 2) reads element 3 of the row that starts 256
// bytes in.
uint16_t pixel(const PixelBuffer& p, int x, int y)
{
    return reinterpret_cast<const uint16_t*>(p.pixels + y * p.pitch)[x];
}

// Every pixel set to one stored value.
void paint(PDisplayBuffer& buffer, uint16_t value)
{
    PixelBuffer& p = *buffer.pixelBuffer();
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            reinterpret_cast<uint16_t*>(p.pixels + y * p.pitch)[x] = value;
}

// A drawable that paints its bounds in one colour.
class Patch final : public CDrawable {
public:
    // Sets bounds and depth as plain fields rather than through the setters, so a new Patch is
    // neither dirty nor flags any re-sort. A test must invalidate it before it is first drawn.
    Patch(RECT area, uint16_t paint, int32_t z = 0)
        : colour(paint)
    {
        bounds = area;
        depth = z;
    }
    // Fills only the part of its bounds inside the target's clip, but records and queues the whole
    // bounds. lastDrawn is therefore unclipped, and the next addDirtyArea queues the full old
    // rectangle.
    void render(CDirtyRectList* target) override
    {
        ++renders;
        PixelBuffer* p = target->buffer->pixelBuffer();
        const RECT cut = intersectRect(bounds, target->clip);
        for (int y = cut.top; y < cut.bottom; ++y)
            for (int x = cut.left; x < cut.right; ++x)
                reinterpret_cast<uint16_t*>(p->pixels + y * p->pitch)[x] = colour;
        lastDrawn = bounds;
        target->addRect(lastDrawn);
    }
    // Invalidates before clearing visible, because invalidate marks nothing on a hidden drawable.
    // This way the area the patch last drew is still queued and refreshed.
    void hide() override
    {
        if (visible) {
            invalidate();
            visible = false;
        }
    }
    // The reverse order: visible is set first so that the invalidate which follows can mark the
    // patch.
    void show() override
    {
        if (!visible) {
            visible = true;
            invalidate();
        }
    }
    // Shifts the bounds by the change in position. Going from x = 0 to x = 20 turns {10, 10, 20,
    // 20} into {30, 10, 40, 20}. The old place stays in lastDrawn until the next render, which
    // lets addDirtyArea queue it.
    void setPosition(int32_t newX, int32_t newY) override
    {
        bounds
            = RECT { bounds.left + newX - x, bounds.top + newY - y, bounds.right + newX - x, bounds.bottom + newY - y };
        x = newX;
        y = newY;
        invalidate();
    }
    // Queues only the old place (lastDrawn). The new place is queued by render when the patch is
    // drawn there.
    void addDirtyArea(CDirtyRectList* target) override
    {
        if (dirty || (alwaysRedraw && visible))
            target->addRect(lastDrawn);
    }

    uint16_t colour;
    int renders = 0;
};

// The back buffer of a screen: presents copy into the picture shown and are recorded.
class ScreenBuffer final : public PDisplayBuffer {
public:
    // The shown picture starts all zero, and back is the memory buffer that the layers draw into.
    ScreenBuffer()
        : shown(size_t(W * H), 0)
    {
        back.create(nullptr, W, H, PixelFormatRgb565);
    }
    bool lock() override { return back.lock(); }
    void unlock() override { back.unlock(); }
    PixelBuffer* pixelBuffer() override { return back.pixelBuffer(); }
    // Logs each present with its flags and copies the source rectangle of the back buffer into
    // shown at (x, y). Each call is also appended to neighbourCalls, so its order against the
    // vertical blank can be checked.
    void present(int32_t x, int32_t y, const RECT& source, uint32_t flags) override
    {
        presents.push_back({ source, flags });
        neighbourCalls.push_back("present");
        const PixelBuffer& p = *back.pixelBuffer();
        for (int row = source.top; row < source.bottom; ++row)
            for (int column = source.left; column < source.right; ++column)
                shown[size_t((y + row - source.top) * W + x + column - source.left)] = pixel(p, column, row);
    }
    void fill(uint32_t colour) override { back.fill(colour); }
    // Indexes the picture as W pixels wide, matching the layout present writes.
    uint16_t shownAt(int x, int y) const { return shown[size_t(y * W + x)]; }

    struct Present {
        RECT rect;
        uint32_t flags;
    };
    PMemoryBuffer back;
    std::vector<uint16_t> shown;
    std::vector<Present> presents;
};

// The engine's three layers over a screen; the background cache is filled with 0x1111.
class LayerTree : public testing::Test {
protected:
    // Builds root over the screen, the cache over the screen, and background over the cache. The
    // foreground gets a size but no buffer. The whole root is then queued and drawn once, so the
    // screen starts out showing the cache. Presents are cleared afterwards so that each test
    // counts only its own.
    void SetUp() override
    {
        neighbourCalls.clear();
        root.setBuffer(&screen);
        cache.create(&screen, W, H, PixelFormatRgb565);
        paint(cache, 0x1111);
        background.setBuffer(&cache);
        foreground.setSize(W, H);
        // A large depth keeps the foreground after the background among root's children.
        foreground.setDepth(0x10000000);
        root.add(&background);
        root.add(&foreground);
        root.target.addRect(root.bounds);
        frame();
        screen.presents.clear();
    }
    // The render path flag is global and some tests switch to the full path, so it is put back
    // here for the next test.
    void TearDown() override { setRenderPathFlag(true); }
    // Dirty areas are gathered before render, while the dirty flags that choose them are still
    // set. A null target makes each call use the layer's own queue.
    void frame()
    {
        root.addDirtyArea(nullptr);
        root.render(nullptr);
    }

    ScreenBuffer screen;
    PMemoryBuffer cache;
    CMatteLayer root, background, foreground;
};

TEST(MatteLayer, ChildrenFollowDepthAndEqualDepthsFollowTheHeapSort)
{
    CMatteLayer layer;
    Patch a({}, 0, 5), b({}, 0, 5), c({}, 0, 1), d({}, 0, 5);
    // add returns the number of children after the insertion: 1 here, and 4 after d.
    EXPECT_EQ(layer.add(&a), 1u);
    layer.add(&b);
    layer.add(&c);
    EXPECT_EQ(layer.add(&d), 4u);
    // c, at depth 1, goes first. a, b and d share depth 5 and stay in the order they were added.
    EXPECT_EQ(std::vector<CDrawable*>(layer.children.begin(), layer.children.end()),
        (std::vector<CDrawable*> { &c, &a, &b, &d }))
        << "inserted after equal or lower depths";
    EXPECT_FALSE(a.dirty) << "adding marks nothing";
    EXPECT_EQ(a.parent, &layer);

    // Four equal depths come out of the heap sort as B, D, A, C.
    CMatteLayer flat;
    flat.setSize(W, H);
    Patch p0({}, 0), p1({}, 0), p2({}, 0), p3({}, 0);
    for (Patch* p : { &p0, &p1, &p2, &p3 })
        flat.add(p);
    // A re-sort is forced even though the depths are already ordered. The heap sort does not keep
    // equal depths in order, and the test pins the order it produces.
    flat.resort = true;
    PMemoryBuffer memory;
    memory.create(nullptr, W, H, PixelFormatRgb565);
    // flat has no buffer of its own, so render is given an outside target that has a buffer and a
    // clip.
    CDirtyRectList outside;
    outside.buffer = &memory;
    outside.clip = RECT { 0, 0, W, H };
    flat.render(&outside);
    EXPECT_EQ(std::vector<CDrawable*>(flat.children.begin(), flat.children.end()),
        (std::vector<CDrawable*> { &p1, &p3, &p0, &p2 }));
    EXPECT_FALSE(flat.resort);

    // Random depths come out ascending.
    std::mt19937 random(5);
    std::vector<std::unique_ptr<Patch>> many;
    CMatteLayer shuffled;
    for (int i = 0; i < 37; ++i)
        many.push_back(std::make_unique<Patch>(RECT {}, 0, int32_t(random() % 9) - 4));
    for (auto& p : many)
        shuffled.add(p.get());
    // Changing a child's depth flags its layer for a re-sort, checked just below. The sort itself
    // only happens in render.
    for (auto& p : many)
        p->setDepth(int32_t(random() % 100) - 50);
    EXPECT_TRUE(shuffled.resort);
    shuffled.render(&outside);
    std::vector<int32_t> depths;
    for (CDrawable* child : shuffled.children)
        depths.push_back(child->depth);
    EXPECT_TRUE(std::is_sorted(depths.begin(), depths.end()));
}

TEST(MatteLayer, InvalidateMarksUpToTheFirstDirtyOrHiddenAncestor)
{
    CMatteLayer root, middle;
    root.add(&middle);
    Patch leaf({ 0, 0, 1, 1 }, 0), sibling({ 0, 0, 1, 1 }, 0);
    middle.add(&leaf);
    middle.add(&sibling);

    leaf.invalidate();
    EXPECT_TRUE(leaf.dirty);
    EXPECT_TRUE(middle.dirty);
    EXPECT_FALSE(root.dirty) << "the root is never marked";

    // Cleared by hand while leaf is still dirty. The next invalidate on leaf stops at leaf itself
    // and does not reach middle.
    middle.dirty = false;
    leaf.invalidate();
    EXPECT_FALSE(middle.dirty) << "an already dirty drawable does nothing";
    sibling.invalidate();
    EXPECT_TRUE(sibling.dirty);
    EXPECT_TRUE(middle.dirty);

    Patch inHidden({ 0, 0, 1, 1 }, 0);
    middle.add(&inHidden);
    middle.dirty = false;
    // With middle hidden, the walk marks inHidden and then stops at the hidden layer.
    middle.visible = false;
    inHidden.invalidate();
    EXPECT_TRUE(inHidden.dirty) << "a sprite inside a hidden layer is marked";
    EXPECT_FALSE(middle.dirty) << "but not the hidden layer";

    Patch hidden({ 0, 0, 1, 1 }, 0);
    hidden.visible = false;
    middle.add(&hidden);
    hidden.invalidate();
    EXPECT_FALSE(hidden.dirty);

    Patch loose({ 0, 0, 1, 1 }, 0);
    loose.invalidate();
    EXPECT_FALSE(loose.dirty) << "a drawable in no layer is never marked";
}

TEST(MatteLayer, ChildrenAddedAndRemovedTogetherEndAsOneByOne)
{
    // Layers whose lists are out of order (depths changed since the last sort), so that where a
    // child goes depends on the walk, not only on the depths.
    constexpr int kKept = 12;
    std::mt19937 random(11);
    std::vector<std::unique_ptr<Patch>> kept[2], added[2];
    CMatteLayer root[2], layer[2];
    // Repeated depths exercise ties, and -1 and 7 fall outside the kept children's range of -3 to
    // 3, so additions land at both ends.
    const std::vector<int32_t> addedDepths = { 2, 2, 2, -1, -1, 2, 7, 2 };
    std::vector<int32_t> depths, laterDepths;
    for (int i = 0; i < kKept; ++i) {
        depths.push_back(int32_t(random() % 7) - 3);
        laterDepths.push_back(int32_t(random() % 7) - 3);
    }
    for (int twin = 0; twin < 2; ++twin) {
        root[twin].setSize(W, H);
        layer[twin].setSize(W, H);
        root[twin].add(&layer[twin]);
        for (int i = 0; i < kKept; ++i) {
            kept[twin].push_back(std::make_unique<Patch>(RECT { i, i, i + 4, i + 4 }, 0, depths[size_t(i)]));
            layer[twin].add(kept[twin].back().get());
        }
        // Changing depths after the additions leaves each list out of order with a re-sort
        // pending. Where a new child lands then depends on the walk.
        for (int i = 0; i < kKept; ++i)
            kept[twin][size_t(i)]->setDepth(laterDepths[size_t(i)]);
        for (size_t i = 0; i < addedDepths.size(); ++i)
            added[twin].push_back(std::make_unique<Patch>(RECT { 20, int32_t(i), 30, int32_t(i) + 3 }, 0, addedDepths[i]));
    }
    ASSERT_TRUE(layer[0].resort);
    // Maps each child to its index so that the twin layers, which hold different objects, can be
    // compared. Kept children are numbered from 0 and added ones from 100.
    const auto order = [](const CMatteLayer& l, const std::vector<std::unique_ptr<Patch>>& a,
                           const std::vector<std::unique_ptr<Patch>>& b) {
        std::vector<int> indexes; // kept children by index, added ones from 100
        for (const CDrawable* child : l.children) {
            for (size_t i = 0; i < a.size(); ++i)
                if (a[i].get() == child)
                    indexes.push_back(int(i));
            for (size_t i = 0; i < b.size(); ++i)
                if (b[i].get() == child)
                    indexes.push_back(100 + int(i));
        }
        return indexes;
    };
    std::vector<CDrawable*> together;
    for (auto& p : added[1])
        together.push_back(p.get());
    for (auto& p : added[0])
        layer[0].add(p.get());
    // addAll returns the child count, as add does, and must equal the count reached one add at a
    // time.
    EXPECT_EQ(layer[1].addAll(together), layer[0].children.count());
    EXPECT_EQ(order(layer[1], kept[1], added[1]), order(layer[0], kept[0], added[0]));

    // Every other child leaves: the same children stay, and the same areas are queued in order.
    std::vector<CDrawable*> leaving;
    // Removes the even indexes 0 to 10, six children, one at a time from layer[0] and together
    // from layer[1].
    for (size_t i = 0; i < kept[1].size(); i += 2) {
        leaving.push_back(kept[1][i].get());
        layer[0].remove(kept[0][i].get());
    }
    layer[1].removeAll(leaving);
    EXPECT_EQ(order(layer[1], kept[1], added[1]), order(layer[0], kept[0], added[0]));
    for (CDrawable* child : leaving)
        EXPECT_EQ(child->parent, nullptr);
    // Level 0 compares the roots' queues and level 1 the layers' queues, because a removal queues
    // its area on both.
    for (int level = 0; level < 2; ++level) {
        const CDirtyRectList& one = level ? layer[0].target : root[0].target;
        const CDirtyRectList& all = level ? layer[1].target : root[1].target;
        EXPECT_EQ(std::vector<RECT>(all.rects.begin(), all.rects.end()),
            std::vector<RECT>(one.rects.begin(), one.rects.end()));
    }
}

// Children added, removed and given new depths in a random order, with re-sorts now and then: each
// added child goes before the first deeper child met walking from the start, whether the list is in
// order or waits for its re-sort; every node of a removed child goes; contains answers as a walk.
TEST(MatteLayer, ChildrenGoWhereAWalkFromTheStartPutsThemInOrderOrNot)
{
    std::mt19937 random(31);
    std::vector<std::unique_ptr<Patch>> patches;
    for (int i = 0; i < 40; ++i)
        patches.push_back(std::make_unique<Patch>(RECT { 0, 0, 2, 2 }, 0, int32_t(random() % 5)));
    CMatteLayer layer;
    layer.setSize(W, H);
    PMemoryBuffer memory;
    memory.create(nullptr, W, H, PixelFormatRgb565);
    CDirtyRectList outside;
    outside.buffer = &memory;
    outside.clip = RECT { 0, 0, W, H };
    // A plain vector holding the order the layer should have, kept by the same rules.
    std::vector<CDrawable*> model;
    for (int step = 0; step < 3000; ++step) {
        Patch* patch = patches[random() % patches.size()].get();
        switch (random() % 8) {
        case 0:
        case 1:
        case 2: {
            auto at = model.begin();
            // Walks to the first child that is strictly deeper. When depths have changed since the
            // last sort, the walk can stop before shallower children that come later.
            while (at != model.end() && (*at)->depth <= patch->depth)
                ++at;
            model.insert(at, patch);
            layer.add(patch);
            break;
        }
        case 3:
        case 4:
            // Removes every copy. Adding a patch that is already present gives it a second node,
            // so remove must drop all of them.
            std::erase(model, patch);
            layer.remove(patch);
            break;
        case 5:
            // Changes the depth only; the child keeps its place in both lists until the next
            // render re-sorts.
            patch->setDepth(int32_t(random() % 5));
            break;
        case 6:
            // Renders in only about one case 6 in four, so lists stay unsorted for stretches.
            if (random() % 4 == 0) {
                layer.render(&outside);
                // Re-synced from the layer, because the heap sort's order of equal depths is not
                // modelled. Only ascending depth is checked.
                model.assign(layer.children.begin(), layer.children.end());
                ASSERT_TRUE(std::is_sorted(model.begin(), model.end(),
                    [](const CDrawable* a, const CDrawable* b) { return a->depth < b->depth; }));
            }
            break;
        default:
            ASSERT_EQ(layer.contains(patch), std::count(model.begin(), model.end(), patch) != 0) << "step " << step;
        }
        ASSERT_EQ(std::vector<CDrawable*>(layer.children.begin(), layer.children.end()), model) << "step " << step;
    }
}

TEST(MatteLayer, RemoveQueuesTheAreaOnBothTargetsAndResetForgetsTheChildren)
{
    CMatteLayer root, layer;
    root.setSize(W, H);
    layer.setSize(W, H);
    root.add(&layer);
    Patch p({ 2, 3, 8, 9 }, 0);
    layer.add(&p);
    EXPECT_TRUE(layer.contains(&p));
    layer.remove(&p);
    EXPECT_FALSE(layer.contains(&p));
    EXPECT_EQ(p.parent, nullptr);
    // Removing queues the child's bounds both in its layer and in the layer above.
    ASSERT_EQ(root.target.rects.count(), 1u);
    EXPECT_EQ(root.target.rects.front(), p.bounds);
    ASSERT_EQ(layer.target.rects.count(), 1u);

    layer.add(&p);
    // reset empties both the children and the queue, but the child's parent pointer is left in
    // place.
    layer.reset();
    EXPECT_TRUE(layer.children.empty());
    EXPECT_TRUE(layer.target.empty());
    EXPECT_EQ(p.parent, &layer) << "reset leaves the parent field";
    {
        CMatteLayer shortLived;
        // Added while p.parent still names layer; p.parent must be nullptr once shortLived is
        // destroyed at the brace.
        shortLived.add(&p);
    }
    EXPECT_EQ(p.parent, nullptr) << "a destroyed layer leaves no child pointing at it";
}

TEST_F(LayerTree, AMovedChildIsRepaintedFromTheCacheWithNoTrail)
{
    Patch sprite({ 10, 10, 20, 20 }, 0x7E0);
    foreground.add(&sprite);
    sprite.invalidate();
    frame();
    EXPECT_EQ(screen.shownAt(15, 15), 0x7E0);
    sprite.setPosition(20, 0); // to {30, 10, 40, 20}
    frame();
    EXPECT_EQ(screen.shownAt(15, 15), 0x1111) << "the old place shows the cache again";
    EXPECT_EQ(screen.shownAt(35, 15), 0x7E0);
    const std::vector<RECT> presented { { 10, 10, 20, 20 }, { 30, 10, 40, 20 } };
    // Present 0 belongs to the first frame. The move presents the old place and the new place
    // separately.
    ASSERT_EQ(screen.presents.size(), 3u);
    EXPECT_EQ(screen.presents[1].rect, presented[0]);
    EXPECT_EQ(screen.presents[2].rect, presented[1]);

    // Nothing changed: nothing is drawn or presented.
    screen.presents.clear();
    // A frame with nothing dirty must neither render the sprite nor present anything.
    const int renders = sprite.renders;
    frame();
    EXPECT_TRUE(screen.presents.empty());
    EXPECT_EQ(sprite.renders, renders);
}

TEST_F(LayerTree, AHiddenChildIsNotRedrawnButItsAreaIs)
{
    Patch sprite({ 10, 10, 20, 20 }, 0x7E0);
    foreground.add(&sprite);
    sprite.invalidate();
    frame();
    const int renders = sprite.renders;
    // hide marks the sprite while it is still visible, so its old area is queued. Render skips the
    // sprite but clears its flag, and the area is refilled from the cache.
    sprite.hide();
    frame();
    EXPECT_EQ(sprite.renders, renders);
    EXPECT_FALSE(sprite.dirty);
    EXPECT_EQ(screen.shownAt(15, 15), 0x1111);
}

TEST_F(LayerTree, CleanChildrenTouchingAChangedAreaAreRedrawnInDepthOrder)
{
    Patch below({ 0, 0, 30, 30 }, 0x001F, 1), above({ 20, 20, 40, 40 }, 0xF800, 2), apart({ 50, 0, 60, 10 }, 0x0F0F, 3);
    for (Patch* p : { &below, &above, &apart })
        foreground.add(p);
    for (Patch* p : { &below, &above, &apart })
        p->invalidate();
    frame();
    const int apartRenders = apart.renders;
    below.setPosition(1, 1); // its old and new areas overlap the clean `above`, which must stay on top
    frame();
    EXPECT_EQ(screen.shownAt(25, 25), 0xF800);
    EXPECT_EQ(screen.shownAt(5, 5), 0x001F);
    EXPECT_EQ(screen.shownAt(0, 0), 0x1111);
    EXPECT_EQ(apart.renders, apartRenders) << "a child away from every change is left alone";
}

TEST_F(LayerTree, RectanglesInsideTheExclusionAreNotCopiedFromTheCache)
{
    background.exclusion = RECT { 0, 0, 32, 24 };
    // Painted straight into the screen's back buffer, so any copy from the cache would show as
    // 0x1111.
    paint(screen.back, 0x00FF); // what a tile map would have drawn there itself
    root.target.addRect(4, 4, 8, 8);
    root.target.addRect(30, 20, 40, 30); // straddles the exclusion's edge
    frame();
    PixelBuffer& back = *screen.back.pixelBuffer();
    EXPECT_EQ(pixel(back, 5, 5), 0x00FF) << "inside: not refreshed from the cache";
    EXPECT_EQ(screen.shownAt(5, 5), 0x00FF) << "but presented";
    EXPECT_EQ(pixel(back, 31, 21), 0x1111) << "straddling: copied whole";
    // The rectangle inside the exclusion is not copied from the cache, yet it is still presented,
    // so each of the two rectangles is presented once.
    EXPECT_EQ(screen.presents.size(), 2u);
}

TEST_F(LayerTree, ALayerWithoutABufferPassesItsQueuedAreasUp)
{
    foreground.target.addRect(40, 30, 44, 34);
    foreground.invalidate(); // a dirty layer is rendered, and its queue goes up
    frame();
    ASSERT_EQ(screen.presents.size(), 1u);
    EXPECT_EQ(screen.presents[0].rect, (RECT { 40, 30, 44, 34 }));
    // Passing its areas up empties the foreground's own queue.
    EXPECT_TRUE(foreground.target.empty());
}

TEST_F(LayerTree, TheRootWaitsForTheVerticalBlankAndHandsOnItsPresentFlags)
{
    RecordingDisplay device;
    root.vblankDevice = &device;
    root.presentFlags = 1;
    root.target.addRect(0, 0, 4, 4);
    root.target.addRect(10, 10, 14, 14);
    // Drops the calls SetUp made, so only this frame's calls are compared.
    neighbourCalls.clear();
    frame();
    // The vertical blank comes once, before every present, and there is one present per queued
    // rectangle.
    EXPECT_EQ(neighbourCalls, (std::vector<std::string> { "vblank", "present", "present" }));
    for (const ScreenBuffer::Present& p : screen.presents)
        EXPECT_EQ(p.flags, 1u);

    // On the full path the two queued rectangles give a single present.
    setRenderPathFlag(false);
    neighbourCalls.clear();
    frame();
    EXPECT_EQ(neighbourCalls, (std::vector<std::string> { "vblank", "present" }));
}

TEST_F(LayerTree, TheFullPathRedrawsEverythingAndPresentsTheWholeScreenEachFrame)
{
    setRenderPathFlag(false);
    Patch sprite({ 10, 10, 20, 20 }, 0x7E0), hidden({ 30, 30, 40, 40 }, 0xFFFF);
    foreground.add(&sprite);
    foreground.add(&hidden);
    // Marked dirty directly rather than through invalidate, which would do nothing on a hidden
    // patch.
    hidden.visible = false;
    hidden.dirty = true;
    for (int i = 0; i < 3; ++i) {
        screen.presents.clear();
        frame();
        EXPECT_TRUE(root.target.empty() && background.target.empty()) << "nothing is ever queued";
        ASSERT_EQ(screen.presents.size(), 1u);
        EXPECT_EQ(screen.presents[0].rect, root.bounds);
    }
    // Rendered on every frame although it was never invalidated: the full path redraws all visible
    // children.
    EXPECT_EQ(sprite.renders, 3);
    EXPECT_EQ(hidden.renders, 0);
    EXPECT_TRUE(hidden.dirty) << "an invisible child keeps its flag on the full path";
    EXPECT_EQ(screen.shownAt(15, 15), 0x7E0);
    EXPECT_EQ(screen.shownAt(0, 0), 0x1111);
}

}
