// The tile maps' frame counter, counted by the engine's tick.
#include "natives/EngineHooks.h"
#include "natives/tilemap/TileMap.h"

void countTileMapFrame()
{
    advanceTileMapFrameCounter();
}
