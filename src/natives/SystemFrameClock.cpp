// The frame clock of the System family: the frame rate the scripts set, and the natives that read
// the clock, the frame's start stamp and its spare time.
#include "engine/EngineState.h"
#include "foundation/Clock.h"
#include "natives/SystemNativeParts.h"

unsigned frameStartStamp = 0;
int frameSpareTime = 0;

namespace {

void systemSetFrameRate()
{
    const auto [rate] = popInts<1>();
    CEngineState* engine = getEngineState();
    if (!engine)
        return;
    engine->framePeriod = rate >= 1 ? uint32_t(1000 / rate) : 0;
    engine->frameStart = 0;
}

void systemMilliseconds()
{
    vmPushInt(int32_t(getMilliseconds()));
}

void systemFrameElapsed()
{
    vmPushInt(int32_t(getMilliseconds() - frameStartStamp));
}

void systemFrameSpare()
{
    vmPushInt(frameSpareTime);
}

constexpr NativeEntry kFrameTimeNatives[] = {
    { 60001, "System:setFrameRate", systemSetFrameRate },
    { 60002, "System:milliseconds", systemMilliseconds },
    { 60042, "System:frameElapsed", systemFrameElapsed },
    { 60043, "System:frameSpare", systemFrameSpare },
};

}

std::span<const NativeEntry> frameTimeNatives()
{
    return kFrameTimeNatives;
}
