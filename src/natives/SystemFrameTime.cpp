// The frame clock of the System family: the stamp taken at each frame's start and the frame's
// spare time, as the tick hands them over.
#include "natives/EngineHooks.h"

#include "foundation/Clock.h"

namespace {

unsigned frameStartStamp = 0;
int frameSpareTime = 0;

}

unsigned stampFrameStart()
{
    frameStartStamp = getMilliseconds();
    return frameStartStamp;
}

void setFrameSpareTime(int ms)
{
    frameSpareTime = ms;
}
