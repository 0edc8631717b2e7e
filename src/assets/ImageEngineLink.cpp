// The images' view of the engine's lump controller and display format.
#include "assets/ImageEngineLink.h"

#include "assets/LumpController.h"

namespace {

// Both stay null until setImageEngineServices runs; each query below falls back to its default
// while they are null.
CLumpController* engineLumps = nullptr;
DisplayFormatQuery engineDisplayFormat = nullptr;

} // namespace

void setImageEngineServices(CLumpController* lumps, DisplayFormatQuery displayFormat)
{
    engineLumps = lumps;
    engineDisplayFormat = displayFormat;
}

CFixedHeap* imageFixedHeap()
{
    return engineLumps ? engineLumps->fixedHeap : nullptr;
}

PixelFormat imageDisplayFormat()
{
    return engineDisplayFormat ? PixelFormat(engineDisplayFormat()) : PixelFormatUnknown;
}

bool isCachedLump(const CLump* lump)
{
    if (!engineLumps)
        return false;
    // The record pointer must match as well as the id: another record under the same id, such as
    // an image's lump not yet added, reads as not cached.
    const auto found = engineLumps->cache.find(lump->id);
    return found != engineLumps->cache.end() && found->second == lump;
}
