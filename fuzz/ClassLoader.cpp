// Fuzzes the class loader over a memory stream: reading, checking and linking the classes of one
// file (static initialisers run under an instruction budget), then objects of them, their source
// lines and their static references. Every lookup by name of a loaded class and of each class's
// own refs (of a Method ref with code too) must give what a walk of the class table and of the
// refs finds first.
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
#include <cstring>
#include <strings.h>

namespace {

// The first own ref of the class of the type and name that a walk from ref 1 finds; withCode
// passes over refs whose code index is 0.
int walkedOwnRef(const CVeskoClass& cls, int32_t type, const char* name, bool withCode = false)
{
    for (int i = 1; i <= cls.RefCount; ++i) {
        const RefEntry& ref = cls.refs[static_cast<size_t>(i)];
        if (ref.type == type && ref.classI == 1 && (!withCode || ref.dataI != 0)
            && std::strcmp(cls.stringAt(ref.nameI), name) == 0)
            return i;
    }
    return 0;
}

void checkLookups(CVeskoClass& cls)
{
    size_t firstOfName = 1;
    while (strcasecmp(vmClassTable[firstOfName].name, cls.name.c_str()) != 0)
        ++firstOfName;
    if (findLoadedClass(cls.name.c_str()) != CLASS_HANDLE_BASE + static_cast<int>(firstOfName))
        __builtin_trap();
    for (int r = 1; r <= cls.RefCount; ++r) {
        const RefEntry& ref = cls.refs[static_cast<size_t>(r)];
        const char* name = cls.stringAt(ref.nameI);
        const int found = ref.type == REF_METHOD ? cls.findMethodRef(name)
            : ref.type == REF_MEMBER             ? cls.findMemberRef(name)
            : ref.type == REF_STATICVAR          ? cls.findStaticRef(name)
                                                 : -1;
        if (found != -1 && found != walkedOwnRef(cls, ref.type, name))
            __builtin_trap();
        if (ref.type == REF_METHOD && cls.findMethodWithCode(name) != walkedOwnRef(cls, REF_METHOD, name, true))
            __builtin_trap();
    }
}

}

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
        checkLookups(*cls);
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
