// The one engine object as the natives and the subsystems above them reach it, and its key queue.
#include "shell/Engine.h"

namespace {

CEngine* theEngine = nullptr;

}

CEngine* getEngine()
{
    return theEngine;
}

void setEngineInstance(CEngine* engine)
{
    theEngine = engine;
}

uint8_t CEngine::popKey()
{
    if (keyQueue.empty())
        return 0;
    const uint8_t code = keyQueue.front();
    keyQueue.pop_front();
    return code;
}
