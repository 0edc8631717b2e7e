// The engine tick's hook of the Input family: once per frame the oldest queued key and the pending
// mouse clicks are offered to the input callbacks. Kept apart from the callback list so that a
// program can replace the hook without the family.
#include <utility>

#include "engine/EngineState.h"
#include "natives/EngineHooks.h"
#include "natives/InputCallbacks.h"

// Nothing while no callback is registered. A key nobody consumed goes back behind the keys still
// queued; a click latch nobody consumed stays set for the natives that read it.
void deliverInputEvents()
{
    CEngineState* engine = getEngineState();
    if (!hasInputCallbacks() || !engine)
        return;
    const uint8_t key = engine->popKey();
    if (key != 0 && !dispatchInputEvent(INPUT_EVENT_KEY, key, 0))
        engine->pushKey(key);
    const int32_t x = engine->mouseX;
    const int32_t y = engine->mouseY;
    const std::pair<bool CEngineState::*, int32_t> latches[] = {
        { &CEngineState::leftClick, INPUT_EVENT_LEFT_CLICK },
        { &CEngineState::rightClick, INPUT_EVENT_RIGHT_CLICK },
        { &CEngineState::leftDoubleClick, INPUT_EVENT_LEFT_DOUBLE_CLICK },
        { &CEngineState::rightDoubleClick, INPUT_EVENT_RIGHT_DOUBLE_CLICK },
    };
    for (const auto& [latch, event] : latches) {
        if (engine->*latch && dispatchInputEvent(event, x, y))
            engine->*latch = false;
    }
}
