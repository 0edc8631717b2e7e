// The one engine object's state as the natives and the subsystems above them reach it, and its key
// queue.
#include "engine/EngineState.h"

namespace {

CEngineState* theEngine = nullptr;

}

void setEngineState(CEngineState* engine)
{
    theEngine = engine;
}

CEngineState* getEngineState()
{
    return theEngine;
}

CEngineState::CEngineState()
{
    primaryLayer.name = "Primary Matte Layer";
    foregroundLayer.name = "Foreground Matte Layer";
    backgroundLayer.name = "Background Matte Layer";
}

uint8_t CEngineState::popKey()
{
    if (keyQueue.empty())
        return 0;
    const uint8_t code = keyQueue.front();
    keyQueue.pop_front();
    return code;
}
