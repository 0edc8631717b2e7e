// The tile maps' frame counter.
#include "natives/EngineHooks.h"

namespace {

unsigned tileMapFrames = 0;

}

void countTileMapFrame()
{
    ++tileMapFrames;
}
