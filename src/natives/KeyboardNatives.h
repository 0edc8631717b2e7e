// The Keyboard natives (family 1): a console-style interface to the engine's key queue (read the
// oldest key, ask whether one waits, put one back) and printing to the debugger's console, with
// the family's unnamed stubs.
#pragma once

#include "vm/NativeFamilies.h"

// Registers the ten Keyboard numbers.
void registerKeyboardNatives();

extern const NativeFamily keyboardNativeFamily;
