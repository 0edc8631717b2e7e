// Fuzzes the class loader over a memory stream: reading, checking and linking the classes of one
// file, then objects of them, their source lines and their static references.
#include "foundation/Logger.h"
#include "shell/CodeStreamSource.h"
#include "shell/MemoryCodeStream.h"
#include "vm/ClassTable.h"
#include "vm/VeskoClass.h"
#include "vm/VeskoObject.h"
#include "vm/VeskoScheduler.h"
#include "vm/VeskoStack.h"

#include <cstddef>
#include <cstdint>

namespace {

class QuietLogger : public PLogger {
    void onFatal(int, const char*) override {}
    void onError(int, const char*) override {}
    void onWarning(int, const char*) override {}
    void onTrace(const char*) override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QuietLogger logger;
    setLogger(&logger);
    setCodeStreamSource(true, nullptr); // no files: a parent or autoload is simply missing
    auto* stream = new CMemoryCodeStream();
    stream->setBuffer(data, static_cast<int>(size));
    RawLoadClass(stream, "Fuzz");
    for (size_t i = 1; i < vmClassTable.size(); ++i) {
        CVeskoClass* cls = vmClassTable[i].cls;
        cls->traceIndexOfOffset(cls->codeSize / 2);
        for (int r = 1; r <= cls->RefCount; ++r)
            if (cls->refs[r].type == REF_STATICVAR) cls->resolveStatic(r);
        deleteObject(newObject(static_cast<uint32_t>(cls->ClassHandle)), 1);
    }
    unloadAllClasses();
    CVeskoScheduler::records().clear();
    vmDefaultStack.clear();
    return 0;
}
