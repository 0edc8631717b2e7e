// The Math natives. Every native pushes the results its table lists on every path: after a
// report, neutral values (0 for integers) in their place.
#include "natives/MathNatives.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <tuple>
#include <vector>

#include "engine/NativeArgs.h"
#include "natives/Angles.h"
#include "natives/ArrayElements.h"
#include "natives/MathGeometry.h"
#include "engine/NativeDeclarations.h"
#include "natives/PlaneGeometry.h"
#include "natives/Rounding.h"
#include "natives/Vector3.h"
#include "vm/VeskoArray.h"
#include "vm/VmInterface.h"

namespace {

// These are the type codes of an INT32 array and a FLOAT array with the array bit set;
// Math:rotatePoints checks its two array arguments against one of them, chosen by its floats flag.
constexpr uint32_t INT_ARRAY = VESKO_ARRAY_BIT | VESKO_INT32;
constexpr uint32_t FLOAT_ARRAY = VESKO_ARRAY_BIT | VESKO_FLOAT;

// ---- Arguments ----

// The x, y pairs of a polygon array in storage order from its first element, elements read by
// their size; its point count is its element count (hi - lo + 1, the first row of a 2-D array)
// halved. A handle that names no array is reported by the VM and reads as no points.
class PolygonArgument {
public:
    // Looks the handle up once and reads through the array-information constructor below.
    explicit PolygonArgument(uint32_t handle)
        : PolygonArgument(vmGetArrayInfo(handle))
    {
    }
    explicit PolygonArgument(const VeskoArrayInfo& array)
    {
        // A null data pointer reads as no elements; the count is formed in 64 bits and halved, so
        // lo 0 and hi 6 (7 elements) give 3 points with the last value left unpaired.
        const int64_t elements = array.data ? int64_t(array.hi) - array.lo + 1 : 0;
        m_count = static_cast<int32_t>(elements > 0 ? elements / 2 : 0);
        // Elements of 4 bytes are used where they lie, without a copy, so the points stay valid
        // only as long as the array's storage does.
        if (array.elementSize == sizeof(int32_t)) {
            m_points = reinterpret_cast<const int32_t*>(array.data);
            return;
        }
        // Elements of any other size are widened one by one through arrayElementAt into m_copy,
        // which this object owns, and the points then refer to that copy.
        m_copy.resize(size_t(m_count) * 2);
        for (size_t i = 0; i < m_copy.size(); ++i)
            m_copy[i] = static_cast<int32_t>(arrayElementAt(array, static_cast<int32_t>(array.lo + int64_t(i))));
        m_points = m_copy.data();
    }

