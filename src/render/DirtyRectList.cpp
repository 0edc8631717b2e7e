// The dirty rectangles of a layer: adding clipped rectangles and merging them in one pass.
#include "render/DirtyRectList.h"

#include <algorithm>

#include "host/EngineServices.h"

namespace {

// A grown by distance on every side overlaps b; 64-bit so that no distance overflows.
bool withinDistance(const RECT& a, const RECT& b, int32_t distance)
{
    // A distance of 0 or below falls back to strict overlap, so touching rectangles are then kept
    // apart.
    if (distance < 1)
        return rectsOverlap(a, b);
    // With distance 1, a {0,0,10,10} and b {10,0,20,10} merge because 10 + 1 > 10, but b
    // {11,0,20,10} does not, because 11 > 11 fails.
    return int64_t(a.left) - distance < b.right && int64_t(a.right) + distance > b.left
        && int64_t(a.top) - distance < b.bottom && int64_t(a.bottom) + distance > b.top;
}

// Appends to out the parts of r outside cut (up to four bands).
void appendOutside(const RECT& r, const RECT& cut, std::vector<RECT>& out)
{
    // A rectangle that misses cut is kept whole.
    if (!rectsOverlap(r, cut)) {
        out.push_back(r);
        return;
    }
    if (cut.top > r.top)
        out.push_back(RECT { r.left, r.top, r.right, cut.top });
    if (cut.bottom < r.bottom)
        out.push_back(RECT { r.left, cut.bottom, r.right, r.bottom });
    // The top and bottom bands span r's full width, and the side bands only the rows shared with
    // cut, so the four never overlap. For r {0,0,10,10} and cut {2,3,5,6} they are {0,0,10,3},
    // {0,6,10,10}, {0,3,2,6} and {5,3,10,6}.
    const int32_t top = std::max(r.top, cut.top), bottom = std::min(r.bottom, cut.bottom);
    if (cut.left > r.left)
        out.push_back(RECT { r.left, top, cut.left, bottom });
    if (cut.right < r.right)
        out.push_back(RECT { cut.right, top, r.right, bottom });
}

}

// Zero-width or zero-height input is dropped before clipping. The rectangle is cut to clip before
// it is stored, so a rectangle added here never reaches outside the clip.
void CDirtyRectList::addRect(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    if (left == right || top == bottom || !getRenderPathFlag())
        return;
    const RECT cut = intersectRect(RECT { left, top, right, bottom }, clip);
    if (isEmptyRect(cut))
        return;
    rects.pushBack(cut);
    if (m_indexed)
        m_grid.add(cut);
}

void CDirtyRectList::coalesce(int32_t distance)
{
    for (auto a = rects.begin(); a != rects.end(); ++a) {
        // A rectangle skipped before A grew is not looked at again in this pass.
        auto b = a;
        ++b;
        while (b != rects.end()) {
            if (!withinDistance(*a, *b, distance) || !rectsOverlap(*b, clip)) {
                ++b;
                continue;
            }
            // Only B's part inside the clip is merged, and the loop continues from the iterator
            // eraseNode returns.
            unionRect(*a, intersectRect(*b, clip));
            b = rects.eraseNode(b);
        }
    }
    // The grid still holds the rectangles as they were before merging, so it is rebuilt from the
    // merged list.
    if (m_indexed)
        startIndex();
}

void CDirtyRectList::startIndex()
{
    m_indexed = true;
    // Resetting first means calling this again rebuilds the grid rather than filing rectangles
    // twice.
    m_grid.reset(clip);
    for (const RECT& r : rects)
        m_grid.add(r);
}

const std::vector<RECT>& CDirtyRectList::near(const RECT& area) const
{
    if (m_indexed)
        return m_grid.overlapping(area);
    // Without the grid, the list is walked into m_near, which is reused, so the result holds only
    // until the next call.
    m_near.clear();
    for (const RECT& r : rects)
        if (rectsOverlap(r, area))
            m_near.push_back(r);
    return m_near;
}

bool CDirtyRectList::overlapsAny(const RECT& area) const
{
    if (m_indexed)
        return m_grid.anyOverlapping(area);
    for (const RECT& r : rects)
        if (rectsOverlap(r, area))
            return true;
    return false;
}

void appendUncovered(std::vector<RECT>& pieces, const RECT& r, std::vector<RECT>& scratch)
{
    if (isEmptyRect(r))
        return;
    // r's fragments live from index earlier on, and each earlier piece that overlaps r cuts them
    // down in turn. For pieces {0,0,10,10} and r {5,0,15,10}, only {10,0,15,10} is appended.
    const size_t earlier = pieces.size();
    pieces.push_back(r);
    for (size_t i = 0; i < earlier; ++i) {
        if (!rectsOverlap(pieces[i], r))
            continue;
        // The cut goes through scratch because appendOutside reads pieces, which a push onto
        // pieces could reallocate.
        scratch.clear();
        for (size_t j = earlier; j < pieces.size(); ++j)
            appendOutside(pieces[j], pieces[i], scratch);
        pieces.resize(earlier);
        pieces.insert(pieces.end(), scratch.begin(), scratch.end());
        // No fragment is left, so r was wholly covered.
        if (scratch.empty())
            return;
    }
}

const std::vector<RECT>& CDirtyRectList::piecesUnder(const RECT& area) const
{
    m_pieces.clear();
    if (isEmptyRect(area))
        return m_pieces;
    for (const RECT& r : near(area)) {
        const RECT cut = intersectRect(area, r);
        // One rectangle covering all of area settles the answer as area itself, with no cutting.
        if (cut == area) {
            m_pieces.assign(1, area);
            return m_pieces;
        }
        appendUncovered(m_pieces, cut, m_fragments);
    }
    return m_pieces;
}
