// The grid of rectangles: filing and finding.
#include "render/RectGrid.h"

#include <algorithm>

void CRectGrid::reset(const RECT& area)
{
    m_area = area;
    const int64_t width = std::max<int64_t>(int64_t(area.right) - area.left, 0);
    const int64_t height = std::max<int64_t>(int64_t(area.bottom) - area.top, 0);
    // The cell count rounds up: an area 130 wide gets (130 + 63) >> 6 = 3 columns.
    m_columns = int32_t((width + (1 << kCellShift) - 1) >> kCellShift);
    m_rows = int32_t((height + (1 << kCellShift) - 1) >> kCellShift);
    // resize keeps the inner vectors that already exist, with their contents, so the loop empties
    // every cell.
    m_cells.resize(size_t(m_columns) * size_t(m_rows));
    for (std::vector<uint32_t>& cell : m_cells)
        cell.clear();
    m_rects.clear();
    m_seen.clear();
}

bool CRectGrid::cellsOf(const RECT& r, int32_t& c0, int32_t& r0, int32_t& c1, int32_t& r1) const
{
    const RECT cut = intersectRect(r, m_area);
    if (isEmptyRect(cut) || m_columns == 0 || m_rows == 0)
        return false;
    c0 = int32_t((int64_t(cut.left) - m_area.left) >> kCellShift);
    r0 = int32_t((int64_t(cut.top) - m_area.top) >> kCellShift);
    // right and bottom are exclusive, hence the − 1: a rectangle from 0 to 64 covers column 0
    // only.
    c1 = int32_t((int64_t(cut.right) - 1 - m_area.left) >> kCellShift);
    r1 = int32_t((int64_t(cut.bottom) - 1 - m_area.top) >> kCellShift);
    return true;
}

void CRectGrid::add(const RECT& r)
{
    // The index is taken before the area test, so a rectangle outside the area still counts and
    // keeps the numbering, but it is filed under no cell and no query finds it.
    const uint32_t index = uint32_t(m_rects.size());
    m_rects.push_back(r);
    m_seen.push_back(m_query);
    int32_t c0, r0, c1, r1;
    if (!cellsOf(r, c0, r0, c1, r1))
        return;
    for (int32_t row = r0; row <= r1; ++row)
        for (int32_t column = c0; column <= c1; ++column)
            m_cells[size_t(row) * size_t(m_columns) + size_t(column)].push_back(index);
}

const std::vector<RECT>& CRectGrid::overlapping(const RECT& area)
{
    m_result.clear();
    int32_t c0, r0, c1, r1;
    if (!cellsOf(area, c0, r0, c1, r1))
        return m_result;
    // Marks hold query numbers, so once the counter wraps a stale mark could equal a new number;
    // clearing every mark prevents that.
    if (++m_query == 0) { // the counter wrapped: forget every mark
        std::fill(m_seen.begin(), m_seen.end(), 0);
        m_query = 1;
    }
    m_found.clear();
    for (int32_t row = r0; row <= r1; ++row)
        for (int32_t column = c0; column <= c1; ++column)
            for (uint32_t index : m_cells[size_t(row) * size_t(m_columns) + size_t(column)]) {
                // A rectangle filed under several cells is tested only once per query.
                if (m_seen[index] == m_query)
                    continue;
                m_seen[index] = m_query;
                if (rectsOverlap(m_rects[index], area))
                    m_found.push_back(index);
            }
    // Sorting by index puts the result in the order the rectangles were added.
    std::sort(m_found.begin(), m_found.end());
    for (uint32_t index : m_found)
        m_result.push_back(m_rects[index]);
    return m_result;
}

bool CRectGrid::anyOverlapping(const RECT& area) const
{
    int32_t c0, r0, c1, r1;
    if (!cellsOf(area, c0, r0, c1, r1))
        return false;
    // Repeats across cells only repeat the same test, so this const search needs no marks; it
    // stops at the first hit.
    for (int32_t row = r0; row <= r1; ++row)
        for (int32_t column = c0; column <= c1; ++column)
            for (uint32_t index : m_cells[size_t(row) * size_t(m_columns) + size_t(column)])
                if (rectsOverlap(m_rects[index], area))
                    return true;
    return false;
}
