// The message pump over SDL events.
#include "foundation/MessagePump.h"

#include <SDL.h>

namespace {

EventDispatcher eventDispatcher = nullptr;

}

bool pumpMessages()
{
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return true;
    bool result = true;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT)
            result = false;
        if (eventDispatcher)
            eventDispatcher(event);
    }
    return result;
}

void setEventDispatcher(EventDispatcher dispatcher) { eventDispatcher = dispatcher; }
