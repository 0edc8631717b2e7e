// The Shape natives (family 21): at most one CShape per script object, kept in one process-wide
// map ordered by owner handle; queries of the owners whose boxes hold a point, and outlines drawn
// into bitmaps or onto the background. A shape leaves with its owner: destroying the object
// removes its shape.
#pragma once

#include <cstdint>

#include "vm/NativeFamilies.h"

class CShape;

// Registers the 12 Shape natives. The VM starts over with it, so every shape kept is forgotten.
void registerShapeNatives();

// The owner's shape; null when it has none.
const CShape* findShape(uint32_t owner);
// Shapes kept.
size_t shapeCount();

extern const NativeFamily shapeNativeFamily;
