// The System natives (family 6): the frame rate and clocks, garbage collection, system
// information, message boxes and a two-button dialog, fatal errors and warnings from scripts,
// environment values, running programs, the registry, single preference values, the clipboard,
// the user's language, a method to call at shutdown, and the scripts' own preference stores.
#pragma once

#include "vm/NativeFamilies.h"

// Registers the family's 37 numbers and clears the shutdown callback.
void registerSystemNatives();
// Starts the script's shutdown callback once, when one is set (the family's clean-up at shutdown,
// after the network and database families), and frees the preference stores the script left.
void callShutdownCallback();

extern const NativeFamily systemNativeFamily;