    const int32_t* points() const { return m_points; }
    // The count is in points, not elements: half the element count, rounded down.
    int32_t count() const { return m_count; }

private:
    // Left empty when the array's own 4-byte elements are used in place.
    std::vector<int32_t> m_copy;
    const int32_t* m_points = nullptr;
    int32_t m_count = 0;
};

// The checks of the natives that name their faults: a handle that names no array, an array of
// more than one dimension (checkedSingleDimension stops there), an odd element count
// (checkedPairArray). Each reports the first fault met, with the native's name as its prefix, and
// gives null.
CVeskoArray* checkedSingleDimension(uint32_t handle, const char* prefix)
{
    // Liveness is checked before anything else, so vmArrayPtr is reached only for a handle that
    // names an array.
    if (!isLiveArrayHandle(handle)) {
        scriptError("%s - array handle %d does not contain an array\n", prefix, static_cast<int32_t>(handle));
        return nullptr;
    }
    CVeskoArray* array = vmArrayPtr(handle);
    // Any dimension count but 1 is reported with that count in the message, so a 2-D array reports
    // 2.
    if (array->dimensions() != 1) {
        scriptError("%s - array %d must be single dimensioned, instead it had %d dimensions\n", prefix,
            static_cast<int32_t>(handle), array->dimensions());
        return nullptr;
    }
    return array;
}

// The dimensions are checked first, so a 2-D array with an odd count is reported only for its
// dimensions.
CVeskoArray* checkedPairArray(uint32_t handle, const char* prefix)
{
    CVeskoArray* array = checkedSingleDimension(handle, prefix);
    if (!array)
        return nullptr;
    // An odd count, such as 5 elements, is reported rather than read with an unpaired last value.
    if (array->elementCount() % 2 != 0) {
        scriptError("%s - array %d must contain an even number of elements (ie x,y pairs) to be parsed, but counted "
                    "%d elements\n",
            prefix, static_cast<int32_t>(handle), static_cast<int32_t>(array->elementCount()));
        return nullptr;
    }
    return array;
}

using IntPoint = std::tuple<int32_t, int32_t>;

// Turns a point into the two INT32 results that the natives push for it.
IntPoint pointResult(CPoint point)
{
    return { point.x, point.y };
}

// ---- Scalar functions ----

template <double (*Function)(double)>
float plain(float x)
{
    // The float argument is widened to double for the C library call and the result narrowed back,
    // so Math:sqrt of 2 gives 1.4142135.
    return static_cast<float>(Function(x));
}

// The function of the angle taken in the current unit.
template <double (*Function)(double)>
float ofAngle(float angle)
{
    // The angle is taken into radians before the call: in degrees, Math:sin of 30 takes about
    // 0.5236 radians and gives 0.5.
    return static_cast<float>(Function(angleToRadians(angle)));
}

// The angle in the current unit that the function gives in radians.
template <double (*Function)(double)>
float angleOf(float x)
{
    // The function's radians come back in the current unit: in degrees, asin(1), which is pi / 2
    // radians, gives about 90.
    return static_cast<float>(radiansToAngle(Function(x)));
}

// Plain double(double) functions, one per library call, that the templates above take as their
// parameter.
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

float mathPow(float x, float y)
{
    // Both arguments are widened and pow is taken in double, then narrowed, so 2 to the power 0.5
    // gives 1.4142135.
    return static_cast<float>(std::pow(double(x), double(y)));
}

void mathSetAngleType(NativeName native, int32_t type)
{
    // Only the two unit codes are accepted; anything else is reported under the native's name and
    // the unit stays as it was.
    if (type != ANGLE_DEGREES && type != ANGLE_RADIANS) {
        scriptError("%s - Invalid angle type %d\n", native.text, type);
        return;
    }
    setAngleType(type);
}

int32_t mathGetAngleType()
{
    // The unit is shared by every Math native, so this reads whatever the last accepted
    // Math:setAngleType set.
    return angleType();
}

// ---- Points, segments and polygons ----

int32_t mathPointInPolyPoint(int32_t x, int32_t y, IntArray array)
{
    // Its array reports name the other point-in-polygon native, as the engine always wrote them.
    if (!checkedPairArray(array.handle, "Math:pointInPoly"))
        return 0;
    // The array is read only after the checks pass, so a failed check reports once and gives 0
    // without reading it.
    const PolygonArgument polygon(array.handle);
    return pointInPolygon(polygon.points(), polygon.count(), x, y);
}

// Every report is headed by this native's own name, unlike Math:pointInPolyPoint's reports.
int32_t mathPointInPoly(NativeName native, int32_t x1, int32_t y1, int32_t x2, int32_t y2, IntArray array)
{
    if (!checkedPairArray(array.handle, native.text))
        return 0;
    const PolygonArgument polygon(array.handle);
    // segmentInPolygon tests the ends before the edges, so an end inside gives 1 without any edge
    // test.
    return segmentInPolygon(polygon.points(), polygon.count(), CPoint { x1, y1 }, CPoint { x2, y2 });
}

int32_t mathSegmentsCross(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4, int32_t y4)
{
    // The bool from the crossing test becomes 1 or 0 for the script.
    return segmentsCross(CPoint { x1, y1 }, CPoint { x2, y2 }, CPoint { x3, y3 }, CPoint { x4, y4 }) ? 1 : 0;
}

std::tuple<int32_t, int32_t, int32_t> mathIntersectSegments(
    int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4, int32_t y4)
{
    CPoint meeting;
    // Only SEGMENTS_APART gives the three zeros; every other result, collinear segments included,
    // gives 1 with the point that intersectSegments wrote.
    if (intersectSegments(CPoint { x1, y1 }, CPoint { x2, y2 }, CPoint { x3, y3 }, CPoint { x4, y4 }, meeting)
        == SEGMENTS_APART)
        return { 0, 0, 0 };
    return { 1, meeting.x, meeting.y }; // p1 for collinear segments
}

int32_t mathPointOnLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t px, int32_t py)
{
    // pointOnLine's answer, 0 to 3, is pushed as it comes.
    return pointOnLine(CPoint { x1, y1 }, CPoint { x2, y2 }, CPoint { px, py });
}

IntPoint mathNearestPointOnSegment(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t px, int32_t py)
{
    // nearestPointOnSegment works in single precision, so past 16777216 the point lands on a value
    // that float can hold.
    return pointResult(nearestPointOnSegment(CPoint { x1, y1 }, CPoint { x2, y2 }, CPoint { px, py }));
}

std::tuple<int32_t, int32_t, int32_t> mathSegmentPolygonHit(
    int32_t x1, int32_t y1, int32_t x2, int32_t y2, IntArray array)
{
    // Nothing is checked here: a handle that names no array reads as no points, so no edge is
    // tried and the result is -1 with x2, y2.
    const PolygonArgument polygon(array.handle);
    const PolygonHit hit = segmentPolygonHit(CPoint { x1, y1 }, CPoint { x2, y2 }, polygon.points(), polygon.count());
    // An edge of -1 tells the script that nothing was crossed, and the point is then x2, y2 as
    // given.
    return { hit.edge, hit.point.x, hit.point.y };
}

