// The preference-store natives of the System family: scripts make their own preference stores,
// open them from a file, an asset or a text, navigate, edit and enumerate them, read them back as
// text and save them. Scripts hold store handles, numbers that name a store in a table of the
// family: a number that names no live store reaches nothing.
#pragma once

#include <span>

struct NativeDeclaration;

// The sixteen preference-store natives.
std::span<const NativeDeclaration> prefsNatives();

// Registers the sixteen preference-store numbers (called by the System family's registrar).
void registerPrefsNatives();
// Frees every store still in the table without saving it (a store the script never deleted or
// closed is not written, as when the program ends without deleting it).
void releasePrefsStores();
