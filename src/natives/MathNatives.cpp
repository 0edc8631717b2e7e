// The Math natives. Every native pushes the results its table lists on every path: after a
// report, neutral values (0 for integers) in their place.
#include "natives/MathNatives.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/NativeArgs.h"
#include "natives/Angles.h"
#include "natives/ArrayElements.h"
#include "natives/MathGeometry.h"
#include "natives/PlaneGeometry.h"
#include "natives/Rounding.h"
#include "natives/Vector3.h"
#include "vm/VeskoArray.h"
#include "vm/VmInterface.h"

namespace {

constexpr uint32_t INT_ARRAY = VESKO_ARRAY_BIT | VESKO_INT32;
constexpr uint32_t FLOAT_ARRAY = VESKO_ARRAY_BIT | VESKO_FLOAT;

// ---- Arguments ----

// The x, y pairs of a polygon array in storage order from its first element, elements read by
// their size; its point count is its element count (hi - lo + 1, the first row of a 2-D array)
// halved. A handle that names no array is reported by the VM and reads as no points.
class PolygonArgument {
public:
    explicit PolygonArgument(uint32_t handle)
        : PolygonArgument(vmGetArrayInfo(handle))
    {
    }
    explicit PolygonArgument(const VeskoArrayInfo& array)
    {
        const int64_t elements = array.data ? int64_t(array.hi) - array.lo + 1 : 0;
        m_count = static_cast<int32_t>(elements > 0 ? elements / 2 : 0);
        if (array.elementSize == sizeof(int32_t)) {
            m_points = reinterpret_cast<const int32_t*>(array.data);
            return;
        }
        m_copy.resize(size_t(m_count) * 2);
        for (size_t i = 0; i < m_copy.size(); ++i)
            m_copy[i] = static_cast<int32_t>(arrayElementAt(array, static_cast<int32_t>(array.lo + int64_t(i))));
        m_points = m_copy.data();
    }

