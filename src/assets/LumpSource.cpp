// Defaults of the lump-source interface and the load delay shared by every source.
#include "assets/LumpSource.h"

#include "assets/LumpController.h"
#include "foundation/Clock.h"
#include "host/EngineServices.h"

// The defaults answer nothing: the hooks give false, query12 gives 0, and tick hands its value
// back unchanged.
const char* CLumpSource::lumpName(uint32_t)
{
    return nullptr;
}

bool CLumpSource::hook6(int)
{
    return false;
}

bool CLumpSource::hook7(int)
{
    return false;
}

bool CLumpSource::hook8(int)
{
    return false;
}

bool CLumpSource::hook9(int)
{
    return false;
}

bool CLumpSource::hook10(int)
{
    return false;
}

int CLumpSource::tick(int value)
{
    return value;
}

int CLumpSource::query12(int)
{
    return 0;
}

bool CLumpSource::hook13(int, int, int)
{
    return false;
}

void CLumpSource::countBytesRead(uint32_t bytes)
{
    // A source whose owner is unset counts nothing.
    if (owner)
        owner->bytesRead += bytes;
}

bool CLumpSource::showAssetLoads()
{
    return getShowAssetLoads();
}

void CLumpSource::applyLoadDelay(uint32_t size) const
{
    if (loadDelay == 0)
        return;
    // Above 0 the wait is size over loadDelay kilobytes per second, so 51200 bytes at 100 gives
    // 500 ms; below 0 it is the negated value, so -30 waits 30 ms.
    const int64_t ms = loadDelay > 0 ? static_cast<int64_t>(size / (loadDelay * 1024.0) * 1000.0)
                                     : -static_cast<int64_t>(loadDelay);
    const unsigned start = getMilliseconds();
    // Holds the thread in a busy loop until ms milliseconds have passed.
    while (static_cast<int64_t>(getMilliseconds() - start) < ms) {
    }
}
