// What the files of the System family share: each file's table of natives, registered together by
// registerSystemNatives.
#pragma once

#include <cstdint>
#include <span>

#include "engine/NativeArgs.h"
#include "engine/NativeDeclarations.h"

// The frame clock: the milliseconds at the current frame's start and the frame's spare time, as
// the tick's hooks store them.
extern unsigned frameStartStamp;
extern int frameSpareTime;

// Collection, system information, boxes, reports, the environment, the preference files, the
// language, the registry and the shutdown callback (SystemNatives.cpp).
std::span<const NativeDeclaration> systemNatives();
// The frame rate and the clocks (SystemFrameClock.cpp).
std::span<const NativeDeclaration> frameTimeNatives();
// System:run (SystemRun.cpp).
std::span<const NativeDeclaration> runNatives();
// The result of System:run's mode 3 for xdg-open's exit status: 42 (above 32: opened) for 0, 2
// (file not found) for 2, 31 (no association) for anything else (no handler or tool, a failed
// action, no xdg-open at all).
int32_t shellOpenResult(int status);
// System:clipboard (SystemClipboard.cpp).
std::span<const NativeDeclaration> clipboardNatives();
// Gives back the clipboard's hold on SDL's video subsystem (what it set goes with it where no
// window holds it too).
void releaseClipboard();
