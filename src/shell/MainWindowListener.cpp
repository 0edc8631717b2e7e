// The main window's listener: window events into engine state.
#include "shell/MainWindowListener.h"

#include <SDL.h>

#include "engine/SoundManager.h"
#include "foundation/Logger.h"
#include "host/Cursors.h"
#include "host/KeyCodes.h"
#include "render/DisplayDevice.h"
#include "shell/Engine.h"
#include "vm/ScriptError.h"

namespace {

CMainWindowListener theListener;

}

CMainWindowListener& mainWindowListener()
{
    return theListener;
}

// On activation the engine's own display device is activated first, and the event's context only
// when it is a different device, so one device is never activated twice. Sound is reacquired only
// while no modal wait runs, because modalWaitLoop keeps the device released and reacquires it
// itself when it ends.
void CMainWindowListener::onActivate(PDisplayDevice* context, bool active)
{
    CEngine* engine = getEngine();
    if (!engine)
        return;
    PDisplayDevice* device = engine->displayDevice();
    if (active) {
        if (device)
            device->activate();
        if (context && context != device)
            context->activate();
        if (engine->soundManager && !engine->modalActive)
            engine->soundManager->reacquireDevice();
        engine->paused = false;
    } else {
        if (device)
            device->deactivate();
        // While vmDebugger is set, losing focus leaves the sound device and the paused flag alone,
        // so runMessageLoop keeps ticking the engine.
        if (!vmDebugger) {
            if (engine->soundManager)
                engine->soundManager->releaseDevice();
            engine->paused = true;
        }
    }
    // Reached in both branches, after the device and sound steps.
    engine->activate(active);
}

void CMainWindowListener::onClose(PDisplayDevice*)
{
    getLogger()->quit(0);
}

void CMainWindowListener::onKeyDown(PDisplayDevice*, int virtualKey)
{
    CEngine* engine = getEngine();
    if (!engine)
        return;
    const KeyDownTranslation key = translateKeyDown(virtualKey);
    switch (key.action) {
    case KeyDownAction::QueueCode:
        engine->pushKey(key.code);
        break;
    case KeyDownAction::BreakKey:
        engine->debugBreakKey();
        break;
    // The quit happens only while Alt (VK_MENU) is still down. running is cleared first, so
    // runMessageLoop and modalWaitLoop stop at their next check.
    case KeyDownAction::AltF4:
        if (isVirtualKeyDown(VK_MENU)) {
            engine->running = false;
            getLogger()->quit(0);
        }
        break;
    case KeyDownAction::Nothing:
        break;
    }
}

void CMainWindowListener::onChar(PDisplayDevice*, int character)
{
    // Only the low byte is queued: a character of 0x1E9 queues 0xE9.
    if (CEngine* engine = getEngine())
        engine->pushKey(uint8_t(character & 0xFF));
}

void CMainWindowListener::onSetCursor(PDisplayDevice* context)
{
    // The cursor is set only when one is current and the pointer is inside the context's window.
    if (SDL_Cursor* cursor = currentCursor(); cursor && context && context->isCursorInside())
        SDL_SetCursor(cursor);
}

void CMainWindowListener::onMouseLeave(PDisplayDevice*)
{
    // The guard keeps SDL cursor calls from running before SDL video is started.
    if (SDL_WasInit(SDL_INIT_VIDEO))
        SDL_SetCursor(SDL_GetDefaultCursor());
}

void CMainWindowListener::onLeftButtonDown(PDisplayDevice*, int32_t, int32_t)
{
    // Latch 1 means left and 2 means right. pollMouse turns the latch into a click flag and then
    // clears it, so the latest press between two polls wins: right then left gives a left click.
    if (CEngine* engine = getEngine())
        engine->pressLatch = 1;
}

void CMainWindowListener::onLeftDoubleClick(PDisplayDevice*, int32_t, int32_t)
{
    if (CEngine* engine = getEngine())
        engine->doubleClickLatch = 1;
}

void CMainWindowListener::onRightButtonDown(PDisplayDevice*, int32_t, int32_t)
{
    if (CEngine* engine = getEngine())
        engine->pressLatch = 2;
}

void CMainWindowListener::onRightDoubleClick(PDisplayDevice*, int32_t, int32_t)
{
    if (CEngine* engine = getEngine())
        engine->doubleClickLatch = 2;
}

void CMainWindowListener::onPaint(PDisplayDevice* context, const RECT* rect)
{
    // An empty or inverted rectangle is ignored; left 10 with right 10 draws nothing.
    if (!context || !rect || rect->left >= rect->right || rect->top >= rect->bottom)
        return;
    if (PDisplayBuffer* buffer = context->displayBuffer())
        buffer->present(rect->left, rect->top, *rect, 0);
}
