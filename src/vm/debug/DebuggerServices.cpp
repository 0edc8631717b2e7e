// The debugger's services to the script machine: the profiler's entry and the thread dump texts.
#include "vm/debug/DebuggerServices.h"

#include "vm/debug/Profiler.h"
#include "vm/debug/ThreadPages.h"

namespace {

class CPageServices final : public CDebuggerServices {
public:
    void profilerAddTime(int classHandle, int codeIndex, int milliseconds) override
    {
        ::profilerAddTime(classHandle, codeIndex, milliseconds);
    }
    void threadStatusLine(CVeskoThread* thread) override { ::threadStatusLine(thread); }
    void dumpFrameLocals(CVeskoMethod* frame, int depth, CDebugPageWriter* writer) override
    {
        ::dumpFrameLocals(frame, depth, writer);
    }
};

}

CDebuggerServices& debuggerServices()
{
    static CPageServices services;
    return services;
}
