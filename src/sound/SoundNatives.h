// The Sound natives (family 8): script sounds created, opened on WAV or MP3 lumps and controlled by
// sound id, resource sounds started by lump id, the master volume, and the debugger page "sounds".
#pragma once

#include <cstdint>

#include "vm/NativeFamilies.h"

class CDebugPageWriter;

// Registers the 33 natives, and the "sounds" page when the script machine has a debugger.
void registerSoundNatives();
// The "sounds" page: args[0] -1 its entry in the list of pages, -2 nothing, anything else the
// master volume and a table of every script sound and resource sound.
void soundsPage(CDebugPageWriter* writer, int* args);

// Whether the stop-, pause- and resume-all natives' mask picks a sound with these flags: mask 0
// picks every sound, a mask with bit 31 clear those sharing a bit with it, a mask with bit 31 set
// those sharing none (bit 31 included).
bool soundMaskSelects(uint32_t mask, uint32_t flags);

extern const NativeFamily soundNativeFamily;
