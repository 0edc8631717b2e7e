// The vector calculator: each operation on small exact values, normalising short vectors and
// reflections off unit normals.
#include "natives/Vector3.h"
#include "natives/Angles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

void expectNear(const CVector3& actual, const CVector3& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-6);
    EXPECT_NEAR(actual.y, expected.y, 1e-6);
    EXPECT_NEAR(actual.z, expected.z, 1e-6);
}

TEST(Vector3, Arithmetic)
{
    const CVector3 u(1, 2, 3), v(4, -5, 6);
    CVector3 out;
    u.add(v, out);
    EXPECT_EQ(out, CVector3(5, -3, 9));
    u.negate(out);
    EXPECT_EQ(out, CVector3(-1, -2, -3));
    u.scale(out, 0.5f);
    EXPECT_EQ(out, CVector3(0.5f, 1, 1.5f));
    u.scaleInt(out, -3);
    EXPECT_EQ(out, CVector3(-3, -6, -9));
    EXPECT_EQ(u.dot(v), 12.0f);
    EXPECT_EQ(CVector3(2, 3, 6).length(), 7.0f);
    CVector3 w(3, 6, 9);
    w.divide(3);
    EXPECT_EQ(w, CVector3(1, 2, 3));
    out.copy(w);
    EXPECT_EQ(out, w);
    // The dot product is rounded once: 1e8 + 1 - 1e8 is 1.
    EXPECT_EQ(CVector3(1e4f, 1, -1e4f).dot(CVector3(1e4f, 1, 1e4f)), 1.0f);
}

TEST(Vector3, Normalise)
{
    struct Case {
        CVector3 vector, normalised;
    };
    const Case cases[] = {
        { { 0, 0, 0 }, { 0, 0, 0 } },
        { { 3, 4, 0 }, { 0.6f, 0.8f, 0 } },
        { { 0, -2, 0 }, { 0, -1, 0 } },
        // A length of 0.00001 or less leaves the vector as it is.
        { { 0.000005f, 0, 0 }, { 0.000005f, 0, 0 } },
        { { 1e30f, 1e30f, 0 }, { float(M_SQRT1_2), float(M_SQRT1_2), 0 } },
    };
    for (const Case& c : cases) {
        CVector3 vector = c.vector;
        vector.normalise();
        expectNear(vector, c.normalised);
    }
}

TEST(Vector3, FromAngleAndReflect)
{
    CVector3 out;
    CVector3::fromAngle(out, float(M_PI / 2), 2);
    expectNear(out, { 0, 2, 0 });
    CVector3::fromAngle(out, float(M_PI), 1);
    expectNear(out, { -1, 0, 0 });
    // Off a floor, off a wall, head on and along the surface.
    CVector3::reflect(out, { 1, -1, 0 }, { 0, 1, 0 });
    EXPECT_EQ(out, CVector3(1, 1, 0));
    CVector3::reflect(out, { 3, 2, 1 }, { -1, 0, 0 });
    EXPECT_EQ(out, CVector3(-3, 2, 1));
    CVector3::reflect(out, { 0, 0, -4 }, { 0, 0, 1 });
    EXPECT_EQ(out, CVector3(0, 0, 4));
    CVector3::reflect(out, { 5, 0, 0 }, { 0, 1, 0 });
    EXPECT_EQ(out, CVector3(5, 0, 0));
    // A diagonal normal: (1, 0) reflects into (0, 1) off the normal (-1, 1) / sqrt 2.
    CVector3::reflect(out, { 1, 0, 0 }, { -float(M_SQRT1_2), float(M_SQRT1_2), 0 });
    expectNear(out, { 0, 1, 0 });
}

TEST(Vector3, MathVectorOperations)
{
    const CVector3 u(1, 2, 2), v(0, 1, 0);
    struct Case {
        int32_t operation;
        std::vector<float> results;
    };
    const Case cases[] = {
        { 1, { 1, 3, 2 } },
        { 2, { 1, 1, 2 } },
        { 3, { 0, 0, 0 } }, // scaled by V's x alone
        { 4, { 2 } },
        { 5, { -2, 0, 1 } },
        { 7, { 1.0f / 3, 2.0f / 3, 2.0f / 3 } },
        { 8, { 1, -2, 2 } },
        { 9, { 0 } },
        { 10, { 3 } },
        { 0, {} },
        { 11, {} },
        { -1, {} },
    };
    for (const Case& c : cases) {
        float results[3] = { 99, 99, 99 };
        ASSERT_EQ(vectorOperation(c.operation, u, v, results), int(c.results.size())) << c.operation;
        for (size_t i = 0; i < c.results.size(); ++i)
            EXPECT_NEAR(results[i], c.results[i], 1e-6) << c.operation << " [" << i << "]";
    }
    float cross[3];
    vectorOperation(5, { 1, 0, 0 }, { 0, 1, 0 }, cross);
    EXPECT_EQ(cross[2], 1.0f);
    // The polar operation takes U's x as an angle in the current unit and U's y as the length.
    setAngleType(ANGLE_DEGREES);
    float polar[3];
    vectorOperation(6, { 90, 2, 7 }, {}, polar);
    EXPECT_NEAR(polar[0], 0, 1e-6);
    EXPECT_NEAR(polar[1], 2, 1e-6);
    EXPECT_EQ(polar[2], 0.0f);
    setAngleType(ANGLE_RADIANS);
    vectorOperation(6, { float(M_PI), 2, 7 }, {}, polar);
    EXPECT_NEAR(polar[0], -2, 1e-6);
    setAngleType(ANGLE_DEGREES);
}

}