    const int32_t* points() const { return m_points; }
    int32_t count() const { return m_count; }

private:
    std::vector<int32_t> m_copy;
    const int32_t* m_points = nullptr;
    int32_t m_count = 0;
};

// The checks of the natives that name their faults: a handle that names no array, an array of
// more than one dimension, an odd element count. Reports the first fault met, with the native's
// prefix ("Math:pointInPoly"), and gives null.
CVeskoArray* checkedPairArray(uint32_t handle, const char* prefix)
{
    if (!isLiveArrayHandle(handle)) {
        scriptError("%s - array handle %d does not contain an array\n", prefix, static_cast<int32_t>(handle));
        return nullptr;
    }
    CVeskoArray* array = vmArrayPtr(handle);
    if (array->dimensions() != 1) {
        scriptError("%s - array %d must be single dimensioned, instead it had %d dimensions\n", prefix,
            static_cast<int32_t>(handle), array->dimensions());
        return nullptr;
    }
    if (array->elementCount() % 2 != 0) {
        scriptError("%s - array %d must contain an even number of elements (ie x,y pairs) to be parsed, but counted "
                    "%d elements\n",
            prefix, static_cast<int32_t>(handle), static_cast<int32_t>(array->elementCount()));
        return nullptr;
    }
    return array;
}

// Pops an INT32 point: y first, then x.
CPoint popPoint()
{
    CPoint point;
    point.y = vmPopInt();
    point.x = vmPopInt();
    return point;
}

FloatPoint popFloatPoint()
{
    FloatPoint point;
    point.y = vmPopFloat();
    point.x = vmPopFloat();
    return point;
}

void pushPoint(CPoint point)
{
    vmPushInt(point.x);
    vmPushInt(point.y);
}

// ---- Scalar functions ----

template <double (*Function)(double)>
void pushPlain()
{
    vmPushFloat(static_cast<float>(Function(vmPopFloat())));
}

// The function of the angle taken in the current unit.
template <double (*Function)(double)>
void pushOfAngle()
{
    vmPushFloat(static_cast<float>(Function(angleToRadians(vmPopFloat()))));
}

// The angle in the current unit that the function gives in radians.
template <double (*Function)(double)>
void pushAngleOf()
{
    vmPushFloat(static_cast<float>(radiansToAngle(Function(vmPopFloat()))));
}

double squareRoot(double x)
{
    return std::sqrt(x);
}
double sine(double x)
{
    return std::sin(x);
}
double cosine(double x)
{
    return std::cos(x);
}
double tangent(double x)
{
    return std::tan(x);
}
double naturalLog(double x)
{
    return std::log(x);
}
double commonLog(double x)
{
    return std::log10(x);
}
double arcSine(double x)
{
    return std::asin(x);
}
double arcCosine(double x)
{
    return std::acos(x);
}
double arcTangent(double x)
{
    return std::atan(x);
}

void mathPow()
{
    const double y = vmPopFloat();
    const double x = vmPopFloat();
    vmPushFloat(static_cast<float>(std::pow(x, y)));
}

void mathSetAngleType()
{
    const int32_t type = vmPopInt();
    if (type != ANGLE_DEGREES && type != ANGLE_RADIANS) {
        scriptError("Math:setAngleType - Invalid angle type %d\n", type);
        return;
    }
    setAngleType(type);
}

void mathGetAngleType()
{
    vmPushInt(angleType());
}

// ---- Points, segments and polygons ----

void mathPointInPolyPoint()
{
    const uint32_t handle = vmPopValue(INT_ARRAY);
    const CPoint point = popPoint();
    if (!checkedPairArray(handle, "Math:pointInPoly")) {
        vmPushInt(0);
        return;
    }
    const PolygonArgument polygon(handle);
    vmPushInt(pointInPolygon(polygon.points(), polygon.count(), point.x, point.y));
}

void mathPointInPoly()
{
    const uint32_t handle = vmPopValue(INT_ARRAY);
    const CPoint b = popPoint();
    const CPoint a = popPoint();
    if (!checkedPairArray(handle, "Math:pointInPoly")) {
        vmPushInt(0);
        return;
    }
    const PolygonArgument polygon(handle);
    vmPushInt(segmentInPolygon(polygon.points(), polygon.count(), a, b));
}

void mathSegmentsCross()
{
    const CPoint p4 = popPoint(), p3 = popPoint(), p2 = popPoint(), p1 = popPoint();
    vmPushInt(segmentsCross(p1, p2, p3, p4) ? 1 : 0);
}

void mathIntersectSegments()
{
    const CPoint p4 = popPoint(), p3 = popPoint(), p2 = popPoint(), p1 = popPoint();
    CPoint meeting;
    if (intersectSegments(p1, p2, p3, p4, meeting) == SEGMENTS_APART) {
        vmPushInt(0);
        pushPoint(CPoint {});
        return;
    }
    vmPushInt(1);
    pushPoint(meeting); // p1 for collinear segments
}

void mathPointOnLine()
{
    const CPoint p = popPoint(), p2 = popPoint(), p1 = popPoint();
    vmPushInt(pointOnLine(p1, p2, p));
}

void mathNearestPointOnSegment()
{
    const CPoint w = popPoint(), p2 = popPoint(), p1 = popPoint();
    pushPoint(nearestPointOnSegment(p1, p2, w));
}

void mathSegmentPolygonHit()
{
    const PolygonArgument polygon(vmPopValue(INT_ARRAY));
    const CPoint q = popPoint(), p = popPoint();
    const PolygonHit hit = segmentPolygonHit(p, q, polygon.points(), polygon.count());
    vmPushInt(hit.edge);
    pushPoint(hit.point);
}

void mathReflect()
{
    const PolygonArgument polygon(vmPopValue(INT_ARRAY));
    const CPoint target = popPoint(), origin = popPoint();
    const Reflection reflection = reflectOffPolygon(origin, target, polygon.points(), polygon.count());
    vmPushFloat(reflection.angle);
    pushPoint(reflection.hit);
    pushPoint(reflection.end);
}

void mathPolygonsOverlap()
{
    const PolygonArgument b(vmPopValue(INT_ARRAY));
    const PolygonArgument a(vmPopValue(INT_ARRAY));
    vmPushInt(polygonsOverlap(a.points(), a.count(), b.points(), b.count()));
}

void mathPolygonBounds()
{
    const PolygonArgument polygon(vmPopValue(INT_ARRAY));
    const PolygonBox box = polygonBounds(polygon.points(), polygon.count());
    vmPushInt(box.minX);
    vmPushInt(box.minY);
    vmPushInt(box.maxX);
    vmPushInt(box.maxY);
}

void mathStepToward()
{
    const CPoint to = popPoint(), from = popPoint();
    const FloatPoint step = stepToward(from, to);
    const CPoint reached { roundHalfAwayFromZero(step.x), roundHalfAwayFromZero(step.y) };
    scriptWarning(" move to %f, %f (%d, %d)", double(step.x), double(step.y), reached.x, reached.y);
    pushPoint(reached);
}

// ---- Float geometry ----

void mathRotatePoint()
{
    const float angle = vmPopFloat();
    const FloatPoint turned = rotatePoint(popFloatPoint(), angleToRadians(angle));
    vmPushFloat(turned.x);
    vmPushFloat(turned.y);
}

// The elements lo .. lo + count - 1 of an array as 32-bit words, read by their size.
std::vector<uint32_t> wordsOf(const VeskoArrayInfo& array, int64_t count)
{
    std::vector<uint32_t> words(size_t(count > 0 ? count : 0));
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = arrayElementAt(array, static_cast<int32_t>(array.lo + int64_t(i)));
    return words;
}

// Writes words into the elements from lo on: 4-byte elements whole, 1-byte elements their low
// byte; elements of other sizes are left alone.
void storeWords(const VeskoArrayInfo& array, const std::vector<uint32_t>& words)
{
    for (size_t i = 0; i < words.size(); ++i) {
        uint8_t* element = array.data + i * size_t(array.elementSize);
        if (array.elementSize == 4)
            std::memcpy(element, &words[i], sizeof words[i]);
        else if (array.elementSize == 1)
            *element = static_cast<uint8_t>(words[i]);
    }
}

void mathRotatePoints()
{
    const bool floats = vmPopInt() != 0;
    const float angle = vmPopFloat();
    const uint32_t arrayType = floats ? FLOAT_ARRAY : INT_ARRAY;
    uint32_t cyWord, cxWord;
    if (floats) {
        cyWord = payloadOfFloat(vmPopFloat());
        cxWord = payloadOfFloat(vmPopFloat());
    } else {
        cyWord = static_cast<uint32_t>(vmPopInt());
        cxWord = static_cast<uint32_t>(vmPopInt());
    }
    const uint32_t destinationHandle = vmPopValue(arrayType);
    const uint32_t sourceHandle = vmPopValue(arrayType);

    for (uint32_t handle : { sourceHandle, destinationHandle })
        if (!isLiveArrayHandle(handle)) {
            scriptError(
                "Math:rotatePoints - array handle %d does not contain an array\n", static_cast<int32_t>(handle));
            return;
        }
    if (!checkedPairArray(sourceHandle, "Math:rotatePoints"))
        return;
    const VeskoArrayInfo source = vmGetArrayInfo(sourceHandle);
    const VeskoArrayInfo destination = vmGetArrayInfo(destinationHandle);
    const int64_t count = int64_t(source.hi) - source.lo + 1;
    const int64_t destinationCount = int64_t(destination.hi) - destination.lo + 1;
    if (destinationCount != count) {
        scriptError("Math:rotatePoints - dest array %d is not the same size as source - dest has %d, src has %d\n",
            static_cast<int32_t>(destinationHandle), static_cast<int32_t>(destinationCount),
            static_cast<int32_t>(count));
        return;
    }

    const double radians = angleToRadians(angle);
    const std::vector<uint32_t> from = wordsOf(source, count);
    std::vector<uint32_t> to = wordsOf(destination, count);
    static_assert(sizeof(float) == sizeof(uint32_t) && sizeof(int32_t) == sizeof(uint32_t));
    if (floats) {
        std::vector<float> in(from.size()), out(from.size());
        std::memcpy(in.data(), from.data(), from.size() * sizeof(float));
        std::memcpy(out.data(), to.data(), to.size() * sizeof(float));
        rotateFloatPairs(in.data(), out.data(), count, floatOfPayload(cxWord), floatOfPayload(cyWord), radians);
        std::memcpy(to.data(), out.data(), to.size() * sizeof(float));
    } else {
        std::vector<int32_t> in(from.size()), out(from.size());
        std::memcpy(in.data(), from.data(), from.size() * sizeof(int32_t));
        std::memcpy(out.data(), to.data(), to.size() * sizeof(int32_t));
        rotateIntPairs(in.data(), out.data(), count, static_cast<int32_t>(cxWord), static_cast<int32_t>(cyWord), radians);
        std::memcpy(to.data(), out.data(), to.size() * sizeof(int32_t));
    }
    storeWords(destination, to);
}

void mathDistance()
{
    const FloatPoint b = popFloatPoint(), a = popFloatPoint();
    const double dx = double(a.x) - b.x, dy = double(a.y) - b.y;
    vmPushFloat(static_cast<float>(std::sqrt(dx * dx + dy * dy)));
}

void mathSlopeAngle()
{
    const FloatPoint b = popFloatPoint(), a = popFloatPoint();
    vmPushFloat(slopeAngle(a.x, a.y, b.x, b.y));
}

void mathAngle()
{
    const FloatPoint b = popFloatPoint(), a = popFloatPoint();
    vmPushFloat(lineAngle(a.x, a.y, b.x, b.y));
}

void mathFromPolar()
{
    const float length = vmPopFloat();
    const float angle = vmPopFloat();
    CVector3 offset;
    CVector3::fromAngle(offset, static_cast<float>(angleToRadians(angle)), length);
    vmPushFloat(offset.x);
    vmPushFloat(offset.y);
}

void mathSegmentCircle()
{
    const float radius = vmPopFloat();
    const FloatPoint centre = popFloatPoint(), end = popFloatPoint(), start = popFloatPoint();
    const CircleMeeting meeting = segmentCircle(start, end, centre, radius);
    vmPushInt(meeting.found ? 1 : 0);
    vmPushFloat(meeting.first.x);
    vmPushFloat(meeting.first.y);
    vmPushFloat(meeting.second.x);
    vmPushFloat(meeting.second.y);
}

void mathVector()
{
    float values[6];
    for (int i = 6; i-- > 0;)
        values[i] = vmPopFloat();
    const int32_t operation = vmPopInt();
    float results[3];
    const int count = vectorOperation(
        operation, CVector3(values[0], values[1], values[2]), CVector3(values[3], values[4], values[5]), results);
    for (int i = 0; i < count; ++i)
        vmPushFloat(results[i]);
}

const NativeEntry kMathNatives[] = {
    { 110009, "Math:sqrt", pushPlain<squareRoot> },
    { 110010, "Math:sin", pushOfAngle<sine> },
    { 110011, "Math:cos", pushOfAngle<cosine> },
    { 110012, "Math:tan", pushOfAngle<tangent> },
    { 110013, "Math:ln", pushPlain<naturalLog> },
    { 110014, "Math:log10", pushPlain<commonLog> },
    { 110016, "Math:pointInPolyPoint", mathPointInPolyPoint },
    { 110017, "Math:pointInPoly", mathPointInPoly },
    { 110018, "Math:segmentsCross", mathSegmentsCross },
    { 110019, "Math:intersectSegments", mathIntersectSegments },
    { 110020, "Math:asin", pushAngleOf<arcSine> },
    { 110021, "Math:acos", pushAngleOf<arcCosine> },
    { 110022, "Math:atan", pushAngleOf<arcTangent> },
    { 110026, "Math:rotatePoint", mathRotatePoint },
    { 110027, "Math:rotatePoints", mathRotatePoints },
    { 110028, "Math:setAngleType", mathSetAngleType },
    { 110029, "Math:getAngleType", mathGetAngleType },
    { 110031, "Math:distance", mathDistance },
    { 110032, "Math:slopeAngle", mathSlopeAngle },
    { 110033, "Math:fromPolar", mathFromPolar },
    { 110034, "Math:segmentPolygonHit", mathSegmentPolygonHit },
    { 110035, "Math:angle", mathAngle },
    { 110036, "Math:reflect", mathReflect },
    { 110038, "Math:pointOnLine", mathPointOnLine },
    { 110039, "Math:nearestPointOnSegment", mathNearestPointOnSegment },
    { 110040, "Math:vector", mathVector },
    { 110041, "Math:polygonsOverlap", mathPolygonsOverlap },
    { 110043, "Math:polygonBounds", mathPolygonBounds },
    { 110045, "Math:stepToward", mathStepToward },
    { 110046, "Math:segmentCircle", mathSegmentCircle },
    { 110047, "Math:pow", mathPow },
};

}

void registerMathNatives()
{
    registerNatives(kMathNatives);
}

const NativeFamily mathNativeFamily = { "Math", registerMathNatives, nullptr };
