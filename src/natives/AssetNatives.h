// The Asset natives (family 16): whether assets exist, loading, locking, preloading and unloading
// them, the texts and data words of STR and DATA assets, loose-file assets and definitions added
// at run time, preference values read from assets or game files, and the lump cache's trimming.
#pragma once

#include "vm/NativeFamilies.h"

// Registers the 18 Asset natives and, with a debugger, the page "assets".
void registerAssetNatives();

extern const NativeFamily assetNativeFamily;
