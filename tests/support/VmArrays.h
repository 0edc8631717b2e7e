// Array helpers for VM tests: build arrays from values and read them back. What a test left in the
// array table is freed with the machine's own freeAllArrays, so that every test starts empty and
// nothing leaks.
#pragma once

#include "vm/VeskoArray.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

// A new INT32 array lo..lo + n - 1 holding values.
CVeskoArray* makeIntArray(int32_t lo, std::initializer_list<uint32_t> values);
// The 1-D elements lo..hi as read by CVeskoArray::get.
std::vector<uint32_t> elementsOf(CVeskoArray* array);
// The characters lo..hi of a CHAR array, the zeros included.
std::string charsOf(CVeskoArray* array);
