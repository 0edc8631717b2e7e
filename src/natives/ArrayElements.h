// Reading the elements of a script array by index, by element size, as the geometry natives
// read polygons and walls.
#pragma once

#include "vm/VmInterface.h"

#include <cstdint>

// The element at script index i of a one-dimensional array: the 32-bit word of a 4-byte element,
// the unsigned byte of a 1-byte element, 0 for other sizes and for an index outside lo..hi.
uint32_t arrayElementAt(const VeskoArrayInfo& array, int32_t i);
