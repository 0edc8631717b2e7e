// Applying an archive's byte permutation to lump data in bulk, on the widest vector path the
// process takes (foundation/VectorPaths.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/VectorPaths.h"

// data[i] = table[data[i]] for every byte.
void permuteBytes(const uint8_t table[256], uint8_t* data, size_t size);
// The same on the given path, which the processor must run; Plain is the reference.
void permuteBytesOn(VectorPath path, const uint8_t table[256], uint8_t* data, size_t size);
