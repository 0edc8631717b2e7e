// The watched loop's dispatch copies. While the debugger wants nothing of single instructions, the
// debug loop runs stretches of the plain loop; a class named by breakpoints then runs on a copy of
// its dispatch rows in which every byte of its breakpoint lines holds the trap row. The plain loop
// hands a trapped instruction to the debug loop, which looks its line up, so lines without a
// breakpoint run at the plain loop's speed however many breakpoints the class has.
#pragma once

#include "vm/debug/VeskoDebugger.h"

#include <cstdint>

class CVeskoClass;

// The rows the watched plain loop dispatches on for the class: its plain dispatch copy while no
// breakpoint of the VM's debugger names it, else its trapped copy, rebuilt when the breakpoints
// have changed since it was made. The trapped copy keeps its place in memory once made.
const uint16_t* watchedDispatchOf(CVeskoClass* cls);

// Whether copies made before now may no longer match the debugger's breakpoints: true once the
// breakpoints or the debugger changed after `since` (a breakpointGeneration value).
inline bool breakpointsChangedSince(uint32_t since)
{
    return breakpointGeneration != since;
}
