// Where newCodeStream reads from: developer mode reads loose files found directly or along the
// import path, normal mode reads lumps of the asset store. The engine sets these at start-up.
#pragma once

class CLumpController;

// The import path: entries separated by ";", each stored path ending in "\". Null when none is
// set. setImportPath keeps a copy with "\" appended; null clears it.
const char* getImportPath();
void setImportPath(const char* path);

// normalMode false is developer mode (loose files); the lump controller serves normal mode.
void setCodeStreamSource(bool normalMode, CLumpController* lumps);
bool codeStreamNormalMode();
CLumpController* codeStreamLumpController();
