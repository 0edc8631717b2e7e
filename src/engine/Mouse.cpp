// Mouse polling, cursor placement and the cursor's show count over SDL.
#include "engine/Mouse.h"

#include <SDL.h>

#include "engine/EngineState.h"
#include "host/KeyCodes.h"
#include "host/Window.h"
#include "render/DisplayDevice.h"

namespace {

// Starts at 0, so the cursor is shown; two hides and one show leave -1, and the cursor stays
// hidden.
int showCount = 0;

void applyShowCount()
{
    // Without SDL video only the count changes; it takes effect at the next show or hide after
    // video is up.
    if (SDL_WasInit(SDL_INIT_VIDEO))
        SDL_ShowCursor(showCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
}

PWindow* mainPWindow()
{
    CEngineState* engine = getEngineState();
    PDisplayDevice* device = engine ? engine->displayDevice() : nullptr;
    PWindow* window = device ? device->window.get() : nullptr;
    // Null when there is no engine, display device or window, or the window has no handle.
    return window && window->handle ? window : nullptr;
}

}

void pollMouse(CEngineState& engine)
{
    PWindow* window = mainPWindow();
    if (!window)
        return;
    int globalX = 0;
    int globalY = 0;
    const uint32_t buttons = SDL_GetGlobalMouseState(&globalX, &globalY);
    int windowLeft = 0;
    int windowTop = 0;
    SDL_GetWindowPosition(window->handle, &windowLeft, &windowTop);
    // The global position minus the window's, so the values go negative or past the window size
    // when the pointer is outside it.
    int32_t x = globalX - windowLeft;
    int32_t y = globalY - windowTop;
    if (window->dc)
        window->dc->windowToLogical(x, y);
    engine.mouseX = x;
    engine.mouseY = y;
    engine.leftDown = (buttons & SDL_BUTTON_LMASK) != 0;
    engine.rightDown = (buttons & SDL_BUTTON_RMASK) != 0;
    engine.shiftDown = isVirtualKeyDown(VK_SHIFT);
    engine.controlDown = isVirtualKeyDown(VK_CONTROL);
    // Latch 1 means left and 2 right; the latches are cleared below, so each click shows up in one
    // poll only.
    engine.leftClick = engine.pressLatch == 1;
    engine.rightClick = engine.pressLatch == 2;
    engine.leftDoubleClick = engine.doubleClickLatch == 1;
    engine.rightDoubleClick = engine.doubleClickLatch == 2;
    engine.pressLatch = 0;
    engine.doubleClickLatch = 0;
}

void clearMouseButtons(CEngineState& engine)
{
    // The latches are left alone, so a press latched after this still shows up at the next poll.
    engine.leftDown = engine.rightDown = false;
    engine.leftClick = engine.rightClick = false;
    engine.leftDoubleClick = engine.rightDoubleClick = false;
}

void setCursorPos(int32_t x, int32_t y)
{
    PWindow* window = mainPWindow();
    if (!window)
        return;
    // The inverse of the poll's windowToLogical.
    if (window->dc)
        window->dc->logicalPixelToWindow(x, y);
    SDL_WarpMouseInWindow(window->handle, x, y);
}

void showCursor()
{
    ++showCount;
    applyShowCount();
}

void hideCursor()
{
    --showCount;
    applyShowCount();
}

int cursorShowCount()
{
    return showCount;
}
