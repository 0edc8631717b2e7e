// The modal wait for a key or a click.
#include "engine/ModalWaitLoop.h"

#include <SDL.h>

#include "engine/EngineState.h"
#include "engine/Mouse.h"
#include "engine/SoundManager.h"
#include "foundation/Logger.h"
#include "foundation/SystemServices.h"

namespace {

constexpr int kPollPeriodMs = 20;

}

void modalWaitLoop()
{
    CEngineState* engine = getEngineState();
    if (!engine)
        return;
    // The modal flag and the released sound device hold for the whole wait; both are undone after
    // the loop, on the quit path too.
    engine->modalActive = true;
    if (engine->soundManager)
        engine->soundManager->releaseDevice();
    for (;;) {
        if (!pumpMessages()) {
            // A failed pump marks the engine as stopped and leaves the loop.
            engine->running = false;
            getLogger()->quit(0);
            break;
        }
        if (engine->inputActive)
            pollMouse(*engine);
        // Nothing is consumed here; the wait also ends when something else has cleared running.
        if (engine->hasKey() || engine->leftClick || engine->rightClick || engine->leftDoubleClick
            || engine->rightDoubleClick || !engine->running)
            break;
        SDL_Delay(kPollPeriodMs);
    }
    if (engine->soundManager)
        engine->soundManager->reacquireDevice();
    engine->modalActive = false;
}
