// Empty stand-ins for the native families' registrars and clean-ups and for the debugger services
// the script machine calls, until those subsystems provide them. A family that is not built yet
// registers nothing. This file is the one place they live; each definition leaves it when its
// real one arrives.
#include "debugger/DebuggerServices.h"
#include "vm/NativeFamilies.h"

void registerFileNatives() {}
void registerKeyboardNatives() {}
void registerSystemNatives() {}
void registerUserDebugNatives() {}
void registerStringNatives() {}
void registerTimeNatives() {}
void registerAssetNatives() {}
void registerMathNatives() {}
void registerShapeNatives() {}
void registerNetworkConnectionNatives() {}
void registerSpriteNatives() {}
void registerInputNatives() {}
void registerBitmapNatives() {}
void registerTileMapNatives() {}
void registerWindowNatives() {}
void registerSoundNatives() {}

void networkShutdown() {}
void callShutdownCallback() {}

void profilerAddTime(int, int, int) {}
void threadStatusLine(CVeskoThread*) {}
void dumpFrameLocals(CVeskoMethod*, int, CDebugPageWriter*) {}
