// The time natives (family 15): the current time in seconds, fields of a time in local time and
// texts made with strftime formats (a free format or one of eight presets).
#pragma once

#include "vm/NativeFamilies.h"

// Registers the 4 time natives.
void registerTimeNatives();

extern const NativeFamily timeNativeFamily;
