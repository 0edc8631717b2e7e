// Applying an archive's byte permutation to lump data in bulk; uses the processor's byte-permute
// instructions where it has them.
#pragma once

#include <cstddef>
#include <cstdint>

// data[i] = table[data[i]] for every byte.
void permuteBytes(const uint8_t table[256], uint8_t* data, size_t size);
// The plain form, for checking the fast one.
void permuteBytesPlain(const uint8_t table[256], uint8_t* data, size_t size);
