// Mouse polling and the cursor's show count over SDL.
#include "shell/Mouse.h"

#include <SDL.h>

#include "foundation/SystemServices.h"
#include "shell/Engine.h"

namespace {

// The count starts at 0, and the cursor shows while it is 0 or more.
int cursorShowCount = 0;

}

void pollMouse(CEngine& engine)
{
    if (!getMainWindow())
        return;
    int x = 0;
    int y = 0;
    const uint32_t buttons = SDL_GetMouseState(&x, &y);
    const SDL_Keymod modifiers = SDL_GetModState();
    engine.mouseX = x;
    engine.mouseY = y;
    engine.leftDown = (buttons & SDL_BUTTON_LMASK) != 0;
    engine.rightDown = (buttons & SDL_BUTTON_RMASK) != 0;
    // A latch value becomes a click flag for exactly one poll. The latches are zeroed at the end,
    // so the next poll reports no click unless a new press came in between.
    engine.leftClick = engine.pressLatch == 1;
    engine.rightClick = engine.pressLatch == 2;
    engine.leftDoubleClick = engine.doubleClickLatch == 1;
    engine.rightDoubleClick = engine.doubleClickLatch == 2;
    engine.shiftDown = (modifiers & KMOD_SHIFT) != 0;
    engine.controlDown = (modifiers & KMOD_CTRL) != 0;
    engine.pressLatch = 0;
    engine.doubleClickLatch = 0;
}

void showCursor()
{
    ++cursorShowCount;
    // The count rises even before SDL video is up. The cursor state is applied only once it is.
    if (SDL_WasInit(SDL_INIT_VIDEO))
        SDL_ShowCursor(cursorShowCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
}
