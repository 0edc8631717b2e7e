// The engine tick's hooks of the System family: the stamp taken at each frame's start and the
// frame's spare time, kept in the family's frame clock (SystemFrameClock.cpp). Kept apart from it
// so that a program can replace the hooks without the family.
#include "foundation/ChildProcesses.h"
#include "foundation/Clock.h"
#include "natives/EngineHooks.h"
#include "natives/SystemNativeParts.h"

unsigned stampFrameStart()
{
    // Programs the scripts started and that have ended since are reaped once a frame.
    reapChildren();
    frameStartStamp = getMilliseconds();
    return frameStartStamp;
}

void setFrameSpareTime(int ms)
{
    frameSpareTime = ms;
}
