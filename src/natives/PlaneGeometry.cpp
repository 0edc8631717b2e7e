// Segment intersection after Mukesh Prasad (Graphics Gems II) and the point-on-line test after
// Alan Paeth (Graphics Gems I), in wide integers; the crossing-count tests over point lists.
#include "natives/PlaneGeometry.h"

#include <algorithm>

namespace {

using Wide = __int128;

CPoint pointAt(const int32_t* points, int64_t index)
{
    return CPoint { points[2 * index], points[2 * index + 1] };
}

// Two non-zero values have the same sign when both are negative or both positive.
bool oneSideOf(Wide a, Wide b)
{
    return a != 0 && b != 0 && (a < 0) == (b < 0);
}

// The two lines a x + b y + c = 0 through p1, p2 and through p3, p4.
struct LinePair {
    int64_t a1, b1, a2, b2;
    Wide c1, c2;
};

// Steps shared by every segment test: false when p3 and p4 lie strictly on one side of the line
// through p1, p2, or p1 and p2 strictly on one side of the line through p3, p4.
bool segmentsStraddle(CPoint p1, CPoint p2, CPoint p3, CPoint p4, LinePair& lines)
{
    lines.a1 = int64_t(p2.y) - p1.y;
    lines.b1 = int64_t(p1.x) - p2.x;
    lines.c1 = Wide(p2.x) * p1.y - Wide(p1.x) * p2.y;
    const Wide r3 = Wide(lines.a1) * p3.x + Wide(lines.b1) * p3.y + lines.c1;
    const Wide r4 = Wide(lines.a1) * p4.x + Wide(lines.b1) * p4.y + lines.c1;
    if (oneSideOf(r3, r4))
        return false;
    lines.a2 = int64_t(p4.y) - p3.y;
    lines.b2 = int64_t(p3.x) - p4.x;
    lines.c2 = Wide(p4.x) * p3.y - Wide(p3.x) * p4.y;
    const Wide r1 = Wide(lines.a2) * p1.x + Wide(lines.b2) * p1.y + lines.c2;
    const Wide r2 = Wide(lines.a2) * p2.x + Wide(lines.b2) * p2.y + lines.c2;
    return !oneSideOf(r1, r2);
}

Wide denominatorOf(const LinePair& lines)
{
    return Wide(lines.a1) * lines.b2 - Wide(lines.a2) * lines.b1;
}

// num / denom rounded to the nearest integer, halves away from zero. The meeting point lies on
// both segments, so the quotient is inside the 32-bit range.
int32_t roundedQuotient(Wide num, Wide denom)
{
    const Wide offset = (denom < 0 ? -denom : denom) / 2;
    return static_cast<int32_t>((num < 0 ? num - offset : num + offset) / denom);
}

Wide absolute(Wide value)
{
    return value < 0 ? -value : value;
}

}

int intersectSegments(CPoint p1, CPoint p2, CPoint p3, CPoint p4, CPoint& out)
{
    LinePair lines;
    if (!segmentsStraddle(p1, p2, p3, p4, lines))
        return SEGMENTS_APART;
    const Wide denom = denominatorOf(lines);
    if (denom == 0) {
        out = p1;
        return SEGMENTS_COLLINEAR;
    }
    out.x = roundedQuotient(Wide(lines.b1) * lines.c2 - Wide(lines.b2) * lines.c1, denom);
    out.y = roundedQuotient(Wide(lines.a2) * lines.c1 - Wide(lines.a1) * lines.c2, denom);
    return SEGMENTS_CROSS;
}

int classifySegments(CPoint p1, CPoint p2, CPoint p3, CPoint p4)
{
    LinePair lines;
    if (!segmentsStraddle(p1, p2, p3, p4, lines))
        return SEGMENTS_APART;
    return denominatorOf(lines) == 0 ? SEGMENTS_COLLINEAR : SEGMENTS_CROSS;
}

bool segmentsCross(CPoint p1, CPoint p2, CPoint p3, CPoint p4)
{
    // Segments that cross meet inside both boxes: disjoint boxes answer without the products.
    if (std::max(p1.x, p2.x) < std::min(p3.x, p4.x) || std::max(p3.x, p4.x) < std::min(p1.x, p2.x)
        || std::max(p1.y, p2.y) < std::min(p3.y, p4.y) || std::max(p3.y, p4.y) < std::min(p1.y, p2.y))
        return false;
    return classifySegments(p1, p2, p3, p4) == SEGMENTS_CROSS;
}

