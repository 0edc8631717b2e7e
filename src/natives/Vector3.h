// CVector3: three single-precision floats, the small vector calculator of the Math natives. A
// value type; every result is stored in single precision (sums of products are formed in double
// precision first).
#pragma once

#include <cstdint>

struct CVector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    CVector3() = default;
    // Sets the three components.
    CVector3(float xValue, float yValue, float zValue)
        : x(xValue)
        , y(yValue)
        , z(zValue)
    {
    }
    bool operator==(const CVector3&) const = default;

    void copy(const CVector3& other) { *this = other; }
    // out = this + other
    void add(const CVector3& other, CVector3& out) const;
    // out = -this
    void negate(CVector3& out) const;
    // out = this * s
    void scale(CVector3& out, float s) const;
    // out = this * k, k taken as a float first
    void scaleInt(CVector3& out, int32_t k) const;
    // this = this / s
    void divide(float s);
    float dot(const CVector3& other) const;
    float length() const;
    // This divided by its length; a length of 0.00001 or less divides by 1 (no change).
    void normalise();

    // out = (cos angle * length, sin angle * length, 0), the angle in radians whatever the unit.
    static void fromAngle(CVector3& out, float angle, float length);
    // out = v + (2n) ((-v) . n), that is v - 2 (v . n) n: v mirrored in the plane whose unit
    // normal is n.
    static void reflect(CVector3& out, const CVector3& v, const CVector3& n);
};

// Math:vector's operation on U and V: writes 3 values (a vector), 1 (a number) or none (an
// unknown operation) into results and returns how many.
//  1 U + V   2 U - V   3 U scaled by V's x   4 U . V   5 U x V
//  6 (cos a, sin a, 0) times U's y, a = U's x in the current angle unit
//  7 U normalised   8 U reflected off the plane of unit normal V   9 zero   10 U's length
int vectorOperation(int32_t operation, const CVector3& u, const CVector3& v, float results[3]);
