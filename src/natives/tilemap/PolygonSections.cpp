// Binning a map polygon: the sections its edges cross, then the sections wholly inside it.
//
// An edge and a section border give SEGMENTS_CROSS exactly when they meet and are not parallel
// (the segment test is exact in wide integers). So a section holds the polygon exactly when the
// outline meets its closed square: the outline of a polygon whose box spans two sections or more
// cannot stay inside one, so it meets the border of every section it reaches; where it only runs
// along a border, it turns off the border at a point of it, or runs on through a corner where the
// next border meets it crosswise. Each edge marks the sections whose closed squares it meets,
// walked band by band across its shorter extent: one run of sections along a row, or down a
// column, per band. The runs are merged whenever they reach twice the sections of the range, so
// that what binning holds follows the range, not the number and length of the edges.
//
// Two neighbouring sections that no edge reached share a border the outline does not meet, so
// every point of both lies on the same side of the outline: the unreached sections fall into
// 4-connected pieces, each wholly inside or wholly outside. They are found as gaps (runs of
// unreached sections in a row) joined to the gaps of the row above that they overlap. One scan
// line through the top-left pixel of each piece's first section decides the piece by the polygon's
// own crossing rule, all the pieces that start in one row of sections on one scan line.
#include "natives/tilemap/PolygonSections.h"

#include <algorithm>
#include <cstring>
#include <utility>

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

// Cells first..last of one line (a row or a column of the range), ends included.
struct Run {
    int64_t line, first, last;
};

// Walks the segment (u1, v1)-(u2, v2) band by band across u, bands bandSize wide, over the bands
// firstBand..lastBand it meets, and calls run(band, first, last) with the cells (cellSize long
// along v, clamped into firstCell..lastCell) whose closed extent meets the segment's piece in the
// band. Ends are included: a segment ending on a band border meets both bands.
template <typename OnRun>
void walkBands(int64_t u1, int64_t v1, int64_t u2, int64_t v2, int64_t bandSize, int64_t cellSize, int64_t firstBand,
    int64_t lastBand, int64_t firstCell, int64_t lastCell, OnRun run)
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

// The runs the edges give along one kind of line (rows, or columns), merged each time they reach
// twice the sections of the range: the runs of a line that overlap or touch become one, in line
// order. A line of n cells then holds at most (n + 1) / 2 runs, so what is kept follows the range,
// however many edges give runs and however long they are.
class LineRuns {
public:
    explicit LineRuns(int64_t sections)
        : m_mergeAt(2 * size_t(sections) + 16)
    {
    }

    void add(const Run& run)
    {
        m_runs.push_back(run);
        if (m_runs.size() >= m_mergeAt)
            merge();
    }

    // Every run added, merged: in line order, each line's left to right and apart.
    std::vector<Run> take()
    {
        merge();
        return std::move(m_runs);
    }

private:
    void merge()
    {
        std::sort(m_runs.begin(), m_runs.end(),
            [](const Run& a, const Run& b) { return a.line != b.line ? a.line < b.line : a.first < b.first; });
        size_t kept = 0;
        for (const Run& run : m_runs) {
            if (kept > 0 && m_runs[kept - 1].line == run.line && run.first <= m_runs[kept - 1].last + 1)
                m_runs[kept - 1].last = std::max(m_runs[kept - 1].last, run.last);
            else
                m_runs[kept++] = run;
        }
        m_runs.resize(kept);
    }

    size_t m_mergeAt;
    std::vector<Run> m_runs;
};

// The sections the edges reached, one row at a time. Runs along a row are set where they pass
// beyond the runs before them; a run down a column puts its column into the set of covered
// columns at its first row and takes it out after its last, so that any number of runs down one
// column cost a step each, not a step per row.
class ReachedRows {
public:
    // alongRows in row order, each row's runs left to right (as LineRuns gives them).
    ReachedRows(int64_t columns, std::vector<Run> alongRows, const std::vector<Run>& downColumns)
        : m_marks(size_t(columns))
        , m_along(std::move(alongRows))
        , m_cover(size_t(columns))
        , m_activeAt(size_t(columns))
    {
        for (const Run& run : downColumns) {
            m_starts.emplace_back(run.first, run.line);
            m_ends.emplace_back(run.last + 1, run.line);
        }
        std::sort(m_starts.begin(), m_starts.end());
        std::sort(m_ends.begin(), m_ends.end());
    }