int pointInPolygon(const int32_t* points, int32_t n, int32_t x, int32_t y)
{
    if (n < 1)
        return 0;
    // Edges that meet the scan line and lie wholly left of the test point (both ends at or left
    // of x: doubled, 2 xi < 2x + 1) cross it left of the point; those with one end on each side
    // need their crossing computed. With integers, 2 yi < 2y + 1 is yi <= y. The edges go by in
    // blocks counted without branches, and only a block holding edges of the second kind is
    // walked again.
    constexpr int64_t BLOCK = 32;
    ScanlineCrossings crossings(x, y, POINT_IN_POLYGON_CROSSINGS);
    auto edgeEnd = [&](int64_t edge) { return pointAt(points, edge + 1 < n ? edge + 1 : 0); };
    uint32_t meeting = 0, left = 0;
    for (int64_t start = 0; start < n; start += BLOCK) {
        // Edges start .. blockEnd - 1; the closing edge is edge n - 1.
        const int64_t blockEnd = std::min<int64_t>(start + BLOCK, n), innerEnd = std::min<int64_t>(blockEnd, n - 1);
        uint32_t blockMeeting = 0, blockLeft = 0, blockSpanning = 0;
        auto tally = [&](int32_t xa, int32_t ya, int32_t xb, int32_t yb) {
            const uint32_t meets = uint32_t(ya > y) ^ uint32_t(yb > y), aRight = xa > x, bRight = xb > x;
            blockMeeting += meets;
            blockLeft += meets & ~(aRight | bRight);
            blockSpanning += meets & (aRight ^ bRight);
        };
        for (int64_t i = start; i < innerEnd; ++i)
            tally(points[2 * i], points[2 * i + 1], points[2 * i + 2], points[2 * i + 3]);
        if (blockEnd == n)
            tally(points[2 * n - 2], points[2 * n - 1], points[0], points[1]);
        meeting += blockMeeting;
        left += blockLeft;
        for (int64_t i = start; blockSpanning > 0 && i < blockEnd; ++i) {
            const CPoint a = pointAt(points, i), b = edgeEnd(i);
            if (unsigned((a.y > y) != (b.y > y)) & unsigned((a.x > x) != (b.x > x))) {
                left += crossings.crossesLeft(a, b);
                --blockSpanning;
            }
        }
    }
    if (meeting <= POINT_IN_POLYGON_CROSSINGS)
        return left % 2;
    // Only the first crossings in edge order count.
    for (int64_t i = 0; i < n && crossings.addEdge(pointAt(points, i), edgeEnd(i)); ++i) { }
    return crossings.inside() ? 1 : 0;
}

int pointOnLine(CPoint p1, CPoint p2, CPoint p)
{
    if (p1 == p2)
        return p == p1 ? 2 : 0;
    const int64_t dx = int64_t(p2.x) - p1.x, dy = int64_t(p2.y) - p1.y;
    const Wide cross = Wide(dy) * (int64_t(p.x) - p1.x) - Wide(int64_t(p.y) - p1.y) * dx;
    if (absolute(cross) >= std::max(dx < 0 ? -dx : dx, dy < 0 ? -dy : dy))
        return 0;
    if ((p2.x < p1.x && p1.x < p.x) || (p2.y < p1.y && p1.y < p.y) || (p.x < p1.x && p1.x < p2.x)
        || (p.y < p1.y && p1.y < p2.y))
        return 1;
    if ((p1.x < p2.x && p2.x < p.x) || (p1.y < p2.y && p2.y < p.y) || (p.x < p2.x && p2.x < p1.x)
        || (p.y < p2.y && p2.y < p1.y))
        return 3;
    return 2;
}

PolygonBox polygonBounds(const int32_t* points, int32_t n)
{
    PolygonBox box;
    if (n < 1)
        return box;
    box.minX = box.maxX = points[0];
    box.minY = box.maxY = points[1];
    for (int64_t i = 1; i < n; ++i) {
        const CPoint point = pointAt(points, i);
        box.minX = std::min(box.minX, point.x);
        box.maxX = std::max(box.maxX, point.x);
        box.minY = std::min(box.minY, point.y);
        box.maxY = std::max(box.maxY, point.y);
    }
    return box;
}

int polygonsOverlap(const int32_t* a, int32_t nA, const int32_t* b, int32_t nB)
{
    if (nA < 1 || nB < 1)
        return 0;
    const PolygonBox boxA = polygonBounds(a, nA), boxB = polygonBounds(b, nB);
    if (boxA.minX > boxB.maxX || boxA.minY > boxB.maxY || boxA.maxX < boxB.minX || boxA.maxY < boxB.minY)
        return 0;
    // Any point of A inside B, or any edge of A crossing an edge of B, makes the answer; the
    // point tests are the cheaper, so they all go first.
    for (int64_t i = 0; i < nA; ++i) {
        const CPoint point = pointAt(a, i);
        if (pointInPolygon(b, nB, point.x, point.y))
            return 1;
    }
    if (nB < 2)
        return 0;
    CPoint previous = pointAt(a, nA - 1);
    for (int64_t i = 0; i < nA; ++i) {
        const CPoint point = pointAt(a, i);
        for (int64_t k = 0; k + 1 < nB; ++k) {
            if (segmentsCross(pointAt(b, k), pointAt(b, k + 1), previous, point))
                return 1;
        }
        if (segmentsCross(pointAt(b, 0), pointAt(b, nB - 1), previous, point))
            return 1;
        previous = point;
    }
    return 0;
}

uint64_t squaredDistance(CPoint a, CPoint b)
{
    const int64_t dx = int64_t(a.x) - b.x, dy = int64_t(a.y) - b.y;
    // Each square is below 2^64; only the sum can pass it.
    const uint64_t squareX = uint64_t(dx * Wide(dx)), squareY = uint64_t(dy * Wide(dy));
    return squareX > UINT64_MAX - squareY ? UINT64_MAX : squareX + squareY;
}
