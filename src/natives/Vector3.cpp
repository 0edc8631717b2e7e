// The vector calculator's operations.
#include "natives/Vector3.h"

#include "natives/Angles.h"

#include <cmath>

// Each operation writes a fresh CVector3 into out, so out may be the same object as this or other
// without corrupting the inputs.
void CVector3::add(const CVector3& other, CVector3& out) const
{
    out = CVector3(x + other.x, y + other.y, z + other.z);
}

void CVector3::negate(CVector3& out) const
{
    out = CVector3(-x, -y, -z);
}

void CVector3::scale(CVector3& out, float s) const
{
    out = CVector3(x * s, y * s, z * s);
}

void CVector3::scaleInt(CVector3& out, int32_t k) const
{
    scale(out, static_cast<float>(k));
}

void CVector3::divide(float s)
{
    x /= s;
    y /= s;
    z /= s;
}

float CVector3::dot(const CVector3& other) const
{
    // The products and their sum are formed in double and rounded to float only once at the end.
    return static_cast<float>(double(x) * other.x + double(y) * other.y + double(z) * other.z);
}

float CVector3::length() const
{
    return static_cast<float>(std::sqrt(double(x) * x + double(y) * y + double(z) * z));
}

void CVector3::normalise()
{
    const float size = length();
    // A length at or below SHORTEST_LINE divides by 1, so a zero vector stays (0, 0, 0) rather
    // than becoming 0/0.
    divide(size <= SHORTEST_LINE ? 1.0f : size);
}

void CVector3::fromAngle(CVector3& out, float angle, float length)
{
    out = CVector3(static_cast<float>(std::cos(double(angle)) * length),
        static_cast<float>(std::sin(double(angle)) * length), 0.0f);
}

void CVector3::reflect(CVector3& out, const CVector3& v, const CVector3& n)
{
    CVector3 reversed, doubledNormal, step;
    v.negate(reversed);
    // k is (-v) . n and step is 2n·k, so out = v - 2(v . n)n; e.g. v = (1, -1, 0), n = (0, 1, 0):
    // k = 1, step = (0, 2, 0), out = (1, 1, 0).
    const float k = reversed.dot(n);
    n.scale(doubledNormal, 2.0f);
    doubledNormal.scale(step, k);
    v.add(step, out);
}

// Vector results break out of the switch to the shared copy into results[0..2] and return 3;
// scalar results write results[0] and return 1 early; an unknown code leaves results untouched and
// returns 0.
int vectorOperation(int32_t operation, const CVector3& u, const CVector3& v, float results[3])
{
    CVector3 out;
    switch (operation) {
    case 1:
        u.add(v, out);
        break;
    case 2:
        out = CVector3(u.x - v.x, u.y - v.y, u.z - v.z);
        break;
    case 3:
        u.scale(out, v.x);
        break;
    case 4:
        results[0] = u.dot(v);
        return 1;
    case 5:
        // Cross product, each component computed in double then rounded; e.g. (1, 0, 0) x (0, 1,
        // 0) gives (0, 0, 1).
        out = CVector3(static_cast<float>(double(u.y) * v.z - double(u.z) * v.y),
            static_cast<float>(double(u.z) * v.x - double(u.x) * v.z),
            static_cast<float>(double(u.x) * v.y - double(u.y) * v.x));
        break;
    case 6:
        // U's x is converted from the current angle unit to radians and U's y is the length; V and
        // U's z are not read.
        CVector3::fromAngle(out, static_cast<float>(angleToRadians(u.x)), u.y);
        break;
    case 7:
        // The copy is normalised so that the const u is left as it was.
        out = u;
        out.normalise();
        break;
    case 8:
        CVector3::reflect(out, u, v);
        break;
    case 9:
        results[0] = 0.0f;
        return 1;
    case 10:
        results[0] = u.length();
        return 1;
    default:
        return 0;
    }
    results[0] = out.x;
    results[1] = out.y;
    results[2] = out.z;
    return 3;
}
