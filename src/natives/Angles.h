// Angles of the Math natives: the process-wide angle unit, conversions between degrees and
// radians with the engine's own constants (pi taken as 3.141592654, or as the single-precision
// 3.1415927 where an angle is folded into a turn), and the direction of a line.
#pragma once

#include <cstdint>

// The angle unit: degrees at start; Math:setAngleType is its only writer.
constexpr int32_t ANGLE_DEGREES = 0;
constexpr int32_t ANGLE_RADIANS = 1;
int32_t angleType();
void setAngleType(int32_t type);

// 3.141592654 / 180 and 1 / 3.141592654.
constexpr double DEGREES_TO_RADIANS = 0.017453292522222223;
constexpr double INVERSE_PI = 0.31830988614222805;
constexpr float PI_SINGLE = 3.1415927f;
constexpr float TWO_PI_SINGLE = 6.2831855f;
// Below this length a line has no direction.
constexpr double SHORTEST_LINE = 0.00001;

inline double degreesToRadians(double degrees)
{
    return degrees * DEGREES_TO_RADIANS;
}
// Multiplied by 180, then by 1 / pi.
inline double radiansToDegrees(double radians)
{
    return radians * 180.0 * INVERSE_PI;
}
// An angle in the current unit, in radians.
double angleToRadians(double angle);
// An angle in radians, in the current unit.
double radiansToAngle(double radians);

// The direction from (x1, y1) to (x2, y2) in the current unit, 0 <= a < 2 pi (0 <= a < 360
// degrees), counted from the x axis toward the y axis; 0 for a line shorter than SHORTEST_LINE.
float lineAngle(float x1, float y1, float x2, float y2);
float lineAngleInt(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// The slope of the line in the current unit, -90..90 degrees whichever way it runs (asin of its
// rise over its length); 0 for a line shorter than SHORTEST_LINE.
float slopeAngle(float x1, float y1, float x2, float y2);