    // The marks of the next row (1: reached), rows in order from 0.
    const std::vector<uint8_t>& next()
    {
        std::memset(m_marks.data(), 0, m_marks.size());
        for (; m_nextEnd < m_ends.size() && m_ends[m_nextEnd].first == m_row; ++m_nextEnd)
            if (--m_cover[size_t(m_ends[m_nextEnd].second)] == 0)
                leave(m_ends[m_nextEnd].second);
        for (; m_nextStart < m_starts.size() && m_starts[m_nextStart].first == m_row; ++m_nextStart)
            if (m_cover[size_t(m_starts[m_nextStart].second)]++ == 0)
                join(m_starts[m_nextStart].second);
        for (const int64_t column : m_active)
            m_marks[size_t(column)] = 1;
        int64_t setUpTo = -1; // the last column set by this row's runs so far
        for (; m_nextAlong < m_along.size() && m_along[m_nextAlong].line == m_row; ++m_nextAlong) {
            const Run& run = m_along[m_nextAlong];
            const int64_t from = std::max(run.first, setUpTo + 1);
            if (from <= run.last)
                std::memset(m_marks.data() + from, 1, size_t(run.last - from + 1));
            setUpTo = std::max(setUpTo, run.last);
        }
        ++m_row;
        return m_marks;
    }

private:
    void join(int64_t column)
    {
        m_activeAt[size_t(column)] = m_active.size();
        m_active.push_back(column);
    }
    void leave(int64_t column)
    {
        const size_t at = m_activeAt[size_t(column)];
        m_active[at] = m_active.back();
        m_activeAt[size_t(m_active[at])] = at;
        m_active.pop_back();
    }

    std::vector<uint8_t> m_marks;
    std::vector<Run> m_along;
    size_t m_nextAlong = 0;
    std::vector<std::pair<int64_t, int64_t>> m_starts, m_ends; // (row, column), by row
    size_t m_nextStart = 0, m_nextEnd = 0;
    std::vector<int32_t> m_cover;   // how many runs down each column cover the row
    std::vector<int64_t> m_active;  // the covered columns
    std::vector<size_t> m_activeAt; // where each covered column sits in m_active
    int64_t m_row = 0;
};

// Sets of gaps joined into pieces; every set's root is its smallest index, so a piece's root is
// its first gap in row order.
class Pieces {
public:
    void add() { m_parent.push_back(m_parent.size()); }
    size_t find(size_t gap)
    {
        size_t root = gap;
        while (m_parent[root] != root)
            root = m_parent[root];
        while (m_parent[gap] != root)
            gap = std::exchange(m_parent[gap], root);
        return root;
    }
    void join(size_t a, size_t b)
    {
        a = find(a);
        b = find(b);
        if (a < b)
            m_parent[b] = a;
        else
            m_parent[a] = b;
    }

private:
    std::vector<size_t> m_parent;
};

}

