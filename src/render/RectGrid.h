// CRectGrid: rectangles filed under the cells of a grid over an area, so that the ones near a
// given rectangle are found without testing every one. Cells are 64 pixels square; a rectangle is
// filed under every cell it covers.
#pragma once

#include <cstdint>
#include <vector>

#include "pixels/Rect.h"

class CRectGrid {
public:
    // Empties the grid and lays its cells over area.
    void reset(const RECT& area);
    // Files r (cut to the area) under the index it was given: the indexes count up from 0.
    void add(const RECT& r);
    // The rectangles overlapping (strictly) area, in the order they were added.
    const std::vector<RECT>& overlapping(const RECT& area);
    bool anyOverlapping(const RECT& area) const;
    size_t count() const { return m_rects.size(); }

private:
    static constexpr int kCellShift = 6;
    // The cells covered by r, as a column and row range; false when r misses the area.
    bool cellsOf(const RECT& r, int32_t& c0, int32_t& r0, int32_t& c1, int32_t& r1) const;

    RECT m_area;
    int32_t m_columns = 0;
    int32_t m_rows = 0;
    std::vector<RECT> m_rects;
    std::vector<std::vector<uint32_t>> m_cells;
    std::vector<uint32_t> m_seen; // per rectangle: the query that last met it
    uint32_t m_query = 0;
    std::vector<uint32_t> m_found;
    std::vector<RECT> m_result;
};
