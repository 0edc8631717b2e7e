// Fuzzes the debugger's pages and dumps over classes read from a fuzzed class file: the class
// list and each class's page and text dump, an object of each class with its page and dump, the
// variable references that the class's own names make, and the reference tokenizer over the input
// taken as text. Every page is also made into the terminal front-end's text, which must hold no
// control character but tab and line feed.
#include "support/ScriptFuzzing.h"

#include "TerminalText.h"

#include "engine/HtmlPageWriter.h"
#include "foundation/Logger.h"
#include "host/MemoryCodeStream.h"
#include "vm/ClassTable.h"
#include "vm/VeskoClass.h"
#include "vm/VeskoObject.h"
#include "vm/VmLifeCycle.h"
#include "vm/debug/ClassPages.h"
#include "vm/debug/ObjectPages.h"
#include "vm/debug/VarTokenizer.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

void writePage(DebugPageHandler handler, int a0, int a1, int a2)
{
    CHtmlPageWriter writer;
    int args[DEBUG_PAGE_ARGS] = { a0, a1, a2 };
    handler(&writer, args);
    for (const char c : pageAsTerminalText(writer.html()).text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\n' && c != '\t') || byte == 0x7F)
            __builtin_trap();
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QuietLogger logger;
    static BudgetDebugger budget;
    setLogger(&logger);
    setCodeStreamFactory(nullptr);
    vmInit(&budget);
    budget.enabled = 1;
    budget.spent = 0;

    CVarTokenizer tokens(std::string(reinterpret_cast<const char*>(data), size));
    for (std::string token = tokens.nextToken(); !token.empty(); token = tokens.nextToken())
        CVarTokenizer::isNumber(token);

    auto stream = std::make_unique<CMemoryCodeStream>();
    stream->setBuffer(data, static_cast<int>(size));
    RawLoadClass(std::move(stream), "Fuzz");
    writePage(classesPage, 0, 1, 999999);
    for (size_t i = 1; i < vmClassTable.size(); ++i) {
        CVeskoClass* cls = vmClassTable[i].cls;
        if (!cls)
            continue;
        writePage(classesPage, 1, cls->ClassHandle, 0);
        dumpClass(cls);
        const uint32_t object = newObject(static_cast<uint32_t>(cls->ClassHandle));
        writePage(objectsPage, 1, static_cast<int>(object), 0);
        if (CVeskoObject* record = objectOfHandle(object))
            dumpObject(record);
        for (int r = 1; r <= cls->RefCount; ++r) {
            const RefEntry& ref = cls->refs[static_cast<size_t>(r)];
            const char* name = cls->stringAt(ref.nameI);
            if (!name)
                continue;
            if (ref.type == REF_STATICVAR)
                budget.evaluate((cls->name + ":" + name).c_str());
            else if (ref.type == REF_MEMBER)
                budget.evaluate((std::to_string(object) + "." + name).c_str());
        }
        deleteObject(object, 0);
    }
    writePage(objectsPage, 0, 1, 999999);
    vmReset();
    return 0;
}
