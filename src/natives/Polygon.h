// CPolygon: the integer polygon of the tile map, a vertex list closed implicitly (the last vertex
// joins the first) with an origin that is taken from a point before the containment test. Built
// from script arrays of x, y pairs; tested for containment with the crossing rule of
// ScanlineCrossings and against segments with intersectSegments.
#pragma once

#include "foundation/LinkedList.h"
#include "natives/PlaneGeometry.h"

#include <cstdint>
#include <memory>

using CPointList = CLinkedList<CPoint>;

class CPolygon {
public:
    CPolygon() = default;
    // Copies the origin and every vertex in order.
    CPolygon(const CPolygon& other);
    CPolygon& operator=(const CPolygon&) = delete;

    // Appends a vertex after the last.
    void addVertex(CPoint vertex) { m_vertices.pushBack(vertex); }
    const CPointList& vertices() const { return m_vertices; }
    unsigned count() const { return m_vertices.count(); }
    // The first and the last vertex; both are vertices().end() for a polygon without vertices.
    CPointList::const_iterator first() const { return m_vertices.begin(); }
    CPointList::const_iterator last() const { return --m_vertices.end(); }

    int32_t originX() const { return m_originX; }
    int32_t originY() const { return m_originY; }
    void setOrigin(int32_t x, int32_t y);

    // The smallest or largest vertex coordinate; 0 for a polygon without vertices.
    int32_t minX() const;
    int32_t maxX() const;
    int32_t minY() const;
    int32_t maxY() const;

    // The crossing rule for the point less the origin, every crossing counted: left and top edges
    // belong to the polygon, right and bottom edges do not; fewer than three vertices contain
    // nothing.
    bool contains(CPoint point) const;

private:
    int32_t m_originX = 0;
    int32_t m_originY = 0;
    CPointList m_vertices;
};

// A new polygon of the pairs (element i + dx, element i + 1 + dy) for i = lo, lo + 2, ... of the
// array named by handle, elements read by their size (arrayElementAt); an unpaired last element
// is dropped, coordinates wrap to 32 bits. A handle that names no array is reported by the VM
// and gives a polygon without vertices.
std::unique_ptr<CPolygon> polygonFromIntArray(uint32_t handle, int32_t dx, int32_t dy);

// The segment a-b against the edges, closing edge first (last vertex to the first), then the
// first to the second vertex and on, each by intersectSegments(a, b, edge start, edge end):
// SEGMENTS_CROSS at the first edge that crosses, else the result of the last edge tested
// (SEGMENTS_APART for a polygon without vertices).
int segmentCrossesPolygon(const CPolygon& polygon, CPoint a, CPoint b);

// The crossing of the segment a-b with an edge (in the order of segmentCrossesPolygon, collinear
// edges ignored) nearest to a, of those whose squared distance from a is below
// FARTHEST_POLYGON_CROSSING; NO_POLYGON_CROSSING when there is none.
CPoint nearestPolygonCrossing(const CPolygon& polygon, CPoint a, CPoint b);
constexpr CPoint NO_POLYGON_CROSSING { -999, -999 };