std::tuple<float, int32_t, int32_t, int32_t, int32_t> mathReflect(
    int32_t x1, int32_t y1, int32_t x2, int32_t y2, IntArray array)
{
    const PolygonArgument polygon(array.handle);
    // Pushed in order: angle, hit x, hit y, end x, end y.
    const Reflection reflection = reflectOffPolygon(CPoint { x1, y1 }, CPoint { x2, y2 }, polygon.points(), polygon.count());
    return { reflection.angle, reflection.hit.x, reflection.hit.y, reflection.end.x, reflection.end.y };
}

int32_t mathPolygonsOverlap(IntArray first, IntArray second)
{
    const PolygonArgument b(second.handle); // reads (and reports) the last argument first, as it was popped
    const PolygonArgument a(first.handle);
    // The polygons are passed as A, B in script order; the test is not symmetric, since only A's
    // points are tested for lying inside B.
    return polygonsOverlap(a.points(), a.count(), b.points(), b.count());
}

std::tuple<int32_t, int32_t, int32_t, int32_t> mathPolygonBounds(IntArray array)
{
    const PolygonArgument polygon(array.handle);
    const PolygonBox box = polygonBounds(polygon.points(), polygon.count());
    return { box.minX, box.minY, box.maxX, box.maxY };
}

IntPoint mathStepToward(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    const FloatPoint step = stepToward(CPoint { x1, y1 }, CPoint { x2, y2 });
    // Each float coordinate is rounded half away from zero, so from 0, 0 toward 3, 4 the step 0.6,
    // 0.8 becomes 1, 1.
    const CPoint reached { roundHalfAwayFromZero(step.x), roundHalfAwayFromZero(step.y) };
    // The warning is written on every call, with the unrounded point first and then the rounded
    // one.
    scriptWarning(" move to %f, %f (%d, %d)", double(step.x), double(step.y), reached.x, reached.y);
    return pointResult(reached);
}

// ---- Float geometry ----

std::tuple<float, float> mathRotatePoint(float x, float y, float angle)
{
    FloatPoint point;
    point.x = x;
    point.y = y;
    // The angle is taken into radians in double and rotatePoint turns about the origin, so 1, 0
    // turned by 90 degrees comes to about 0, 1.
    const FloatPoint turned = rotatePoint(point, angleToRadians(angle));
    return { turned.x, turned.y };
}

// The elements lo .. lo + count - 1 of an array as 32-bit words, read by their size, each taken as
// the bits of a T (int32_t or float).
template <class T>
std::vector<T> elementsAs(const VeskoArrayInfo& array, int64_t count)
{
    // A count of 0 or less gives an empty vector; each element's 32-bit word is taken bit for bit,
    // so a FLOAT array read as int32_t gives 10.0 as 1092616192.
    std::vector<T> values(size_t(count > 0 ? count : 0));
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = std::bit_cast<T>(arrayElementAt(array, static_cast<int32_t>(array.lo + int64_t(i))));
    return values;
}

// Writes the values' bits into the elements from lo on: 4-byte elements whole, 1-byte elements
// their low byte; elements of other sizes are left alone.
template <class T>
void storeElements(const VeskoArrayInfo& array, const std::vector<T>& values)
{
    for (size_t i = 0; i < values.size(); ++i) {
        // Each value becomes its 32-bit word, so a float is stored by its bits rather than
        // converted.
        const uint32_t word = std::bit_cast<uint32_t>(values[i]);
        // The element address steps by the element size from data, the first element; a 1-byte
        // element keeps only the low byte, so -200 is stored as 56.
        uint8_t* element = array.data + i * size_t(array.elementSize);
        if (array.elementSize == 4)
            std::memcpy(element, &word, sizeof word);
        else if (array.elementSize == 1)
            *element = static_cast<uint8_t>(word);
    }
}

