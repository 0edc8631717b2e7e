// The Sound natives (family 8): script sounds created, opened on WAV or MP3 lumps and controlled by
// sound id, resource sounds started by lump id, the master volume, and the debugger page "sounds".
#pragma once

#include "vm/NativeFamilies.h"

class CDebugPageWriter;

// Registers the 33 natives, and the "sounds" page when the script machine has a debugger.
void registerSoundNatives();
// The "sounds" page: args[0] -1 its entry in the list of pages, -2 nothing, anything else the
// master volume and a table of every script sound and resource sound.
void soundsPage(CDebugPageWriter* writer, int* args);

extern const NativeFamily soundNativeFamily;
