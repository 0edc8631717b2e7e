// Segments against polygons, points on segments and circles, steps and rotations.
#include "natives/MathGeometry.h"

#include "natives/Angles.h"
#include "natives/Rounding.h"
#include "natives/Vector3.h"

#include <cmath>

namespace {

// Pair k of a point list, counted from 1.
CPoint pairAt(const int32_t* points, int64_t k)
{
    // Pair k lives at elements 2k - 2 and 2k - 1: k = 1 reads elements 0 and 1, k = 3 reads 4 and
    // 5; callers keep k in 1..n.
    return CPoint { points[2 * k - 2], points[2 * k - 1] };
}

float lengthBetween(CPoint a, CPoint b)
{
    // The differences are taken in 64 bits, so even 2147483647 - (-2147483648) does not overflow
    // before the square root.
    const double dx = double(int64_t(a.x) - b.x), dy = double(int64_t(a.y) - b.y);
    return static_cast<float>(std::sqrt(dx * dx + dy * dy));
}

CPoint rounded(FloatPoint point)
{
    return CPoint { roundHalfAwayFromZero(point.x), roundHalfAwayFromZero(point.y) };
}

FloatPoint along(FloatPoint start, FloatPoint step, float t)
{
    return FloatPoint { static_cast<float>(start.x + double(step.x) * t),
        static_cast<float>(start.y + double(step.y) * t) };
}

}

int segmentInPolygon(const int32_t* points, int32_t n, CPoint a, CPoint b)
{
    // An end inside the polygon settles the answer before any edge is tested; with fewer than two
    // points there is no edge to cross.
    if (pointInPolygon(points, n, a.x, a.y) || pointInPolygon(points, n, b.x, b.y))
        return 1;
    if (n < 2)
        return 0;
    for (int64_t k = 1; k < n; ++k) {
        if (segmentsCross(pairAt(points, k), pairAt(points, k + 1), a, b))
            return 1;
    }
    // The closing edge is tested from pair 1 to pair n; the loop above stops at k = n - 1, so pair
    // k + 1 never passes n.
    return segmentsCross(pairAt(points, 1), pairAt(points, n), a, b) ? 1 : 0;
}

PolygonHit segmentPolygonHit(CPoint p, CPoint q, const int32_t* points, int32_t n)
{
    PolygonHit hit { -1, q };
    // Crossings at or past this squared distance never count, and the strict comparison below
    // keeps the earlier edge when two crossings tie.
    uint64_t best = FARTHEST_POLYGON_CROSSING;
    for (int64_t k = 1; k <= n; ++k) {
        CPoint crossing;
        // Edge n wraps back to pair 1; any result but SEGMENTS_CROSS, such as an edge lying on the
        // segment's line, is passed over.
        if (intersectSegments(p, q, pairAt(points, k), pairAt(points, k < n ? k + 1 : 1), crossing) != SEGMENTS_CROSS)
            continue;
        const uint64_t distance = squaredDistance(p, crossing);
        if (distance < best) {
            best = distance;
            hit = PolygonHit { int32_t(k), crossing };
        }
    }
    return hit;
}