// The centre and the arrays take their types from the last argument: they are popped as they are
// and checked here, in the order they were popped (the centre as INT32s unless floats, the arrays
// as FLOAT or INT32 arrays).
void mathRotatePoints(NativeName native, AnyValue sourceArgument, AnyValue destinationArgument, AnyValue cxArgument,
    AnyValue cyArgument, float angle, int32_t floatsFlag)
{
    // The floats flag picks the types before anything is read: FLOAT arrays with centre words of
    // any type, or INT32 arrays with INT32 centre values.
    const bool floats = floatsFlag != 0;
    const uint32_t arrayType = floats ? FLOAT_ARRAY : INT_ARRAY;
    const uint32_t centreType = floats ? VESKO_ANY : VESKO_INT32;
    // The payload words are kept raw here; they become int32_t or float only when the rotation
    // below is chosen.
    const uint32_t cyWord = vmDefaultStack.checkedPayload(cyArgument.value, centreType);
    const uint32_t cxWord = vmDefaultStack.checkedPayload(cxArgument.value, centreType);
    const uint32_t destinationHandle = vmDefaultStack.checkedPayload(destinationArgument.value, arrayType);
    const uint32_t sourceHandle = vmDefaultStack.checkedPayload(sourceArgument.value, arrayType);

    // Both handles are tested first, source then destination, and the first one that names no
    // array ends the native with a single report.
    for (uint32_t handle : { sourceHandle, destinationHandle })
        if (!isLiveArrayHandle(handle)) {
            scriptError("%s - array handle %d does not contain an array\n", native.text, static_cast<int32_t>(handle));
            return;
        }
    // The destination is written from its lo on: a 2-D one's column bounds would not bound it.
    if (!checkedPairArray(sourceHandle, native.text) || !checkedSingleDimension(destinationHandle, native.text))
        return;
    const VeskoArrayInfo source = vmGetArrayInfo(sourceHandle);
    const VeskoArrayInfo destination = vmGetArrayInfo(destinationHandle);
    // Counts are formed in 64 bits from hi and lo, so lo 0 and hi 5 give 6 elements, which is 3
    // pairs.
    const int64_t count = int64_t(source.hi) - source.lo + 1;
    const int64_t destinationCount = int64_t(destination.hi) - destination.lo + 1;
    // The sizes must match exactly, so a larger destination is reported as well as a smaller one.
    if (destinationCount != count) {
        scriptError("%s - dest array %d is not the same size as source - dest has %d, src has %d\n", native.text,
            static_cast<int32_t>(destinationHandle), static_cast<int32_t>(destinationCount),
            static_cast<int32_t>(count));
        return;
    }

    // The count is even: every destination element is written.
    const double radians = angleToRadians(angle);
    // The whole source is read into one vector and turned into another before anything is stored,
    // so the source and destination may be the same array.
    auto rotate = [&]<class T>(void (*rotatePairs)(const T*, T*, int64_t, T, T, double), T cx, T cy) {
        const std::vector<T> from = elementsAs<T>(source, count);
        std::vector<T> to(from.size());
        rotatePairs(from.data(), to.data(), count, cx, cy, radians);
        storeElements(destination, to);
    };
    // Float centres take their words' bits as floats; integer centres take the words as int32_t.
    if (floats)
        rotate(rotateFloatPairs, floatOfPayload(cxWord), floatOfPayload(cyWord));
    else
        rotate(rotateIntPairs, static_cast<int32_t>(cxWord), static_cast<int32_t>(cyWord));
}

float mathDistance(float x1, float y1, float x2, float y2)
{
    // The differences are formed in double and the root is then narrowed, so 0, 0 to 3, 4 gives 5.
    const double dx = double(x1) - x2, dy = double(y1) - y2;
    return static_cast<float>(std::sqrt(dx * dx + dy * dy));
}

float mathSlopeAngle(float x1, float y1, float x2, float y2)
{
    // Passed straight to the shared slopeAngle, which answers in the current angle unit.
    return slopeAngle(x1, y1, x2, y2);
}

float mathAngle(float x1, float y1, float x2, float y2)
{
    // lineAngle gives a direction from 0 up to a full turn in the current unit.
    return lineAngle(x1, y1, x2, y2);
}

std::tuple<float, float> mathFromPolar(float angle, float length)
{
    CVector3 offset;
    // The radians are narrowed to float before fromAngle, which is the rounding the family note
    // speaks of; only the offset's x and y are pushed.
    CVector3::fromAngle(offset, static_cast<float>(angleToRadians(angle)), length);
    return { offset.x, offset.y };
}

std::tuple<int32_t, float, float, float, float> mathSegmentCircle(
    float x1, float y1, float x2, float y2, float cx, float cy, float radius)
{
    FloatPoint start, end, centre;
    start.x = x1, start.y = y1, end.x = x2, end.y = y2, centre.x = cx, centre.y = cy;
    const CircleMeeting meeting = segmentCircle(start, end, centre, radius);
    // Points that are not met stay 0.0, 0.0, as segmentCircle starts them.
    return { meeting.found ? 1 : 0, meeting.first.x, meeting.first.y, meeting.second.x, meeting.second.y };
}

