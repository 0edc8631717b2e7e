// The import path: the folders along which developer mode finds class files that are not beside
// the program (GORVAXIMPORTPATH or the settings).
#pragma once

// Entries separated by ";", each stored path ending in "\". Null when none is set. setImportPath
// keeps a copy with "\" appended; null clears it.
const char* getImportPath();
void setImportPath(const char* path);
