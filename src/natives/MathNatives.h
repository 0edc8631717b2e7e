// The Math natives (family 11): scalar functions in the process-wide angle unit, integer plane
// geometry on points, segments and polygons (point lists held in INT32 arrays of x, y pairs),
// rotations of point arrays, segments against circles and the three-float vector calculator. The
// natives keep no objects: they pop, compute with the geometry of PlaneGeometry.h, Angles.h,
// Vector3.h and MathGeometry.h, and push.
#pragma once

#include "vm/NativeFamilies.h"

// Registers the 31 Math natives.
void registerMathNatives();

extern const NativeFamily mathNativeFamily;
