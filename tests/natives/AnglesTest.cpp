// Angles: the unit switch, the engine's own conversion constants and line directions in every
// quadrant, on floats and on integers up to the ends of the 32-bit range.
#include "natives/Angles.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace {

class AnglesTest : public testing::Test {
protected:
    void SetUp() override { setAngleType(ANGLE_DEGREES); }
    void TearDown() override { setAngleType(ANGLE_DEGREES); }
};

TEST_F(AnglesTest, Conversions)
{
    EXPECT_DOUBLE_EQ(degreesToRadians(180.0), 3.141592654);
    EXPECT_DOUBLE_EQ(radiansToDegrees(3.141592654), 180.0);
    EXPECT_DOUBLE_EQ(angleToRadians(90.0), 90.0 * 0.017453292522222223);
    EXPECT_DOUBLE_EQ(radiansToAngle(1.0), 180.0 * 0.31830988614222805);
    setAngleType(ANGLE_RADIANS);
    EXPECT_EQ(angleType(), ANGLE_RADIANS);
    EXPECT_DOUBLE_EQ(angleToRadians(90.0), 90.0);
    EXPECT_DOUBLE_EQ(radiansToAngle(1.0), 1.0);
}

TEST_F(AnglesTest, LineDirections)
{
    struct Case {
        float x1, y1, x2, y2;
        float degrees;
    };
    const Case cases[] = {
        { 0, 0, 10, 0, 0 },
        { 0, 0, 0, 10, 90 },
        { 0, 0, -10, 0, 180 },
        { 0, 0, 0, -10, 270 },
        { 5, 5, 5, 5, 0 },
        { 0, 0, 1, 1, 45 },
        { 0, 0, -1, 1, 135 },
        { 0, 0, -1, -1, 225 },
        { 0, 0, 1, -1, 315 },
        { 2, 2, 2, 2.000001f, 0 }, // shorter than 0.00001
        { -3, 7, 1, 11, 45 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2);
        EXPECT_NEAR(lineAngle(c.x1, c.y1, c.x2, c.y2), c.degrees, 1e-4);
        EXPECT_NEAR(lineAngleInt(int32_t(c.x1), int32_t(c.y1), int32_t(c.x2), int32_t(c.y2)), c.degrees, 1e-4);
    }
    setAngleType(ANGLE_RADIANS);
    EXPECT_EQ(lineAngleInt(0, 0, -10, 0), PI_SINGLE);
    EXPECT_NEAR(lineAngle(0, 0, 0, -10), 3 * M_PI / 2, 1e-6);
    EXPECT_EQ(lineAngle(5, 5, 5, 5), 0.0f);
}

TEST_F(AnglesTest, Slopes)
{
    struct Case {
        float x1, y1, x2, y2;
        float degrees;
    };
    const Case cases[] = {
        { 0, 0, -10, 0, 0 },
        { 0, 0, -10, -10, -45 },
        { 0, 0, 10, -10, -45 },
        { 0, 0, -10, 10, 45 },
        { 0, 0, 0, 10, 90 },
        { 3, 3, 3, 3, 0 },
        { 0, 0, 0, -3e38f, -90 },
    };
    for (const Case& c : cases)
        EXPECT_NEAR(slopeAngle(c.x1, c.y1, c.x2, c.y2), c.degrees, 1e-4)
            << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2;
    setAngleType(ANGLE_RADIANS);
    EXPECT_NEAR(slopeAngle(0, 0, -10, -10), -M_PI / 4, 1e-6);
}

TEST_F(AnglesTest, IntegerLinesAcrossTheWholeRange)
{
    struct Case {
        int32_t x1, y1, x2, y2;
        float degrees;
    };
    const Case cases[] = {
        { 0, INT_MIN, 0, INT_MAX, 90 },
        { 0, INT_MAX, 0, INT_MIN, 270 },
        { INT_MIN, 0, INT_MAX, 0, 0 },
        { INT_MAX, 0, INT_MIN, 0, 180 },
        { INT_MIN, INT_MIN, INT_MAX, INT_MAX, 45 },
        // A length rounded to single precision below |dy| still gives a straight angle.
        { 0, 0, 0, 16777217, 90 },
        { 0, 0, 0, -16777217, 270 },
        { 0, 0, 1, 16777217, 90 },
    };
    // The length is kept in single precision, so near-vertical lines this long come out up to
    // a few hundredths of a degree off; never not-a-number.
    for (const Case& c : cases)
        EXPECT_NEAR(lineAngleInt(c.x1, c.y1, c.x2, c.y2), c.degrees, 0.05)
            << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2;
}

}
