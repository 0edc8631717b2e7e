// The debugger's break key (Tab, F10, F11, back-quote): while the debugger is paused it steps one
// line, otherwise it asks for a break at the debugger's next poll. Nothing without a debugger.
#include "debugger/EngineDebugger.h"
#include "shell/Engine.h"

void CEngine::debugBreakKey()
{
    if (debugger)
        debugger->breakKey();
}
