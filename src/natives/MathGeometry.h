// The plane geometry of the Math natives beyond the shared helpers: a segment against a polygon
// (inside, nearest hit, reflection off the wall it hits), points on segments and circles, steps
// and rotations. Polygons are point lists (x, y pairs, PlaneGeometry.h); their edge k (1-based)
// runs from pair k to pair k + 1, edge n from pair n back to pair 1. Angles are in radians.
#pragma once

#include "natives/PlaneGeometry.h"

#include <cstdint>

// 1 when a lies inside the polygon, else when b does, else when the segment a-b crosses an edge
// (edges 1 .. n - 1, then the pair P1, Pn); fewer than two points and no point inside: 0.
int segmentInPolygon(const int32_t* points, int32_t n, CPoint a, CPoint b);

// The crossing of the segment p-q with an edge nearest to p (squared distance below 16777215;
// the earlier edge on a tie), as edge number 1 .. n and point; edge -1 and q when there is none.
struct PolygonHit {
    int32_t edge;
    CPoint point;
};
PolygonHit segmentPolygonHit(CPoint p, CPoint q, const int32_t* points, int32_t n);

// The path from origin toward target reflected off the nearest wall it crosses.
// - No wall crossed: angle -1, hit = end = target.
// - A wall crossed travelling the way its normal points (the normal is the wall's direction less
//   a right angle): angle = the normal's direction in the current angle unit, end = target.
// - A wall crossed against its normal: angle 0, end = the point reached by going on from the hit
//   along the reflected direction for the rest of the path's length, then stepping one unit at a
//   time while the rounded point lies on the wall. The stepping is bounded by the wall's length
//   and ends where single precision no longer moves the point.
struct Reflection {
    float angle;
    CPoint hit;
    CPoint end;
};
Reflection reflectOffPolygon(CPoint origin, CPoint target, const int32_t* points, int32_t n);

// The point of the segment p1-p2 nearest to w, rounded; p1 for a segment of length 0.
CPoint nearestPointOnSegment(CPoint p1, CPoint p2, CPoint w);

// One unit from `from` toward `to`, in single precision (`from` when the two are equal).
struct FloatPoint {
    float x;
    float y;
};
FloatPoint stepToward(CPoint from, CPoint to);

// Where the segment from p to p + d, d = end - p, meets the circle: found, and the first and
// second points (zeros where there is none). Starting inside, only the exit point is found; a
// tangent gives one point; a segment of length 0 finds nothing.
struct CircleMeeting {
    bool found;
    FloatPoint first;
    FloatPoint second;
};
CircleMeeting segmentCircle(FloatPoint p, FloatPoint end, FloatPoint centre, float radius);

// (x cos a - y sin a, x sin a + y cos a)
FloatPoint rotatePoint(FloatPoint point, double radians);
// Each pair of source rotated about the centre into destination (count values, pairs only), by
// the cosine and sine of the angle in single precision. Integer coordinates are turned in double
// precision and rounded half away from zero, held to the 32-bit range; float ones are kept as
// they come.
void rotateIntPairs(const int32_t* source, int32_t* destination, int64_t count, int32_t cx, int32_t cy, double radians);
void rotateFloatPairs(const float* source, float* destination, int64_t count, float cx, float cy, double radians);
