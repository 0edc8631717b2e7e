// The frame clock of the System family: the frame rate the scripts set, and the natives that read
// the clock, the frame's start stamp and its spare time.
#include "engine/EngineState.h"
#include "engine/NativeDeclarations.h"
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

constexpr NativeDeclaration kFrameTimeNatives[] = {
    DECLARED(60001, "System:setFrameRate", "framesPerSecond:INT32", "", ANY_WINDOW, systemSetFrameRate,
        "Engine frame period = 1000 / rate ms (integer division), or 0 for a rate below 1."),
    DECLARED(60002, "System:milliseconds", "", "INT32", ANY_WINDOW, systemMilliseconds,
        "GetMilliseconds."),
    DECLARED(60042, "System:frameElapsed", "", "INT32", ANY_WINDOW, systemFrameElapsed,
        "GetMilliseconds - frame-start stamp."),
    DECLARED(60043, "System:frameSpare", "", "INT32", ANY_WINDOW, systemFrameSpare,
        "The frame spare time."),
};

}

std::span<const NativeDeclaration> frameTimeNatives()
{
    return kFrameTimeNatives;
}
