// Integer plane geometry shared by the Math natives and the tile map: segment intersection with
// rounding to the nearest point, the crossing-count point-in-polygon test on doubled
// coordinates, the point-on-line test, bounds and overlap of point lists.
//
// Coordinates are 32-bit. Every product, sum and doubled coordinate is formed in 64 or 128 bits,
// so the results equal those of plain 32-bit arithmetic wherever that does not overflow, and stay
// exact for any 32-bit input where it would.
//
// A point list is n points stored as 2n consecutive 32-bit values x1, y1, x2, y2, ...; its edges
// are P1->P2, ..., Pn-1->Pn and the closing edge Pn->P1.
#pragma once

#include <cstdint>

struct CPoint {
    int32_t x = 0;
    int32_t y = 0;

    // Copies other into this point and returns it.
    CPoint& copyPoint(const CPoint& other)
    {
        x = other.x;
        y = other.y;
        return *this;
    }
    bool operator==(const CPoint&) const = default;
};

// What intersectSegments found.
enum SegmentMeeting : int {
    SEGMENTS_APART = 0,     // the segments do not meet
    SEGMENTS_CROSS = 1,     // they meet in one point
    SEGMENTS_COLLINEAR = 2, // both lie on one line (whether or not they overlap)
};

// Where segment p1-p2 meets segment p3-p4. On SEGMENTS_CROSS, out is the meeting point rounded
// to the nearest integer, halves away from zero; on SEGMENTS_COLLINEAR, out is p1; on
// SEGMENTS_APART, out is left alone. Touching at an end counts as crossing.
int intersectSegments(CPoint p1, CPoint p2, CPoint p3, CPoint p4, CPoint& out);
// True exactly when intersectSegments would give SEGMENTS_CROSS.
bool segmentsCross(CPoint p1, CPoint p2, CPoint p3, CPoint p4);
// intersectSegments without the point: SEGMENTS_APART, SEGMENTS_CROSS or SEGMENTS_COLLINEAR.
int classifySegments(CPoint p1, CPoint p2, CPoint p3, CPoint p4);

// The crossing rule for the point (x, y): the scan line Y = 2y + 1 against the edges with doubled
// ends; a crossing is X = xa + dx (Y - ya) / (yb - ya) over the edge's ends ordered by x (the
// division truncating), and the point is inside when an odd number of crossings lie left of
// X0 = 2x + 1. Y and X0 are odd and doubled ends even, so no vertex is on the scan line and no
// crossing at X0: left and top edges belong to a polygon, right and bottom edges do not. Edges
// are fed one at a time in the caller's order; once `limit` crossings are kept, later ones are
// dropped.
class ScanlineCrossings {
public:
    static constexpr int64_t UNLIMITED = INT64_MAX;

    // x and y are 32-bit values, or differences of two (a point less a polygon's origin).
    ScanlineCrossings(int64_t x, int64_t y, int64_t limit = UNLIMITED)
        : m_scanY(2 * y + 1)
        , m_testX(2 * x + 1)
        , m_left(limit)
    {
    }

    // Counts the edge a->b; false once the limit is reached (no later edge can count).
    bool addEdge(CPoint a, CPoint b)
    {
        // ya < Y < yb or yb < Y < ya on doubled coordinates, that is ya <= y < yb or yb <= y < ya.
        const int64_t ya = 2 * int64_t(a.y), yb = 2 * int64_t(b.y);
        if ((ya < m_scanY) == (yb < m_scanY))
            return true;
        if (crossesLeft(a, b))
            m_insideFlip = !m_insideFlip;
        return --m_left > 0;
    }
    bool inside() const { return m_insideFlip; }

    // Whether the truncated crossing of an edge that meets the scan line lies left of X0.
    bool crossesLeft(CPoint a, CPoint b) const
    {
        if (a.x > b.x) {
            const CPoint swapped = a;
            a = b;
            b = swapped;
        }
        return crossingLeftOfTest(2 * int64_t(a.x), 2 * int64_t(a.y), 2 * int64_t(b.x), 2 * int64_t(b.y));
    }

