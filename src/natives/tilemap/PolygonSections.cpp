// Binning a map polygon: the sections its edges cross, then the sections wholly inside it.
//
// An edge and a section border give SEGMENTS_CROSS exactly when they meet and are not parallel
// (the segment test is exact in wide integers). So a section holds the polygon exactly when the
// outline meets its closed square: the outline of a polygon whose box spans two sections or more
// cannot stay inside one, so it meets the border of every section it reaches; where it only runs
// along a border, it turns off the border at a point of it, or runs on through a corner where the
// next border meets it crosswise. Each edge marks the sections whose closed squares it meets.
//
// Two neighbouring sections that no edge reached share a border the outline does not meet, so
// every point of both lies on the same side of the outline: the unreached sections fall into
// 4-connected pieces, each wholly inside or wholly outside. One scan line through the top-left
// pixel of each piece's first section decides its piece by the polygon's own crossing rule, all
// the pieces that start in one row of sections on one scan line.
#include "natives/tilemap/PolygonSections.h"

#include <algorithm>

namespace {

using Wide = __int128;

// floor(a / b) for b > 0.
int64_t floorDivide(Wide a, Wide b)
{
    Wide quotient = a / b;
    if (a % b != 0 && a < 0)
        --quotient;
    return int64_t(quotient);
}

// Runs of sections reached by edges, along rows and down columns, each kept as +1 at its first
// section and -1 after its last: an edge costs one entry per run, however many edges share it.
class EdgeRuns {
public:
    EdgeRuns(int64_t columns, int64_t rows)
        : m_columns(columns)
        , m_rows(rows)
        , m_alongRows(size_t(rows * (columns + 1)))
        , m_downColumns(size_t(columns * (rows + 1)))
    {
    }

    void alongRow(int64_t row, int64_t first, int64_t last)
    {
        ++m_alongRows[size_t(row * (m_columns + 1) + first)];
        --m_alongRows[size_t(row * (m_columns + 1) + last + 1)];
    }
    void downColumn(int64_t column, int64_t first, int64_t last)
    {
        ++m_downColumns[size_t(column * (m_rows + 1) + first)];
        --m_downColumns[size_t(column * (m_rows + 1) + last + 1)];
    }

    // 1 for every section a run reached, row by row.
    std::vector<uint8_t> reached() const
    {
        std::vector<uint8_t> sections(size_t(m_rows * m_columns));
        for (int64_t row = 0; row < m_rows; ++row) {
            int64_t runs = 0;
            for (int64_t column = 0; column < m_columns; ++column) {
                runs += m_alongRows[size_t(row * (m_columns + 1) + column)];
                sections[size_t(row * m_columns + column)] |= uint8_t(runs > 0);
            }
        }
        for (int64_t column = 0; column < m_columns; ++column) {
            int64_t runs = 0;
            for (int64_t row = 0; row < m_rows; ++row) {
                runs += m_downColumns[size_t(column * (m_rows + 1) + row)];
                sections[size_t(row * m_columns + column)] |= uint8_t(runs > 0);
            }
        }
        return sections;
    }

private:
    int64_t m_columns;
    int64_t m_rows;
    std::vector<int32_t> m_alongRows;
    std::vector<int32_t> m_downColumns;
};

// Walks the segment (u1, v1)-(u2, v2) band by band across u, bands bandSize wide, over the bands
// firstBand..lastBand it meets, and calls run(band, first, last) with the cells (cellSize long
// along v, clamped into firstCell..lastCell) whose closed extent meets the segment's piece in the
// band. Ends are included: a segment ending on a band border meets both bands.
template <typename Run>
void walkBands(int64_t u1, int64_t v1, int64_t u2, int64_t v2, int64_t bandSize, int64_t cellSize, int64_t firstBand,
    int64_t lastBand, int64_t firstCell, int64_t lastCell, Run run)
{
    const int64_t du = u2 - u1, dv = v2 - v1;
    const int64_t uLow = std::min(u1, u2), uHigh = std::max(u1, u2);
    for (int64_t band = firstBand; band <= lastBand; ++band) {
        const int64_t low = std::max(uLow, band * bandSize), high = std::min(uHigh, (band + 1) * bandSize);
        // v at u is (v1 du + dv (u - u1)) / du, kept as a numerator over |du|; a segment along the
        // band gives its whole v range.
        Wide atLow = std::min(v1, v2), atHigh = std::max(v1, v2), over = 1;
        if (du != 0) {
            const Wide sign = du < 0 ? -1 : 1;
            atLow = sign * (Wide(v1) * du + Wide(dv) * (low - u1));
            atHigh = sign * (Wide(v1) * du + Wide(dv) * (high - u1));
            over = sign * du;
        }
        // Cells c with c × cellSize <= the highest v and (c + 1) × cellSize >= the lowest.
        const Wide vLow = std::min(atLow, atHigh), vHigh = std::max(atLow, atHigh);
        const int64_t first = std::max(firstCell, floorDivide(vLow - 1, over * cellSize));
        const int64_t last = std::min(lastCell, floorDivide(vHigh, over * cellSize));
        if (first <= last)
            run(band, first, last);
    }
}

}

