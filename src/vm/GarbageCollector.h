// Mark-and-sweep collection of script objects and arrays. Roots: locked objects and arrays, the
// statics of every class, the locals of every frame of every live thread, and the value stack.
// Unreached records are deleted (objects first, with their script destructors, then arrays).
// Records made while a collection runs (by destructors) are never swept by it.
#pragma once

#include "vm/VeskoValue.h"


// The automatic collection interval: n >= 1 every n-th tick after the last one, 0 never, -2 at
// the start of every synchronous method call.
extern int vmGcInterval;
// Ticks since the last automatic collection.
extern int vmTickCount;

// One full collection; 0. A request while one runs returns at once.
int vmCollectGarbage();
// A collection asked for while a script frame is being interpreted (from a native, whose popped
// values are on no stack, or from the debugger's pause loop): made by the next scheduler pass,
// with the debugger's collection log switched on for it when traced is true.
void vmCollectGarbageAtNextPass(bool traced);
// Makes the collection asked for by vmCollectGarbageAtNextPass, if any (the scheduler, at the
// start of every pass).
void vmRunDeferredCollection();
// Marks what one value reaches; label names where the value was found in dangling-handle notes.
void markValueForGC(CVeskoValue value, const char* label);