    // The doubled crossing X of the edge a->b with the scan line of row y, for an edge that meets
    // it (a.y <= y < b.y or b.y <= y < a.y): the edge lies left of the point (x, y) exactly when X
    // is below 2x + 1. One value serves every point of the row.
    static int64_t crossingAt(CPoint a, CPoint b, int64_t y)
    {
        if (a.x > b.x) {
            const CPoint swapped = a;
            a = b;
            b = swapped;
        }
        const int64_t scanY = 2 * y + 1, xa = 2 * int64_t(a.x), ya = 2 * int64_t(a.y);
        const int64_t xb = 2 * int64_t(b.x), yb = 2 * int64_t(b.y);
        const __int128 dx = xb - xa;
        // Both quotients are of non-negative values: truncating is flooring, as crossingLeftOfTest
        // takes it.
        if (ya < yb)
            return int64_t(xa + dx * (scanY - ya) / (yb - ya));
        return int64_t(xb - dx * (scanY - yb) / (ya - yb));
    }

private:
    // Whether the truncated crossing of the edge (xa, ya)-(xb, yb), xa <= xb, lies left of X0.
    // The crossing lies between xa and xb, so only an edge that spans X0 needs the quotient; there
    // floor(p / q) < k is p < k q, which needs no division.
    bool crossingLeftOfTest(int64_t xa, int64_t ya, int64_t xb, int64_t yb) const
    {
        if (xb < m_testX)
            return true;
        if (xa > m_testX)
            return false;
        const int64_t dx = xb - xa;
        if (ya < yb) {
            // X = xa + floor(dx (Y - ya) / (yb - ya)) < X0
            return __int128(dx) * (m_scanY - ya) < __int128(m_testX - xa) * (yb - ya);
        }
        // X = xb - floor(dx (Y - yb) / (ya - yb)) < X0, that is floor(...) >= xb - X0 + 1
        return __int128(dx) * (m_scanY - yb) >= __int128(xb - m_testX + 1) * (ya - yb);
    }

    int64_t m_scanY;
    int64_t m_testX;
    int64_t m_left;
    bool m_insideFlip = false;
};

// The crossing rule over the n points of a point list, edges from P1->P2 to the closing edge,
// keeping the first 100 crossings: 1 inside, 0 outside. No points: 0.
int pointInPolygon(const int32_t* points, int32_t n, int32_t x, int32_t y);
// Kept crossings of pointInPolygon.
constexpr int64_t POINT_IN_POLYGON_CROSSINGS = 100;

// Where p lies against the line through p1 and p2: 0 off the line, 1 on it before p1, 2 on the
// segment (ends included), 3 on it beyond p2. When p1 = p2: 2 for p = p1, else 0.
int pointOnLine(CPoint p1, CPoint p2, CPoint p);

struct PolygonBox {
    int32_t minX = 0;
    int32_t minY = 0;
    int32_t maxX = 0;
    int32_t maxY = 0;
};
// The smallest and largest coordinates of the n points (P1's alone when n < 2; zeros when n < 1).
PolygonBox polygonBounds(const int32_t* points, int32_t n);

// 1 when polygon A touches polygon B: their boxes meet and a point of A lies inside B by the
// crossing rule of pointInPolygon, or an edge of A crosses an edge of B (segmentsCross). B's
// points are never tested inside A: a B wholly inside A that touches no edge of it gives 0.
// Either list empty: 0.
int polygonsOverlap(const int32_t* a, int32_t nA, const int32_t* b, int32_t nB);

// (a.x - b.x)^2 + (a.y - b.y)^2, saturating at UINT64_MAX.
uint64_t squaredDistance(CPoint a, CPoint b);
// The nearest-crossing searches take crossings at squared distances below this only.
constexpr uint64_t FARTHEST_POLYGON_CROSSING = 16777215;