Reflection reflectOffPolygon(CPoint origin, CPoint target, const int32_t* points, int32_t n)
{
    const PolygonHit hit = segmentPolygonHit(origin, target, points, n);
    if (hit.edge < 0)
        return Reflection { -1.0f, target, target };
    const CPoint wallStart = pairAt(points, hit.edge), wallEnd = pairAt(points, hit.edge < n ? hit.edge + 1 : 1);
    const float wallAngle = lineAngleInt(wallStart.x, wallStart.y, wallEnd.x, wallEnd.y);
    // The normal is the wall's angle less a right angle in the current unit; 1.5707964 is a right
    // angle in single-precision radians.
    const float normalAngle = angleType() == ANGLE_DEGREES ? wallAngle - 90.0f : wallAngle - 1.5707964f;
    CVector3 normal;
    CVector3::fromAngle(normal, static_cast<float>(angleToRadians(normalAngle)), 1.0f);
    CVector3 direction(
        static_cast<float>(int64_t(target.x) - origin.x), static_cast<float>(int64_t(target.y) - origin.y), 0.0f);
    direction.normalise();
    // A move going the way the normal points does not bounce, so the normal's angle, the hit and
    // the target come back unchanged.
    if (direction.dot(normal) >= 0)
        return Reflection { normalAngle, hit.point, target };

    CVector3 reflected;
    CVector3::reflect(reflected, direction, normal);
    const FloatPoint step { reflected.x, reflected.y };
    // This is the length still to travel after the hit; when it is 1 or less either way, the end
    // starts at the hit and only the stepping below moves it.
    const float rest = lengthBetween(target, origin) - lengthBetween(hit.point, origin);
    FloatPoint position { static_cast<float>(hit.point.x), static_cast<float>(hit.point.y) };
    CPoint end = hit.point;
    if (std::fabs(rest) > 1.0f) {
        // The rest of the path, along the reflected direction.
        position = along(position, step, rest);
        end = rounded(position);
        // pointOnLine gives 2 for a point between the wall's ends; any other answer means the end
        // has already left the wall.
        if (pointOnLine(wallStart, wallEnd, end) != 2)
            return Reflection { 0.0f, hit.point, end };
    }
    // Off the wall one unit at a time; a unit step cannot stay on a wall for longer than it is.
    const double wallLength = std::sqrt(double(squaredDistance(wallStart, wallEnd)));
    // Each step moves one unit, so wallLength + 2 steps are enough to leave the wall; a step that
    // no longer changes the float position, as with very large coordinates, ends the loop early.
    for (double taken = 0; taken <= wallLength + 2; ++taken) {
        const FloatPoint next = along(position, step, 1.0f);
        if (next.x == position.x && next.y == position.y)
            break;
        position = next;
        end = rounded(position);
        if (pointOnLine(wallStart, wallEnd, end) != 2)
            break;
    }
    return Reflection { 0.0f, hit.point, end };
}

CPoint nearestPointOnSegment(CPoint p1, CPoint p2, CPoint w)
{
    const int64_t dx = int64_t(p2.x) - p1.x, dy = int64_t(p2.y) - p1.y;
    CVector3 direction(static_cast<float>(dx), static_cast<float>(dy), 0.0f);
    direction.normalise();
    const float t
        = static_cast<float>(double(int64_t(w.x) - p1.x) * direction.x + double(int64_t(w.y) - p1.y) * direction.y);
    if (t < 0)
        return p1;
    // A projection past the segment's length is clamped to p2: w = 15, 3 on the same segment gives
    // t = 15 > 10, so the result is 10, 0.
    if (std::sqrt(double(dx) * dx + double(dy) * dy) < t)
        return p2;
    const FloatPoint start { static_cast<float>(p1.x), static_cast<float>(p1.y) };
    return rounded(along(start, FloatPoint { direction.x, direction.y }, t));
}

FloatPoint stepToward(CPoint from, CPoint to)
{
    const double dx = double(int64_t(to.x) - from.x), dy = double(int64_t(to.y) - from.y);
    float length = static_cast<float>(std::sqrt(dx * dx + dy * dy));
    // A length at most SHORTEST_LINE is replaced by 1, so nothing is divided by 0; equal points
    // then give a step of 0, 0, and from 0, 0 toward 3, 4 the length 5 gives 0.6, 0.8.
    if (length <= SHORTEST_LINE)
        length = 1.0f;
    const float ux = static_cast<float>(dx / length), uy = static_cast<float>(dy / length);
    return FloatPoint { static_cast<float>(from.x + double(ux)), static_cast<float>(from.y + double(uy)) };
}

