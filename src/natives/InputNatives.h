// The Input natives (family 4): the mouse and the shift and control keys as the engine polls them
// once per frame, key states, the mouse cursor (show, hide, move, standard shapes and cursors made
// from bitmaps) and the input event callbacks.
#pragma once

#include "vm/NativeFamilies.h"

// Registers the 23 Input natives; the callbacks and cursor handles of an earlier script machine
// are forgotten.
void registerInputNatives();

extern const NativeFamily inputNativeFamily;
