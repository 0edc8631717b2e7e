// Runs the classes of one class file (assembled seeds, mutated by the fuzzer): every method with a
// body is started as a thread (on a new object where it is not static), then a few scheduler
// passes run, all under an instruction budget; then the script world is released.
#include "debugger/VeskoDebugger.h"
#include "foundation/Logger.h"
#include "shell/CodeStreamSource.h"
#include "shell/MemoryCodeStream.h"
#include "vm/ClassTable.h"
#include "vm/Interpreter.h"
#include "vm/ScriptError.h"
#include "vm/VeskoClass.h"
#include "vm/VeskoObject.h"
#include "vm/VeskoScheduler.h"
#include "vm/VmLifeCycle.h"

#include <cstddef>
#include <cstdint>

namespace {

class QuietLogger final : public PLogger {
    void onFatal(int, const char*) override {}
    void onError(int, const char*) override {}
    void onWarning(int, const char*) override {}
    void onTrace(const char*) override {}
    void quit(int) override {}
};

// Polled before every instruction: once the budget is spent, every running thread dies.
class BudgetDebugger final : public CVeskoDebugger {
public:
    const char* objectClassName(uint32_t) override { return "Object"; }
    const char* stringText(uint32_t) override { return nullptr; }
    void error(const char*, ...) override {}
    void warning(const char*, ...) override {}
    void print(const char*, ...) override {}
    int poll() override
    {
        if (++spent > 20000 && vmCurrentMethod && vmCurrentMethod->thread)
            vmCurrentMethod->thread->state = THREAD_DEAD;
        return 0;
    }
    int spent = 0;
};

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QuietLogger logger;
    static BudgetDebugger budget;
    setLogger(&logger);
    setCodeStreamSource(true, nullptr);
    vmInit(&budget);
    budget.enabled = 1;
    budget.spent = 0;
    auto* stream = new CMemoryCodeStream();
    stream->setBuffer(data, static_cast<int>(size));
    RawLoadClass(stream, nullptr);
    for (size_t index = 1; index < vmClassTable.size(); ++index) {
        CVeskoClass* cls = vmClassTable[index].cls;
        for (int r = 1; r <= cls->RefCount; ++r) {
            const RefEntry& ref = cls->refs[static_cast<size_t>(r)];
            if (ref.type != REF_METHOD || ref.classI != 1 || ref.dataI == 0)
                continue;
            uint32_t object = (ref.flags & REF_STATIC) ? 0 : newObject(static_cast<uint32_t>(cls->ClassHandle));
            CVeskoScheduler::startThread(cls->ClassHandle, static_cast<int>(object), ref.dataI);
        }
    }
    for (int pass = 0; pass < 3; ++pass)
        vmTick();
    vmShutdown();
    unloadAllClasses();
    vmDefaultStack.clear();
    vmErrorFlag = 0;
    return 0;
}