// Pushes as many FLOATs as the operation gives: a length or dot product one, a vector three.
Pushed mathVector(int32_t operation, float ux, float uy, float uz, float vx, float vy, float vz)
{
    // There is room for the three floats of a vector result; vectorOperation says how many it
    // filled, and only those are pushed.
    float results[3];
    const int count = vectorOperation(operation, CVector3(ux, uy, uz), CVector3(vx, vy, vz), results);
    // One FLOAT is pushed per result, first result first: a length gives one, a cross product
    // three, and an unknown operation none.
    for (int i = 0; i < count; ++i)
        vmPushFloat(results[i]);
    return {};
}

// Each entry gives number, script name, argument list, result list, window requirement, function
// and description.
constexpr NativeDeclaration kMathNatives[] = {
    NATIVE(110009, "Math:sqrt", "x:FLOAT", "FLOAT", ANY_WINDOW, plain<squareRoot>,
        "The square root of x (NaN below 0, as the C library gives; no report)."),
    NATIVE(110010, "Math:sin", "angle:FLOAT", "FLOAT", ANY_WINDOW, ofAngle<sine>,
        "The sine of the angle, taken in the unit Math:setAngleType chose (degrees at start)."),
    NATIVE(110011, "Math:cos", "angle:FLOAT", "FLOAT", ANY_WINDOW, ofAngle<cosine>,
        "The cosine of the angle, taken in the unit Math:setAngleType chose (degrees at start)."),
    NATIVE(110012, "Math:tan", "angle:FLOAT", "FLOAT", ANY_WINDOW, ofAngle<tangent>,
        "The tangent of the angle, taken in the unit Math:setAngleType chose (degrees at start). At the poles the "
        "engine's pi, a little above pi, puts 90 degrees just past a right angle: 90 gives -4875589120 and -90 "
        "4875589120, 270 -1625196288, the opposite sign to C's tan(90 * M_PI / 180); in radians 1.5707964, the "
        "single-precision value nearest a right angle, gives -22877332."),
    NATIVE(110013, "Math:ln", "x:FLOAT", "FLOAT", ANY_WINDOW, plain<naturalLog>,
        "The natural logarithm of x (-infinity for 0, NaN below, as the C library gives; no report)."),
    NATIVE(110014, "Math:log10", "x:FLOAT", "FLOAT", ANY_WINDOW, plain<commonLog>,
        "The logarithm to base 10 of x (-infinity for 0, NaN below, as the C library gives; no report)."),
    NATIVE(110016, "Math:pointInPolyPoint", "x:INT32, y:INT32, polygon:INT32[]", "INT32", ANY_WINDOW,
        mathPointInPolyPoint,
        "1 when the point lies inside the polygon of x, y pairs (an even-odd crossing count: a point on a left or "
        "top edge is inside, on a right or bottom edge outside), else 0. A handle that names no array, an array "
        "of 2 dimensions or an odd element count is reported under the name Math:pointInPoly and gives 0. An "
        "array of another element type is reported by the argument check (\"Popped wrong type BYTE[], expected "
        "INT32[]\"); where the title goes on after the report, and for such an array in a value of type ANY, "
        "BYTE and CHAR elements are read as 0 to 255, FLOAT elements as the integers of their bits (10.0 as "
        "1092616192) and records of more than one field as 0."),
    NATIVE(110017, "Math:pointInPoly", "x1:INT32, y1:INT32, x2:INT32, y2:INT32, polygon:INT32[]", "INT32", ANY_WINDOW,
        mathPointInPoly,
        "1 when the segment from x1, y1 to x2, y2 touches the polygon of x, y pairs: either end lies inside it (as "
        "Math:pointInPolyPoint counts) or the segment meets one of its edges in one point (an end touching counts; "
        "a segment along an edge's line does not meet it, so one lying on a right or bottom edge gives 0); else "
        "0. A handle that names no array, an array of 2 dimensions or an odd element count is reported and gives "
        "0; an array of another element type is reported and read as Math:pointInPolyPoint reads it."),
    NATIVE(110018, "Math:segmentsCross",
        "x1:INT32, y1:INT32, x2:INT32, y2:INT32, x3:INT32, y3:INT32, x4:INT32, y4:INT32", "INT32", ANY_WINDOW,
        mathSegmentsCross,
        "1 when the segments 1-2 and 3-4 meet in one point (an end touching the other segment counts), else 0 (also "
        "for segments on one line)."),
    NATIVE(110019, "Math:intersectSegments",
        "x1:INT32, y1:INT32, x2:INT32, y2:INT32, x3:INT32, y3:INT32, x4:INT32, y4:INT32", "INT32, INT32, INT32",
        ANY_WINDOW, mathIntersectSegments,
        "1 and the point where the segments 1-2 and 3-4 meet (rounded to the nearest integer); 1 and point 1 for "
        "segments on one line, overlapping or not; 0, 0, 0 when they do not meet."),
    NATIVE(110020, "Math:asin", "x:FLOAT", "FLOAT", ANY_WINDOW, angleOf<arcSine>,
        "The arcsine of x, -90 to 90 degrees in the current angle unit (NaN outside -1..1; no report)."),
    NATIVE(110021, "Math:acos", "x:FLOAT", "FLOAT", ANY_WINDOW, angleOf<arcCosine>,
        "The arccosine of x, 0 to 180 degrees in the current angle unit (NaN outside -1..1; no report)."),
    NATIVE(110022, "Math:atan", "x:FLOAT", "FLOAT", ANY_WINDOW, angleOf<arcTangent>,
        "The arctangent of x in the current angle unit, between -90 and 90 degrees."),
    NATIVE(110026, "Math:rotatePoint", "x:FLOAT, y:FLOAT, angle:FLOAT", "FLOAT, FLOAT", ANY_WINDOW, mathRotatePoint,
        "The point turned about 0, 0 by the angle (current unit): x cos a - y sin a, x sin a + y cos a (clockwise "
        "on the screen, whose y grows downward)."),
    NATIVE(110027, "Math:rotatePoints", "source:ARRAY, destination:ARRAY, cx:ANY, cy:ANY, angle:FLOAT, floats:INT32",
        "", ANY_WINDOW, mathRotatePoints,
        "Writes the source's x, y pairs, from its first element, turned about cx, cy by the angle (current unit, as "
        "Math:rotatePoint turns) into the destination's elements from its first on. With floats 0 the arrays and "
        "the centre are INT32, turned in double precision (every INT32 comes back from a turn by 0) by the "
        "single-precision cosine and sine of the angle, and each result is rounded and held to the INT32 range as "
        "the family's whole-number results are; otherwise they are FLOAT arrays and FLOAT centre values, "
        "unrounded. A handle that names no array, a source of 2 dimensions or with an odd "
        "element count, or a destination of 2 dimensions or of another element count is reported and nothing is "
        "written. An array of another element type is reported by the argument check (\"Popped wrong type "
        "BYTE[], expected INT32[]\"); where the title goes on after the report, and for such an array in a value "
        "of type ANY, BYTE and CHAR elements are read as 0 to 255 and take the low 8 bits of each result (0, 200 "
        "turned by 90 degrees about 0, 0 gives 56, 0: -200 less 256), other 4-byte elements take the result's "
        "bits, and records of more than one field are read as 0 and left as they are."),
    NATIVE(110028, "Math:setAngleType", "type:INT32", "", ANY_WINDOW, mathSetAngleType,
        "Chooses the angle unit of every Math native for the whole title: 0 degrees (the unit at start), 1 "
        "radians; another value is reported and changes nothing."),
    NATIVE(110029, "Math:getAngleType", "", "INT32", ANY_WINDOW, mathGetAngleType,
        "The current angle unit: 0 degrees, 1 radians."),
    NATIVE(110031, "Math:distance", "x1:FLOAT, y1:FLOAT, x2:FLOAT, y2:FLOAT", "FLOAT", ANY_WINDOW, mathDistance,
        "The distance between the two points."),
    NATIVE(110032, "Math:slopeAngle", "x1:FLOAT, y1:FLOAT, x2:FLOAT, y2:FLOAT", "FLOAT", ANY_WINDOW, mathSlopeAngle,
        "The angle from -90 to 90 degrees (in the current unit) between the x axis and the way from point 1 to "
        "point 2, whichever way along x it goes: asin((y2 - y1) / distance), positive when point 2 has the "
        "greater y (lower on the screen), so that swapping the points changes its sign (0, 0 to 10, 10 and 0, 0 "
        "to -10, 10 give 45; 10, 10 to 0, 0 gives -45); 0 for points closer than 0.00001, and for points farther "
        "apart than 3.4e38, whose distance is infinite in single precision (0, 0 to 2.5e38, 2.5e38 gives 0)."),
    NATIVE(110033, "Math:fromPolar", "angle:FLOAT, length:FLOAT", "FLOAT, FLOAT", ANY_WINDOW, mathFromPolar,
        "The x, y offset of a vector of the angle (current unit) and length: cos a * length, sin a * length. The "
        "angle is taken into radians and rounded to single precision before its cosine and sine, so an angle of "
        "many turns is off by up to half a unit of its last place: up to 6e-5 radians (0.0035 degrees) at 10000 to "
        "100000 degrees."),
    NATIVE(110034, "Math:segmentPolygonHit", "x1:INT32, y1:INT32, x2:INT32, y2:INT32, polygon:INT32[]",
        "INT32, INT32, INT32", ANY_WINDOW, mathSegmentPolygonHit,
        "The edge of the polygon of x, y pairs (k from point k to k + 1; the last, n, closing back to point 1) "
        "whose crossing with the segment lies nearest to x1, y1, and that crossing point; -1, x2, y2 when the "
        "segment crosses no edge (edges on its line, and crossings 4096 pixels or more from x1, y1, do not count). "
        "A handle that names no array is reported and gives -1, x2, y2 too; an array of another element type is "
        "reported and read as Math:pointInPolyPoint reads it."),
    NATIVE(110035, "Math:angle", "x1:FLOAT, y1:FLOAT, x2:FLOAT, y2:FLOAT", "FLOAT", ANY_WINDOW, mathAngle,
        "The direction from point 1 to point 2, from 0 up to 360 degrees (in the current unit), counted from the "
        "x axis toward the y axis (clockwise on the screen); 0 for points closer than 0.00001. A direction just "
        "short of a whole turn, rising (y falling) by less than about 2.3e-7 of the distance, gives 360 itself (2 "
        "pi rounded to single precision, 6.2831855, in radians): 0, 0 to 10000000, -1 gives 360. Points farther "
        "apart than 3.4e38, whose distance is infinite in single precision, give 0, or 180 when point 2 lies left "
        "of point 1, or 360 when it lies above and not left (0, 0 to 2.5e38, 2.5e38 gives 0)."),
    NATIVE(110036, "Math:reflect", "x1:INT32, y1:INT32, x2:INT32, y2:INT32, polygon:INT32[]",
        "FLOAT, INT32, INT32, INT32, INT32", ANY_WINDOW, mathReflect,
        "Follows the move from point 1 toward point 2 to the nearest polygon edge it crosses (as "
        "Math:segmentPolygonHit finds it). No edge crossed: -1.0, then point 2 twice. A move that goes the way "
        "the edge's normal points (the edge's direction less 90 degrees): that normal's angle (current unit), the "
        "hit point and point 2. Otherwise it bounces: 0.0, the hit point, and the end point reached from the hit "
        "along the mirrored direction for the rest of the move's length, then on until it is off the wall. A handle "
        "that names no array is reported and gives -1.0 and point 2 twice, as when no edge is crossed; an array of "
        "another element type is reported and read as Math:pointInPolyPoint reads it."),
    NATIVE(110038, "Math:pointOnLine", "x1:INT32, y1:INT32, x2:INT32, y2:INT32, px:INT32, py:INT32", "INT32",
        ANY_WINDOW, mathPointOnLine,
        "Where the point lies against the line through points 1 and 2: 0 off the line, 1 on it before point 1, 2 "
        "between the points (ends included), 3 beyond point 2; when points 1 and 2 are equal, 2 on that point, "
        "else 0. A point less than a pixel from the line across its shorter axis counts as on it: measured along "
        "y for a line at most 45 degrees from the horizontal, along x for a steeper one (from 0, 0 to 10, 3 the "
        "point 5, 2 is on it, half a pixel below the line's 1.5; from 0, 0 to 10, 0 the point 5, 1 is off it)."),
    NATIVE(110039, "Math:nearestPointOnSegment", "x1:INT32, y1:INT32, x2:INT32, y2:INT32, px:INT32, py:INT32",
        "INT32, INT32", ANY_WINDOW, mathNearestPointOnSegment,
        "The point of the segment 1-2 nearest to px, py, rounded half away from zero (point 1 for a segment of "
        "length 0)."),
    NATIVE(110040, "Math:vector", "operation:INT32, ux:FLOAT, uy:FLOAT, uz:FLOAT, vx:FLOAT, vy:FLOAT, vz:FLOAT",
        "FLOAT, FLOAT, FLOAT or FLOAT or nothing", ANY_WINDOW, mathVector,
        "A vector operation on u and v, pushing three FLOATs x, y, z: 1 u + v, 2 u - v, 3 u scaled by vx, 5 the cross "
        "product u x v, 6 the vector of angle ux (current unit) and length uy (z 0; the angle rounded to single "
        "precision in radians first, as Math:fromPolar takes it), 7 u of length 1 (u itself when its length is "
        "0.00001 or less; 0, 0, 0 for a u of finite components longer than 3.4e38, whose length is infinite in "
        "single precision: 2.5e38, 2.5e38, 0 gives 0, 0, 0), 8 u reflected about the plane of normal v (u - "
        "2(u.v)v); or one FLOAT: 4 the dot product u.v, 9 0.0, 10 the length of u. Any other operation pushes "
        "nothing."),
    NATIVE(110041, "Math:polygonsOverlap", "polygonA:INT32[], polygonB:INT32[]", "INT32", ANY_WINDOW,
        mathPolygonsOverlap,
        "1 when the polygons of x, y pairs touch: a point of A lies inside B (as Math:pointInPolyPoint counts: on "
        "B's left or top edge inside, on its right or bottom edge outside), or an edge of A meets an edge of B in "
        "one point (an end touching the other edge counts); else 0. So a B wholly inside A gives 0 and the same "
        "two polygons the other way round 1; and edges on one line do not meet: an A of the two points 20, 2 and "
        "20, 8, lying along the right edge of a B from 10, 0 to 20, 10, gives 0 both ways round. A polygon of no "
        "points gives 0. An array of another element type is reported and "
        "read as Math:pointInPolyPoint reads it."),
    NATIVE(110043, "Math:polygonBounds", "polygon:INT32[]", "INT32, INT32, INT32, INT32", ANY_WINDOW, mathPolygonBounds,
        "The bounding box of the polygon's x, y pairs: minimum x, minimum y, maximum x, maximum y; 0, 0, 0, 0 "
        "for an array of fewer than two elements. An array of another element type is reported and read as "
        "Math:pointInPolyPoint reads it (a BYTE array's 200 gives 200, a FLOAT array's 10.0 gives 1092616192)."),
    NATIVE(110045, "Math:stepToward", "x1:INT32, y1:INT32, x2:INT32, y2:INT32", "INT32, INT32", ANY_WINDOW,
        mathStepToward,
        "The point one unit from point 1 toward point 2, each coordinate rounded half away from zero (point 1 "
        "when the two are equal), worked out in single precision as the family's note says (from 100000001, 7 toward "
        "100000001, 10 it gives 100000000, 8). Warns \" move to %f, %f (%d, %d)\" with the point unrounded and "
        "rounded."),
    NATIVE(110046, "Math:segmentCircle", "x1:FLOAT, y1:FLOAT, x2:FLOAT, y2:FLOAT, cx:FLOAT, cy:FLOAT, radius:FLOAT",
        "INT32, FLOAT, FLOAT, FLOAT, FLOAT", ANY_WINDOW, mathSegmentCircle,
        "1 when the segment from x1, y1 to x2, y2 meets the circle of centre cx, cy (a negative radius as its "
        "size), and its meeting points: where it enters (or, starting inside, where its line leaves the circle: "
        "past its end when it ends inside too) and, when it goes on through the circle, where it leaves; a point "
        "not met is 0.0, 0.0. 0 and four 0.0 when it misses the circle or has length 0."),
    NATIVE(110047, "Math:pow", "x:FLOAT, y:FLOAT", "FLOAT", ANY_WINDOW, mathPow,
        "x to the power y (NaN or an infinity as the C library gives; no report)."),
};

}

