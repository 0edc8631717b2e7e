// The File natives (family 2): ten script file handles for line, string, integer and block input
// and output over files and arrays, and the file-system operations: existence, attributes and
// times, delete, move and copy, folders, searches, full and split paths, the open and save
// dialogs, the drives and a drive found by its volume label.
#pragma once

#include "vm/NativeFamilies.h"

// Registers the 28 File natives and closes every script file handle.
void registerFileNatives();

extern const NativeFamily fileNativeFamily;
