// The tile maps' frame counter.
#include "natives/EngineHooks.h"
#include "natives/tilemap/TileMap.h"

namespace {

unsigned tileMapFrames = 0;

}

void countTileMapFrame()
{
    ++tileMapFrames;
}

unsigned tileMapFrameCounter()
{
    return tileMapFrames;
}
