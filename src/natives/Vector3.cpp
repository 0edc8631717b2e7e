// The vector calculator's operations.
#include "natives/Vector3.h"

#include "natives/Angles.h"

#include <cmath>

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
    return static_cast<float>(double(x) * other.x + double(y) * other.y + double(z) * other.z);
}

float CVector3::length() const
{
    return static_cast<float>(std::sqrt(double(x) * x + double(y) * y + double(z) * z));
}

void CVector3::normalise()
{
    const float size = length();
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
    const float k = reversed.dot(n);
    n.scale(doubledNormal, 2.0f);
    doubledNormal.scale(step, k);
    v.add(step, out);
}
