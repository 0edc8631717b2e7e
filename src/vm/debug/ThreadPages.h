// What the debugger shows of the running script: the pages "threads" (the script threads),
// "callstack" (the nested frames of the current thread) and "activevars" (the statics, members
// and locals of the frame being interpreted), and their text forms for the console. The current
// frame is the frame being interpreted (vmCurrentMethod); the current thread is its thread; a
// thread's root frame is the first method it runs, and each frame's child the synchronous call it
// is making.
#pragma once

#include "vm/debug/DebugPageWriter.h"

#include <string>

class CVeskoDebugger;
class CVeskoMethod;
class CVeskoThread;

// vesko://threads(n): the table of threads; n >= 1 the locals of the root frame of thread n.
void threadsPage(CDebugPageWriter* writer, int* args);
// vesko://callstack(n): 0 the chain of frames of the current thread; n the locals of frame n.
void callStackPage(CDebugPageWriter* writer, int* args);
// vesko://activevars(n): the variables of the current frame.
void activeVariablesPage(CDebugPageWriter* writer, int* args);

// The locals of a frame: rows of a variable list with a writer, else trace lines indented by
// indent blanks.
void dumpFrameLocals(CVeskoMethod* frame, int indent, CDebugPageWriter* writer);
// One status line of a thread to the trace output.
void threadStatusLine(CVeskoThread* thread);
// The variables of the current frame through the debugger's print (statics, members and locals
// through the trace output), with a "Class:method" header when asked; false, writing nothing,
// without a current frame. text receives "Class:method".
bool printActiveVariables(CVeskoDebugger& debugger, int header, std::string& text);
