// Fuzzes the class loader over a memory stream: reading, checking and linking the classes of one
// file (static initialisers run under an instruction budget), then objects of them, their source
// lines and their static references.
#include "support/ScriptFuzzing.h"

#include "foundation/Logger.h"
#include "host/MemoryCodeStream.h"
#include "vm/ClassTable.h"
#include "vm/Interpreter.h"
#include "vm/ScriptError.h"
#include "vm/VeskoClass.h"
#include "vm/VeskoMethod.h"
#include "vm/VeskoObject.h"
#include "vm/VeskoScheduler.h"
#include "vm/VeskoStack.h"
#include "vm/VeskoThread.h"
#include "vm/VmLifeCycle.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QuietLogger logger;
    static BudgetDebugger budget;
    setLogger(&logger);
    setCodeStreamFactory(nullptr); // no files: a parent or autoload is simply missing
    vmInit(&budget);
    budget.enabled = 1;
    budget.spent = 0;
    auto stream = std::make_unique<CMemoryCodeStream>();
    stream->setBuffer(data, static_cast<int>(size));
    RawLoadClass(std::move(stream), "Fuzz");
    for (size_t i = 1; i < vmClassTable.size(); ++i) {
        CVeskoClass* cls = vmClassTable[i].cls;
        cls->traceIndexOfOffset(cls->codeSize / 2);
        cls->localVariableName("run", 1);
        for (int r = 1; r <= cls->RefCount; ++r)
            if (cls->refs[static_cast<size_t>(r)].type == REF_STATICVAR)
                cls->resolveStatic(r);
        deleteObject(newObject(static_cast<uint32_t>(cls->ClassHandle)), 0);
    }
    vmReset();
    return 0;
}
