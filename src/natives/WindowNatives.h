// The Window natives (family 9): opening, placing and sizing the main window, its title, clearing
// and painting pictures into the background, reading screen pixels, screen shots, shifting the
// picture on screen, the render switches and the modal picture dialog.
#pragma once

#include "vm/NativeFamilies.h"

// Registers the 25 Window natives.
void registerWindowNatives();

extern const NativeFamily windowNativeFamily;
