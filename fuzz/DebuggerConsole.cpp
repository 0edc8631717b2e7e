// Fuzz target: the debugger's console, one command a line of the input, as a script hands them
// over through userdebug or the front-end types them: over a loaded class with an object of it,
// a string and a number array. The debugger has no front-end, so nothing waits; what a command
// switches (tracing, stepping, the timer) is switched back for the next input.
#include "support/QuietLogger.h"
#include "support/SampleClass.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "debugger/EngineDebugger.h"
#include "host/MemoryCodeStream.h"
#include "vm/ClassTable.h"
#include "vm/CodeStream.h"
#include "vm/VeskoArray.h"
#include "vm/VmInterface.h"
#include "vm/VmLifeCycle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    keepLoggerQuiet();
    // Made once and never destroyed: its destructor would save the breakpoints to a file.
    static CEngineDebugger* debugger = new CEngineDebugger();
    setCodeStreamFactory(nullptr);
    vmInit(debugger);
    debugger->enabled = 1;
    debugger->state = 0;
    opcodeTracingEnabled = 0;
    auto stream = std::make_unique<CMemoryCodeStream>();
    stream->setBuffer(kSampleClassFile, static_cast<int>(sizeof kSampleClassFile));
    if (!RawLoadClass(std::move(stream), "Sample"))
        __builtin_trap();
    vmNewObject(uint32_t(debugger->findClass("Sample")), "");
    CVeskoArray::create("a text");
    if (CVeskoArray* numbers = CVeskoArray::create(VESKO_INT32, 1, 3))
        numbers->set(2, 42);

    const std::string text(reinterpret_cast<const char*>(data), size);
    for (size_t at = 0; at <= text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        debugger->command(text.substr(at, end - at).c_str());
        at = end + 1;
    }
    debugger->clearBreakpoints();
    vmReset();
    return 0;
}
