// CDirtyRectList: the rectangles of a layer that changed since the last frame and must be redrawn
// and presented, together with the buffer they are drawn into and the clip rectangle (the buffer's
// area). The list is also the render target handed to a drawable's render: the drawable draws into
// the buffer within the clip and adds the rectangle it drew.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/LinkedList.h"
#include "pixels/Rect.h"
#include "render/RectGrid.h"

class PDisplayBuffer;

using CRectList = CLinkedList<RECT>;

class CDirtyRectList {
public:
    // Appends the rectangle cut to the clip. Nothing is added for a rectangle with no width or
    // height, for one wholly outside the clip, or at all while the render-path flag is false (the
    // full path redraws everything anyway).
    void addRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void addRect(const RECT& r) { addRect(r.left, r.top, r.right, r.bottom); }
    // One pass that merges rectangles in place. Each rectangle A, in list order, absorbs every later
    // rectangle B that lies in the clip and comes within distance of A (distance below 1: B must
    // overlap A); A grows as it absorbs, so later rectangles are tested against the grown A.
    // distance 1 merges rectangles that overlap or touch, 0 only overlapping ones.
    void coalesce(int32_t distance);
    // While indexed, the rectangles are also filed in a grid (addRect and coalesce keep it
    // current) so that the queries below need not walk the whole list; a layer indexes its target
    // while it draws its children into it.
    void startIndex();
    void stopIndex() { m_indexed = false; }
    // Some rectangle overlaps area (strictly).
    bool overlapsAny(const RECT& area) const;
    // The part of area lying under the list's rectangles, as disjoint rectangles: drawing each
    // once touches every such pixel once. The result lives until the next call.
    const std::vector<RECT>& piecesUnder(const RECT& area) const;
    // Removes every rectangle.
    void clear()
    {
        rects.clear();
        if (m_indexed)
            m_grid.reset(clip);
    }
    bool empty() const { return rects.empty(); }

    PDisplayBuffer* buffer = nullptr; // borrowed; null until the owning layer gets a buffer
    RECT clip;
    CRectList rects; // in insertion order

private:
    // The rectangles overlapping area, in list order: from the grid when indexed.
    const std::vector<RECT>& near(const RECT& area) const;

    bool m_indexed = false;
    mutable CRectGrid m_grid;
    mutable std::vector<RECT> m_near;
    mutable std::vector<RECT> m_pieces; // piecesUnder's result and scratch, kept to save allocations
    mutable std::vector<RECT> m_fragments;
};

// Appends to pieces, disjoint rectangles, the parts of r that none of them covers: they stay
// disjoint and now cover r too. scratch is working space.
void appendUncovered(std::vector<RECT>& pieces, const RECT& r, std::vector<RECT>& scratch);
