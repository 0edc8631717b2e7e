// The angle unit and line directions.
#include "natives/Angles.h"

#include <algorithm>
#include <cmath>

namespace {

int32_t currentAngleType = ANGLE_DEGREES;

// asin of dy over the length of (dx, dy) kept in single precision, in radians; false for an
// offset shorter than SHORTEST_LINE.
bool riseAngle(double dx, double dy, float& angle)
{
    const float length = static_cast<float>(std::sqrt(dx * dx + dy * dy));
    if (length < SHORTEST_LINE)
        return false;
    // A length rounded to single precision can fall just below |dy| for offsets past 2^24.
    angle = static_cast<float>(std::asin(std::clamp(dy / length, -1.0, 1.0)));
    return true;
}

// The direction of the offset: its rise angle turned into the left half when the line runs
// leftward, else into the last quarter when it runs upward.
float directionOf(double dx, double dy, bool leftward, bool upward)
{
    float angle;
    if (!riseAngle(dx, dy, angle))
        return 0.0f;
    if (leftward)
        angle = PI_SINGLE - angle;
    else if (upward)
        angle = angle + TWO_PI_SINGLE;
    return static_cast<float>(radiansToAngle(angle));
}

}

int32_t angleType()
{
    return currentAngleType;
}

void setAngleType(int32_t type)
{
    currentAngleType = type;
}

double angleToRadians(double angle)
{
    return currentAngleType == ANGLE_DEGREES ? degreesToRadians(angle) : angle;
}

double radiansToAngle(double radians)
{
    return currentAngleType == ANGLE_DEGREES ? radiansToDegrees(radians) : radians;
}

float lineAngle(float x1, float y1, float x2, float y2)
{
    return directionOf(double(x2) - x1, double(y2) - y1, x1 > x2, y1 > y2);
}

float lineAngleInt(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    // The offsets are exact in doubles, and so are their squares wherever 32-bit sums would hold.
    return directionOf(double(int64_t(x2) - x1), double(int64_t(y2) - y1), x1 > x2, y1 > y2);
}

float slopeAngle(float x1, float y1, float x2, float y2)
{
    float angle;
    if (!riseAngle(double(x2) - x1, double(y2) - y1, angle))
        return 0.0f;
    return static_cast<float>(radiansToAngle(angle));
}