CircleMeeting segmentCircle(FloatPoint p, FloatPoint end, FloatPoint centre, float radius)
{
    CircleMeeting meeting { false, { 0.0f, 0.0f }, { 0.0f, 0.0f } };
    const FloatPoint d { static_cast<float>(double(end.x) - p.x), static_cast<float>(double(end.y) - p.y) };
    const FloatPoint f { static_cast<float>(double(p.x) - centre.x), static_cast<float>(double(p.y) - centre.y) };
    const float dLength = static_cast<float>(std::sqrt(double(d.x) * d.x + double(d.y) * d.y));
    const float fLength = static_cast<float>(std::sqrt(double(f.x) * f.x + double(f.y) * f.y));
    // The roots of a t^2 + 2 b t + e = 0 are the segment parameters where it meets the circle,
    // with a = |d|^2, b = d.f and e = |f|^2 - r^2; disc is a quarter of the usual discriminant.
    const float a = dLength * dLength;
    if (a == 0.0f)
        return meeting;
    const float b = static_cast<float>(double(d.x) * f.x + double(d.y) * f.y);
    const float e = static_cast<float>(double(fLength) * fLength - double(radius) * radius);
    const float disc = static_cast<float>(double(b) * b - double(e) * a);
    if (disc > 0) {
        const float s = std::sqrt(disc);
        // For p 0, 0, end 10, 0, centre 5, 0 and radius 2: a = 100, b = -50, e = 21, disc = 400
        // and s = 20, so t1 = 0.3 and t2 = 0.7, which are the points 3, 0 and 7, 0.
        const float t1 = (-b - s) / a, t2 = (s - b) / a;
        // t1 past 1 means the circle lies wholly beyond the end; t2 below 0 means it lies wholly
        // behind the start.
        if (t1 > 1.0f || t2 < 0.0f)
            return meeting;
        meeting.found = true;
        // A negative t1 means p is inside the circle, so only the exit at t2 is reported, even
        // when it lies past the end.
        if (t1 < 0.0f) {
            meeting.first = along(p, d, t2);
            return meeting;
        }
        meeting.first = along(p, d, t1);
        if (t2 <= 1.0f)
            meeting.second = along(p, d, t2);
        return meeting;
    }
    // A disc not above 0 but above -SHORTEST_LINE is taken as a tangent touching at t = -b / a.
    if (disc <= -SHORTEST_LINE)
        return meeting;
    const float t = -b / a;
    if (t < 0.0f || t > 1.0f)
        return meeting;
    meeting.found = true;
    meeting.first = along(p, d, t);
    return meeting;
}

FloatPoint rotatePoint(FloatPoint point, double radians)
{
    const double c = std::cos(radians), s = std::sin(radians);
    return FloatPoint { static_cast<float>(point.x * c - point.y * s), static_cast<float>(point.x * s + point.y * c) };
}

void rotateIntPairs(const int32_t* source, int32_t* destination, int64_t count, int32_t cx, int32_t cy, double radians)
{
    // The cosine and sine are rounded to float first; the products with them are then formed in
    // double.
    const float c = static_cast<float>(std::cos(radians)), s = static_cast<float>(std::sin(radians));
    // The test i + 1 < count stops before an unpaired last value, which is neither read nor
    // written.
    for (int64_t i = 0; i + 1 < count; i += 2) {
        // In double precision: a single-precision sum would move every coordinate past 2^24.
        const double x = double(int64_t(source[i]) - cx), y = double(int64_t(source[i + 1]) - cy);
        destination[i] = roundHalfAwayFromZero(x * c - y * s + cx);
        destination[i + 1] = roundHalfAwayFromZero(x * s + y * c + cy);
    }
}

void rotateFloatPairs(const float* source, float* destination, int64_t count, float cx, float cy, double radians)
{
    const float c = static_cast<float>(std::cos(radians)), s = static_cast<float>(std::sin(radians));
    for (int64_t i = 0; i + 1 < count; i += 2) {
        const double x = double(source[i]) - cx, y = double(source[i + 1]) - cy;
        destination[i] = static_cast<float>(x * c - y * s + cx);
        destination[i + 1] = static_cast<float>(x * s + y * c + cy);
    }
}