// This note covers the whole family and is registered together with the table; its rules on
// precision, rounding, angles and polygons hold for every native above.
constexpr char kMathNote[]
    = "Numbers: FLOAT arguments and results are single precision, about 7 significant digits (whole numbers are "
      "exact up to 16777216); a result past 3.4e38 either way is infinite, and so is a length or distance worked "
      "out past it (see Math:slopeAngle, Math:angle and Math:vector). Not-a-number and infinite arguments give "
      "what the arithmetic gives, without a report. INT32 arguments are exact: the whole-number geometry "
      "(points in polygons, crossings of segments and edges, points on lines, bounds, overlaps) is exact over "
      "the whole INT32 range. The points of Math:nearestPointOnSegment, Math:reflect and Math:stepToward are "
      "worked out in single precision: past 16777216 a coordinate comes out at a value single precision holds "
      "(a multiple of 2, up to 256 near 2147483647), even one that equals an argument. Every result worked out "
      "in floating point and given as an INT32 (those points and the INT32 results of Math:rotatePoints) is "
      "rounded half away from zero and held to -2147483648..2147483647: past that range the nearest end, "
      "not-a-number 0. Angles: every angle argument and result is in the unit Math:setAngleType chose for the "
      "whole title (degrees at start); degrees are taken into radians with pi as 3.141592654, a little above pi "
      "(see Math:tan). Polygons: a polygon is an array of x, y pairs read from its first element; its edge k "
      "runs from pair k to pair k + 1, the last one from pair n back to pair 1, and an unpaired last value is no "
      "point. Math:segmentPolygonHit, Math:reflect, Math:polygonsOverlap and Math:polygonBounds report a "
      "polygon that names no array, the null array too (\"Array handle 0 out of range (4000000..n)\", n the "
      "last handle of the array table so far), and read it as no points, and read a 2-D array without a report, "
      "its first row (the elements of its lowest first index) as the pairs; Math:pointInPolyPoint, "
      "Math:pointInPoly and Math:rotatePoints check their arrays themselves.";

void registerMathNatives()
{
    registerNatives(kMathNatives);
    // 11 is the family number that leads each Math number, 110009 and on.
    registerFamilyNote(11, kMathNote);
}

const NativeFamily mathNativeFamily = { "Math", registerMathNatives, nullptr };