std::vector<SectionRun> sectionsOfPolygon(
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

    // The runs of sections the edges reach, relative to the range. An edge reaches the same
    // sections however often the outline runs along it, either way: each is walked once.
    std::vector<std::pair<CPoint, CPoint>> edges;
    edges.reserve(points.size());
    auto before = [](CPoint a, CPoint b) { return a.x != b.x ? a.x < b.x : a.y < b.y; };
    forEachEdge([&](CPoint a, CPoint b) { edges.push_back(before(b, a) ? std::pair { b, a } : std::pair { a, b }); });
    std::sort(edges.begin(), edges.end(), [&](const auto& e, const auto& f) {
        return e.first != f.first ? before(e.first, f.first) : before(e.second, f.second);
    });
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    LineRuns alongRows(columns * rows), downColumns(columns * rows);
    for (const auto& [a, b] : edges) {
        const int64_t xLow = std::min(a.x, b.x), xHigh = std::max(a.x, b.x);
        const int64_t yLow = std::min(a.y, b.y), yHigh = std::max(a.y, b.y);
        const int64_t firstRow = std::max(range.firstRow, floorDivide(yLow - 1, sectionHeight));
        const int64_t lastRow = std::min(range.lastRow, floorDivide(yHigh, sectionHeight));
        const int64_t firstColumn = std::max(range.firstColumn, floorDivide(xLow - 1, sectionWidth));
        const int64_t lastColumn = std::min(range.lastColumn, floorDivide(xHigh, sectionWidth));
        if (firstRow > lastRow || firstColumn > lastColumn)
            continue;
        if (lastRow - firstRow <= lastColumn - firstColumn) {
            walkBands(a.y, a.x, b.y, b.x, sectionHeight, sectionWidth, firstRow, lastRow, range.firstColumn,
                range.lastColumn, [&](int64_t row, int64_t first, int64_t last) {
                    alongRows.add(Run { row - range.firstRow, first - range.firstColumn, last - range.firstColumn });
                });
        } else {
            walkBands(a.x, a.y, b.x, b.y, sectionWidth, sectionHeight, firstColumn, lastColumn, range.firstRow,
                range.lastRow, [&](int64_t column, int64_t first, int64_t last) {
                    downColumns.add(Run { column - range.firstColumn, first - range.firstRow, last - range.firstRow });
                });
        }
    }

    // The gaps, row by row, each joined to the gaps of the row above that it overlaps.
    ReachedRows reached(columns, alongRows.take(), downColumns.take());
    std::vector<Run> gaps;
    Pieces pieces;
    size_t above = 0; // the first gap of the row above
    for (int64_t row = 0; row < rows; ++row) {
        const uint8_t* marks = reached.next().data();
        const size_t first = gaps.size();
        for (int64_t at = 0; at < columns;) {
            const bool gap = marks[at] == 0;
            const void* change = std::memchr(marks + at, gap ? 1 : 0, size_t(columns - at));
            const int64_t end = change ? static_cast<const uint8_t*>(change) - marks : columns;
            if (gap) {
                gaps.push_back(Run { row, at, end - 1 });
                pieces.add();
            }
            at = end;
        }
        for (size_t i = above, j = first; i < first && j < gaps.size();) {
            if (std::max(gaps[i].first, gaps[j].first) <= std::min(gaps[i].last, gaps[j].last))
                pieces.join(i, j);
            if (gaps[i].last < gaps[j].last)
                ++i;
            else
                ++j;
        }
        above = first;
    }

    // Each piece is inside when the top-left pixel of its first section is.
    std::vector<uint8_t> inside(gaps.size());
    std::vector<int64_t> crossings;
    for (size_t i = 0; i < gaps.size();) {
        const int64_t row = gaps[i].line;
        const int64_t y = (range.firstRow + row) * sectionHeight;
        bool scanned = false;
        for (; i < gaps.size() && gaps[i].line == row; ++i) {
            if (pieces.find(i) != i)
                continue;
            if (!scanned) {
                crossings.clear();
                forEachEdge([&](CPoint a, CPoint b) {
                    if ((a.y <= y) != (b.y <= y))
                        crossings.push_back(ScanlineCrossings::crossingAt(a, b, y));
                });
                std::sort(crossings.begin(), crossings.end());
                scanned = true;
            }
            const int64_t x = (range.firstColumn + gaps[i].first) * sectionWidth;
            inside[i]
                = uint8_t((std::lower_bound(crossings.begin(), crossings.end(), 2 * x + 1) - crossings.begin()) % 2);
        }
    }

    // What is left of each row without the gaps of the pieces outside.
    std::vector<SectionRun> held;
    size_t gap = 0;
    for (int64_t row = 0; row < rows; ++row) {
        int64_t from = 0;
        for (; gap < gaps.size() && gaps[gap].line == row; ++gap) {
            if (inside[pieces.find(gap)])
                continue;
            if (from < gaps[gap].first)
                held.push_back(SectionRun {
                    range.firstRow + row, range.firstColumn + from, range.firstColumn + gaps[gap].first - 1 });
            from = gaps[gap].last + 1;
        }
        if (from < columns)
            held.push_back(SectionRun { range.firstRow + row, range.firstColumn + from, range.lastColumn });
    }
    return held;
}
