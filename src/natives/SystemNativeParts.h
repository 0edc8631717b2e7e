// What the files of the System family share: each file's table of natives, registered together by
// registerSystemNatives.
#pragma once

#include <span>

#include "natives/NativeArgs.h"

// The frame clock: the milliseconds at the current frame's start and the frame's spare time, as
// the tick's hooks store them.
extern unsigned frameStartStamp;
extern int frameSpareTime;

// The frame rate and the clocks (SystemFrameClock.cpp).
std::span<const NativeEntry> frameTimeNatives();
// System:run (SystemRun.cpp).
std::span<const NativeEntry> runNatives();
// System:clipboard (SystemClipboard.cpp).
std::span<const NativeEntry> clipboardNatives();