std::vector<uint8_t> sectionsOfPolygon(
    const CPolygon& polygon, int32_t sectionWidth, int32_t sectionHeight, const SectionRange& range)
{
    const int64_t columns = range.lastColumn - range.firstColumn + 1, rows = range.lastRow - range.firstRow + 1;
    std::vector<CPoint> points;
    points.reserve(polygon.count());
    for (const CPoint& point : polygon.vertices())
        points.push_back(point);
    auto forEachEdge = [&points](auto visit) {
        for (size_t i = 0; i < points.size(); ++i)
            visit(points[i], points[i + 1 < points.size() ? i + 1 : 0]);
    };

    EdgeRuns runs(columns, rows);
    forEachEdge([&](CPoint a, CPoint b) {
        const int64_t xLow = std::min(a.x, b.x), xHigh = std::max(a.x, b.x);
        const int64_t yLow = std::min(a.y, b.y), yHigh = std::max(a.y, b.y);
        const int64_t firstRow = std::max(range.firstRow, floorDivide(yLow - 1, sectionHeight));
        const int64_t lastRow = std::min(range.lastRow, floorDivide(yHigh, sectionHeight));
        const int64_t firstColumn = std::max(range.firstColumn, floorDivide(xLow - 1, sectionWidth));
        const int64_t lastColumn = std::min(range.lastColumn, floorDivide(xHigh, sectionWidth));
        if (firstRow > lastRow || firstColumn > lastColumn)
            return;
        // Walked across the fewer bands: a long steep edge costs one run per column it meets.
        if (lastRow - firstRow <= lastColumn - firstColumn) {
            walkBands(a.y, a.x, b.y, b.x, sectionHeight, sectionWidth, firstRow, lastRow, range.firstColumn,
                range.lastColumn, [&](int64_t row, int64_t first, int64_t last) {
                    runs.alongRow(row - range.firstRow, first - range.firstColumn, last - range.firstColumn);
                });
        } else {
            walkBands(a.x, a.y, b.x, b.y, sectionWidth, sectionHeight, firstColumn, lastColumn, range.firstRow,
                range.lastRow, [&](int64_t column, int64_t first, int64_t last) {
                    runs.downColumn(column - range.firstColumn, first - range.firstRow, last - range.firstRow);
                });
        }
    });
    std::vector<uint8_t> holds = runs.reached();

    // The pieces of unreached sections, numbered in the order their first sections come, row by row.
    const size_t count = holds.size(), across = size_t(columns);
    std::vector<int32_t> piece(count, -1);
    std::vector<size_t> firstOfPiece, waiting;
    for (size_t start = 0; start < count; ++start) {
        if (holds[start] || piece[start] >= 0)
            continue;
        const int32_t id = int32_t(firstOfPiece.size());
        firstOfPiece.push_back(start);
        auto join = [&](size_t at) {
            if (!holds[at] && piece[at] < 0) {
                piece[at] = id;
                waiting.push_back(at);
            }
        };
        join(start);
        while (!waiting.empty()) {
            const size_t at = waiting.back();
            waiting.pop_back();
            if (at % across > 0)
                join(at - 1);
            if (at % across + 1 < across)
                join(at + 1);
            if (at >= across)
                join(at - across);
            if (at + across < count)
                join(at + across);
        }
    }

    // Each piece is inside when the top-left pixel of its first section is.
    std::vector<uint8_t> inside(firstOfPiece.size());
    std::vector<int64_t> crossings;
    for (size_t i = 0; i < firstOfPiece.size();) {
        const size_t row = firstOfPiece[i] / across;
        const int64_t y = (range.firstRow + int64_t(row)) * sectionHeight;
        crossings.clear();
        forEachEdge([&](CPoint a, CPoint b) {
            if ((a.y <= y) != (b.y <= y))
                crossings.push_back(ScanlineCrossings::crossingAt(a, b, y));
        });
        std::sort(crossings.begin(), crossings.end());
        for (; i < firstOfPiece.size() && firstOfPiece[i] / across == row; ++i) {
            const int64_t x = (range.firstColumn + int64_t(firstOfPiece[i] % across)) * sectionWidth;
            const auto left = std::lower_bound(crossings.begin(), crossings.end(), 2 * x + 1) - crossings.begin();
            inside[i] = uint8_t(left % 2);
        }
    }
    for (size_t at = 0; at < count; ++at)
        if (piece[at] >= 0 && inside[size_t(piece[at])])
            holds[at] = 1;
    return holds;
}
