// The tile map's polygons.
#include "natives/Polygon.h"

#include "natives/ArrayElements.h"
#include "vm/VmInterface.h"

#include <algorithm>

namespace {

// Calls visit(start, end) for every edge, the closing edge first.
template <typename Visit>
void forEachEdgeClosingFirst(const CPointList& vertices, Visit visit)
{
    // Without vertices --end() names no vertex, so nothing is visited.
    if (vertices.empty())
        return;
    // The first edge runs from the last vertex to the first: for A, B, C the edges are C->A, A->B,
    // B->C, and one vertex gives the single edge A->A.
    CPoint start = *--vertices.end();
    for (const CPoint& end : vertices) {
        visit(start, end);
        start = end;
    }
}

// The first vertex's coordinate folded with pick over the others; 0 without vertices.
template <typename Pick>
int32_t foldVertices(const CPointList& vertices, int32_t CPoint::*coordinate, Pick pick)
{
    if (vertices.empty())
        return 0;
    int32_t result = (*vertices.begin()).*coordinate;
    for (const CPoint& vertex : vertices)
        result = pick(result, vertex.*coordinate);
    return result;
}

int32_t smaller(int32_t a, int32_t b)
{
    return std::min(a, b);
}

int32_t larger(int32_t a, int32_t b)
{
    return std::max(a, b);
}

}

CPolygon::CPolygon(const CPolygon& other)
    : m_originX(other.m_originX)
    , m_originY(other.m_originY)
{
    m_vertices.appendRange(other.m_vertices.begin(), other.m_vertices.end());
}

void CPolygon::setOrigin(int32_t x, int32_t y)
{
    m_originX = x;
    m_originY = y;
}

int32_t CPolygon::minX() const
{
    return foldVertices(m_vertices, &CPoint::x, smaller);
}

int32_t CPolygon::maxX() const
{
    return foldVertices(m_vertices, &CPoint::x, larger);
}

int32_t CPolygon::minY() const
{
    return foldVertices(m_vertices, &CPoint::y, smaller);
}

int32_t CPolygon::maxY() const
{
    return foldVertices(m_vertices, &CPoint::y, larger);
}

bool CPolygon::contains(CPoint point) const
{
    // The differences are formed in 64 bits, which ScanlineCrossings takes, so x = -2147483648
    // less an origin of 1 gives -2147483649 without overflow; the vertices themselves are not
    // moved.
    ScanlineCrossings crossings(int64_t(point.x) - m_originX, int64_t(point.y) - m_originY);
    // With no limit every edge counts. One vertex gives a flat edge that never meets the scan
    // line, and two give A->B and B->A, which flip together.
    forEachEdgeClosingFirst(m_vertices, [&crossings](CPoint start, CPoint end) { crossings.addEdge(start, end); });
    return crossings.inside();
}

std::unique_ptr<CPolygon> polygonFromIntArray(uint32_t handle, int32_t dx, int32_t dy)
{
    auto polygon = std::make_unique<CPolygon>();
    const VeskoArrayInfo array = vmGetArrayInfo(handle);
    // i is 64-bit so i + 1 cannot overflow; lo 0 and hi 4 give the pairs (0, 1) and (2, 3), and
    // element 4 is dropped.
    for (int64_t i = array.lo; i + 1 <= array.hi; i += 2) {
        // Unsigned addition wraps where a signed sum would overflow.
        const uint32_t x = arrayElementAt(array, int32_t(i)) + uint32_t(dx);
        const uint32_t y = arrayElementAt(array, int32_t(i + 1)) + uint32_t(dy);
        polygon->addVertex(CPoint { static_cast<int32_t>(x), static_cast<int32_t>(y) });
    }
    return polygon;
}

int segmentCrossesPolygon(const CPolygon& polygon, CPoint a, CPoint b)
{
    int result = SEGMENTS_APART;
    forEachEdgeClosingFirst(polygon.vertices(), [&](CPoint start, CPoint end) {
        // Each edge overwrites the result until one crosses, so a collinear edge followed by one
        // that misses gives SEGMENTS_APART.
        if (result != SEGMENTS_CROSS)
            result = classifySegments(a, b, start, end);
    });
    return result;
}

CPoint nearestPolygonCrossing(const CPolygon& polygon, CPoint a, CPoint b)
{
    CPoint best = NO_POLYGON_CROSSING;
    uint64_t bestDistance = FARTHEST_POLYGON_CROSSING;
    forEachEdgeClosingFirst(polygon.vertices(), [&](CPoint start, CPoint end) {
        CPoint crossing;
        if (intersectSegments(a, b, start, end, crossing) != SEGMENTS_CROSS)
            return;
        const uint64_t distance = squaredDistance(a, crossing);
        // Strictly below: an equal distance keeps the earlier edge's crossing.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = crossing;
        }
    });
    return best;
}
