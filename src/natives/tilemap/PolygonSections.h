// Which sections of a tile map's section grid hold a map polygon: every section a border of which
// the outline crosses by segmentCrossesPolygon's rule (touching counts, running along a border
// does not), and every section lying wholly inside the polygon, so that a point query looking at
// its own section alone finds every point inside.
//
//      +-------+-------+-------+
//      |   ____|_______|___    |    the sections the outline passes through hold the
//      |  /    |       |   \   |    polygon by their borders; the middle one, wholly
//      +-/-----+-------+----\--+    inside, holds it by the inside pass
//      | |     | inside|    |  |
//      +-\-----+-------+----/--+
//      |  \____|_______|___/   |
//      +-------+-------+-------+
//
// Each edge is walked through the sections whose borders it meets, so the cost follows the edges
// and the sections they cross; the sections no edge reaches fall into connected pieces, each wholly
// inside or wholly outside, and one scan line per row of sections that starts a piece decides them.
// Rows are handled as runs, so that the work beyond the edges' is a few steps per run and row.
#pragma once

#include <cstdint>
#include <vector>

#include "natives/Polygon.h"

// Sections first column .. last column × first row .. last row, ends included.
struct SectionRange {
    int64_t firstColumn, firstRow, lastColumn, lastRow;
};

// A run of sections in one row: columns firstColumn..lastColumn of row, ends included.
struct SectionRun {
    int64_t row, firstColumn, lastColumn;
    bool operator==(const SectionRun&) const = default;
};

// The sections of the range that the polygon goes into, as runs row by row, each row's runs left
// to right and apart. Section (column, row) covers map pixels column × sectionWidth up to the next
// column's, and likewise down; sizes are at least 1, the range is not empty, starts at column and
// row 0 or later and holds at most a section grid's worth.
std::vector<SectionRun> sectionsOfPolygon(
    const CPolygon& polygon, int32_t sectionWidth, int32_t sectionHeight, const SectionRange& range);
