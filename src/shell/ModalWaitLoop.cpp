// The modal wait for a key or a click.
#include "shell/ModalWaitLoop.h"

#include <SDL.h>

#include "foundation/Logger.h"
#include "foundation/SystemServices.h"
#include "shell/Engine.h"
#include "shell/Mouse.h"
#include "sound/SoundManager.h"

namespace {

constexpr int kPollPeriodMs = 20;

}

void modalWaitLoop()
{
    CEngine* engine = getEngine();
    if (!engine)
        return;
    // The flag is set before the sound is released, so an activation during the wait does not
    // reacquire the device through onActivate.
    engine->modalActive = true;
    if (engine->soundManager)
        engine->soundManager->releaseDevice();
    for (;;) {
        if (!pumpMessages()) {
            engine->running = false;
            getLogger()->quit(0);
            break;
        }
        if (engine->inputActive)
            pollMouse(*engine);
        // A key, any click, or a cleared running flag ends the wait. Click flags change only
        // through pollMouse, so while inputActive is false only keys or a quit can end it.
        if (engine->hasKey() || engine->leftClick || engine->rightClick || engine->leftDoubleClick
            || engine->rightDoubleClick || !engine->running)
            break;
        // This sleep makes the wait poll about fifty times a second.
        SDL_Delay(kPollPeriodMs);
    }
    if (engine->soundManager)
        engine->soundManager->reacquireDevice();
    engine->modalActive = false;
}
