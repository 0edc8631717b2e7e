// String operations on CHAR arrays named by handle. A CHAR array without a 0 inside its bounds
// is reported and used as the empty string; nothing reads past an array's bounds.
#pragma once

#include <cstdint>

// -1, 0 or 1 with the sign of strcmp (bytes compare unsigned).
int stringCompare(uint32_t handle1, uint32_t handle2);
// Handle of a new string: the string followed by ch.
uint32_t stringAddChar(uint32_t handle, uint32_t ch);
// Handle of a new string: the first followed by the second.
uint32_t stringAdd(uint32_t handle1, uint32_t handle2);
// Appends the second string to the first in place; the first keeps its handle.
void stringAppend(uint32_t handle1, uint32_t handle2);
