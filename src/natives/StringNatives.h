// The string natives (family 14): appending and trimming, splitting into words, ASCII case,
// comparing, searching characters and substrings from either end, deleting and inserting ranges,
// the text scrambler, and Base64 of arrays in the engine's alphabet.
#pragma once

#include "vm/NativeFamilies.h"

// Registers the 19 string natives.
void registerStringNatives();

extern const NativeFamily stringNativeFamily;
