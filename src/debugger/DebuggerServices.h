// Services of the debugger subsystem that the script machine calls besides the debugger object:
// the method profiler's entry and the thread and frame texts of the scheduler's dumps.
#pragma once

class CDebugPageWriter;
class CVeskoMethod;
class CVeskoThread;

// Adds milliseconds to the profile record of a method (class handle, code index).
void profilerAddTime(int classHandle, int codeIndex, int milliseconds);
// One status line of a thread to the trace output.
void threadStatusLine(CVeskoThread* thread);
// The locals of a frame: as text lines without a writer, else into the page.
void dumpFrameLocals(CVeskoMethod* frame, int depth, CDebugPageWriter* writer);
