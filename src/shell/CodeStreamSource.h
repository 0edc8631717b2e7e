// Where the script machine reads classes from: developer mode reads loose files found directly or
// along the import path, normal mode reads lumps of the asset store. The engine sets this when it
// starts the scripts.
#pragma once

class CLumpController;

// normalMode false is developer mode (loose files); the lump controller serves normal mode.
// Installs the matching stream factory in the script machine.
void setCodeStreamSource(bool normalMode, CLumpController* lumps);
bool codeStreamNormalMode();
CLumpController* codeStreamLumpController();
