// The frame clock of the System family: the frame rate the scripts set, and the natives that read
// the clock, the frame's start stamp and its spare time.
#include "engine/EngineState.h"
#include "engine/NativeDeclarations.h"
#include "foundation/Clock.h"
#include "natives/SystemNativeParts.h"

// Written by stampFrameStart at each tick, which takes it from getMilliseconds; it stays 0 until
// the first tick, so before any frame System:frameElapsed measures from the clock's own start.
unsigned frameStartStamp = 0;
// Written by setFrameSpareTime from the tick and only read here; it stays 0 until the tick stores
// a value.
int frameSpareTime = 0;

namespace {

void systemSetFrameRate(int32_t rate)
{
    CEngineState* engine = getEngineState();
    if (!engine)
        return;
    // Integer division rounds down: rate 30 gives a period of 33 ms and rate 60 gives 16. Any rate
    // above 1000 also gives 0, which is the same as unpaced. The rate >= 1 test keeps 0 and
    // negative rates out of the division.
    engine->framePeriod = rate >= 1 ? uint32_t(1000 / rate) : 0;
    engine->frameStart = 0;
}

int32_t systemMilliseconds()
{
    return int32_t(getMilliseconds());
}

int32_t systemFrameElapsed()
{
    // The difference is taken before narrowing: a stamp of 5000 and a clock of 5016 give 16.
    return int32_t(getMilliseconds() - frameStartStamp);
}

int32_t systemFrameSpare()
{
    return frameSpareTime;
}

// Registered by registerSystemNatives through frameTimeNatives, ahead of the family's other
// tables.
constexpr NativeDeclaration kFrameTimeNatives[] = {
    NATIVE(60001, "System:setFrameRate", "framesPerSecond:INT32", "", ANY_WINDOW, systemSetFrameRate,
        "Sets the frame period to 1000 / rate milliseconds (rounded down); a rate below 1 runs frames without "
        "waiting. Every call, whether it changes the rate or not, also counts the current frame as started at the "
        "clock's 0 (System:milliseconds 0), so that frame ends without waiting for its period: a title that sets "
        "the rate every frame runs unpaced."),
    NATIVE(60002, "System:milliseconds", "", "INT32", ANY_WINDOW, systemMilliseconds,
        "A monotonic clock in milliseconds from an arbitrary start; it wraps from 2147483647 to negative values."),
    NATIVE(60042, "System:frameElapsed", "", "INT32", ANY_WINDOW, systemFrameElapsed,
        "The milliseconds since the current frame's tick started; before the first frame (in boot()V) there is none, "
        "and it gives System:milliseconds."),
    NATIVE(60043, "System:frameSpare", "", "INT32", ANY_WINDOW, systemFrameSpare,
        "The milliseconds the last frame had to spare before its period ended; 0 when it ran late or no frame rate "
        "is set."),
};

}

// The whole table, as a span over the constant array.
std::span<const NativeDeclaration> frameTimeNatives()
{
    return kFrameTimeNatives;
}
