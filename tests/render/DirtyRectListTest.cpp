// Dirty-rectangle lists: what addRect keeps, the one-pass merge on the cases that show its order,
// and the merge of random rectangle sets checked with pixman's regions.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "host/EngineServices.h"
#include "render/DirtyRectList.h"
#include "support/PixmanLibrary.h"
#include "support/RectPrinting.h"

namespace {

std::vector<RECT> listed(const CDirtyRectList& list)
{
    return std::vector<RECT>(list.rects.begin(), list.rects.end());
}

const RECT Clip100 { 0, 0, 100, 100 };

TEST(DirtyRectList, AddRectKeepsTheClippedPartOfAreasWithSize)
{
    struct Case {
        const char* what;
        RECT added;
        std::vector<RECT> kept;
    };
    const Case cases[] = {
        { "inside", { 10, 10, 20, 30 }, { { 10, 10, 20, 30 } } },
        { "no width", { 10, 10, 10, 50 }, {} },
        { "no height", { 10, 10, 50, 10 }, {} },
        { "partly outside", { -5, 90, 20, 150 }, { { 0, 90, 20, 100 } } },
        { "wholly outside", { 120, 0, 130, 10 }, {} },
        { "touching the clip's edge from outside", { 100, 0, 110, 10 }, {} },
        { "inverted", { 20, 20, 10, 10 }, {} },
    };
    for (const Case& c : cases) {
        CDirtyRectList list;
        list.clip = Clip100;
        list.addRect(c.added);
        EXPECT_EQ(listed(list), c.kept) << c.what;
    }
}

TEST(DirtyRectList, NothingIsAddedWhileTheRenderPathFlagIsFalse)
{
    CDirtyRectList list;
    list.clip = Clip100;
    setRenderPathFlag(false);
    list.addRect(1, 1, 5, 5);
    setRenderPathFlag(true);
    EXPECT_TRUE(list.empty());
    list.addRect(1, 1, 5, 5);
    EXPECT_FALSE(list.empty());
}

TEST(DirtyRectList, CoalesceMergesInOnePassInListOrder)
{
    struct Case {
        const char* what;
        int32_t distance;
        std::vector<RECT> before;
        std::vector<RECT> after;
    };
    const Case cases[] = {
        { "edge neighbours stay apart at distance 0", 0, { { 0, 0, 10, 10 }, { 10, 0, 20, 10 } },
            { { 0, 0, 10, 10 }, { 10, 0, 20, 10 } } },
        { "edge neighbours merge at distance 1", 1, { { 0, 0, 10, 10 }, { 10, 0, 20, 10 } }, { { 0, 0, 20, 10 } } },
        { "one pixel apart at distance 0", 0, { { 0, 0, 10, 10 }, { 11, 0, 20, 10 } },
            { { 0, 0, 10, 10 }, { 11, 0, 20, 10 } } },
        { "one pixel apart at distance 1", 1, { { 0, 0, 10, 10 }, { 11, 0, 20, 10 } },
            { { 0, 0, 10, 10 }, { 11, 0, 20, 10 } } },
        { "the grown first meets the third", 0, { { 0, 0, 10, 10 }, { 5, 5, 30, 15 }, { 25, 0, 40, 6 } },
            { { 0, 0, 40, 15 } } },
        { "a wider distance", 5, { { 0, 0, 10, 10 }, { 14, 0, 20, 10 }, { 40, 40, 50, 50 } },
            { { 0, 0, 20, 10 }, { 40, 40, 50, 50 } } },
        { "disjoint rectangles keep their order", 0, { { 50, 50, 60, 60 }, { 0, 0, 10, 10 }, { 20, 0, 30, 10 } },
            { { 50, 50, 60, 60 }, { 0, 0, 10, 10 }, { 20, 0, 30, 10 } } },
        // The first absorbs the third and then overlaps the second, which it has already passed.
        { "a pass is not repeated", 0, { { 0, 0, 10, 10 }, { 20, 0, 30, 10 }, { 5, 5, 25, 8 } },
            { { 0, 0, 25, 10 }, { 20, 0, 30, 10 } } },
    };
    for (const Case& c : cases) {
        CDirtyRectList list;
        list.clip = Clip100;
        for (const RECT& r : c.before)
            list.addRect(r);
        list.coalesce(c.distance);
        EXPECT_EQ(listed(list), c.after) << c.what;
    }
}

// The union of a list as a pixman region.
struct Region {
    explicit Region(const PixmanLibrary& p)
        : pixman(p)
    {
        pixman.regionInit(&region);
    }
    ~Region() { pixman.regionFini(&region); }
    void add(const RECT& r)
    {
        pixman.regionUnionRect(&region, &region, r.left, r.top, unsigned(r.right - r.left), unsigned(r.bottom - r.top));
    }
    const PixmanLibrary& pixman;
    PixmanLibrary::Region32 region;
};

// Random lists of 1 to 60 rectangles, some reaching out of the clip: after coalesce every pixel of
// the input is still covered, every output rectangle lies in the clip and is exactly the bounding
// box of the input inside it (a merge never grows a rectangle beyond what it absorbed), and the
// list never grows.
TEST(DirtyRectList, RandomMergesCoverTheInputAndGrowNoFurtherThanTheirParts)
{
    const PixmanLibrary* pixman = PixmanLibrary::get();
    ASSERT_NE(pixman, nullptr) << "libpixman-1 is not installed";
    const RECT clip { 0, 0, 320, 200 };
    std::mt19937 random(1903);
    for (int round = 0; round < 400; ++round) {
        const int32_t distance = int32_t(random() % 3);
        CDirtyRectList list;
        list.clip = clip;
        const int count = 1 + int(random() % 60);
        for (int i = 0; i < count; ++i) {
            const int32_t left = int32_t(random() % 360) - 20, top = int32_t(random() % 240) - 20;
            list.addRect(left, top, left + 1 + int32_t(random() % 60), top + 1 + int32_t(random() % 50));
        }
        Region input(*pixman);
        for (const RECT& r : list.rects)
            input.add(r);
        const unsigned before = list.rects.count();
        list.coalesce(distance);
        ASSERT_LE(list.rects.count(), before);

        Region output(*pixman);
        for (const RECT& r : list.rects) {
            ASSERT_TRUE(r.left >= clip.left && r.top >= clip.top && r.right <= clip.right && r.bottom <= clip.bottom)
                << testing::PrintToString(r);
            output.add(r);
            Region inside(*pixman);
            pixman->regionIntersectRect(
                &inside.region, &input.region, r.left, r.top, unsigned(r.right - r.left), unsigned(r.bottom - r.top));
            const PixmanLibrary::Box32* box = pixman->regionExtents(&inside.region);
            ASSERT_EQ((RECT { box->x1, box->y1, box->x2, box->y2 }), r) << "round " << round;
        }
        Region uncovered(*pixman);
        pixman->regionSubtract(&uncovered.region, &input.region, &output.region);
        ASSERT_FALSE(pixman->regionNotEmpty(&uncovered.region)) << "round " << round;
    }
}


// Random lists against random areas: the pieces lie in the area, never overlap one another (a
// blended sprite redrawn piece by piece must blend each pixel once), and cover exactly the pixels
// of the area that some rectangle of the list covers.
TEST(DirtyRectList, PiecesUnderAnAreaCoverItsChangedPixelsOnce)
{
    const PixmanLibrary* pixman = PixmanLibrary::get();
    ASSERT_NE(pixman, nullptr) << "libpixman-1 is not installed";
    std::mt19937 random(1904);
    for (int round = 0; round < 400; ++round) {
        CDirtyRectList list;
        list.clip = RECT { 0, 0, 200, 150 };
        const int count = int(random() % 12);
        for (int i = 0; i < count; ++i) {
            const int32_t left = int32_t(random() % 200), top = int32_t(random() % 150);
            list.addRect(left, top, left + 1 + int32_t(random() % 50), top + 1 + int32_t(random() % 40));
        }
        const int32_t left = int32_t(random() % 180) - 10, top = int32_t(random() % 130) - 10;
        const RECT area { left, top, left + int32_t(random() % 48), top + int32_t(random() % 40) };

        const std::vector<RECT> pieces = list.piecesUnder(area);
        Region expected(*pixman), got(*pixman);
        for (const RECT& r : list.rects) {
            const RECT cut = intersectRect(r, area);
            if (!isEmptyRect(cut))
                expected.add(cut);
        }
        for (size_t i = 0; i < pieces.size(); ++i) {
            ASSERT_FALSE(isEmptyRect(pieces[i])) << "round " << round;
            ASSERT_TRUE(rectInside(pieces[i], area)) << "round " << round;
            for (size_t j = 0; j < i; ++j)
                ASSERT_FALSE(rectsOverlap(pieces[i], pieces[j])) << "round " << round;
            got.add(pieces[i]);
        }
        Region missing(*pixman), extra(*pixman);
        pixman->regionSubtract(&missing.region, &expected.region, &got.region);
        pixman->regionSubtract(&extra.region, &got.region, &expected.region);
        ASSERT_FALSE(pixman->regionNotEmpty(&missing.region)) << "round " << round;
        ASSERT_FALSE(pixman->regionNotEmpty(&extra.region)) << "round " << round;
    }
}


}
