// Services of the debugger subsystem that the script machine calls besides the debugger object:
// the method profiler's entry and the thread and frame texts of the scheduler's dumps. The engine
// installs the debugger's implementation in vmDebuggerServices (vm/VmLifeCycle.h).
#pragma once

class CDebugPageWriter;
class CVeskoMethod;
class CVeskoThread;

class CDebuggerServices {
public:
    // Adds milliseconds to the profile record of a method (class handle, code index).
    virtual void profilerAddTime(int classHandle, int codeIndex, int milliseconds) = 0;
    // One status line of a thread to the trace output.
    virtual void threadStatusLine(CVeskoThread* thread) = 0;
    // The locals of a frame: as text lines without a writer, else into the page.
    virtual void dumpFrameLocals(CVeskoMethod* frame, int depth, CDebugPageWriter* writer) = 0;

protected:
    ~CDebuggerServices() = default;
};

// The debugger subsystem's implementation (the profiler and the thread pages' texts).
CDebuggerServices& debuggerServices();
