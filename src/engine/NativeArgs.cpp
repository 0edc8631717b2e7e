// The natives' common layer: registration with names, the main-window check, pops, reports and
// the checked lookups.
#include "engine/NativeArgs.h"
#include "engine/NativeDeclarations.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "assets/Lump.h"
#include "assets/LumpKind.h"
#include "engine/EngineState.h"
#include "engine/IdTables.h"
#include "foundation/NumberIndex.h"
#include "vm/ScriptError.h"
#include "vm/VeskoArray.h"
#include "vm/debug/VeskoDebugger.h"

namespace {

// The declarations in the order of their registration, and each number's place among them.
std::vector<const NativeDeclaration*>& declarationsInOrder()
{
    // Function-local statics are built on first use, so registrations from other static
    // initialisers find them ready.
    static std::vector<const NativeDeclaration*> declarations;
    return declarations;
}

NumberIndex& declarationPlaces()
{
    // Maps a native's number to its index in declarationsInOrder.
    static NumberIndex places;
    return places;
}

// The declarations in ascending order of number, rebuilt when a registration has come since.
std::vector<const NativeDeclaration*>& declarationsByNumber()
{
    static std::vector<const NativeDeclaration*> list;
    return list;
}

// The families' notes by family number.
std::map<int32_t, const char*>& familyNotes()
{
    static std::map<int32_t, const char*> notes;
    return notes;
}

// Reports a missing object with its id for the format's %d and still hands back the null, so the
// caller has to check it, also after a warning.
template <class T>
T* findOr(T* found, uint32_t id, NativeReport kind, const char* notFound)
{
    if (!found)
        nativeReport(kind, notFound, static_cast<int>(id));
    return found;
}

}

void registerNatives(std::span<const NativeDeclaration> declarations)
{
    for (const NativeDeclaration& declaration : declarations) {
        // A declaration whose registerSyscall fails is left out of both lists; pointers into
        // declarations are kept, so the span's storage must outlive them.
        if (registerSyscall(declaration.number, declaration.handler)) {
            // The place is the index the push below is about to give it.
            declarationPlaces().insert(declaration.number, static_cast<int32_t>(declarationsInOrder().size()));
            declarationsInOrder().push_back(&declaration);
        }
    }
}

std::span<const NativeDeclaration* const> declaredNatives()
{
    std::vector<const NativeDeclaration*>& list = declarationsByNumber();
    // Registrations only append, so a difference in size is enough to show that the sorted copy is
    // stale.
    if (list.size() != declarationsInOrder().size()) {
        list = declarationsInOrder();
        std::sort(list.begin(), list.end(),
            [](const NativeDeclaration* a, const NativeDeclaration* b) { return a->number < b->number; });
    }
    return list;
}

const NativeDeclaration* nativeDeclaration(int32_t number)
{
    const int32_t place = declarationPlaces().find(number);
    // A negative place means the number was never recorded.
    return place < 0 ? nullptr : declarationsInOrder()[static_cast<size_t>(place)];
}

void registerFamilyNote(int32_t family, const char* note)
{
    // A second note for a family replaces the first; the pointer is kept, not the text.
    familyNotes()[family] = note;
}

const char* familyNote(int32_t family)
{
    const auto found = familyNotes().find(family);
    return found == familyNotes().end() ? nullptr : found->second;
}

void reportIdFailure(NativeReport kind, const char* format, const char* native, int32_t id)
{
    // The format's %s is the native's name and %d the id; nothing else is interpreted.
    std::string text;
    // Example: "%s: no sprite %d" with native "MoveSprite" and id 7 gives "MoveSprite: no sprite
    // 7"; "%%" gives "%" and any other "%" is copied as it is.
    for (const char* c = format; *c; ++c) {
        if (c[0] == '%' && c[1] == 's') {
            text += native ? native : "";
            ++c;
        } else if (c[0] == '%' && c[1] == 'd') {
            text += std::to_string(id);
            ++c;
        } else if (c[0] == '%' && c[1] == '%') {
            text += '%';
            ++c;
        } else
            text += *c;
    }
    // Passed through "%s" so that percent signs in the names or the format are not read as
    // conversions again.
    nativeReport(kind, "%s", text.c_str());
}

const char* nativeName(int32_t number)
{
    const NativeDeclaration* declaration = nativeDeclaration(number);
    return declaration ? declaration->name : nullptr;
}

void registerDebuggerPage(const char* name, const char* title, int flags, DebugPageHandler handler)
{
    // Without a debugger the page is dropped.
    if (vmDebugger)
        vmDebugger->registerPage(name, title, flags, handler);
}

bool mainWindowMissing(int argumentCount)
{
    // Returning false lets a native return this call's result directly.
    scriptError("%s", MAIN_WINDOW_MISSING);
    dropArguments(argumentCount);
    return false;
}

const char* popText()
{
    return vmPopString("");
}

void dropArguments(int count)
{
    // Stops early when the stack runs out, so a count larger than the stack depth only empties it.
    for (int i = 0; i < count && vmStackDepth() > 0; ++i)
        vmPopRaw();
}

void nativeReport(NativeReport kind, const char* fmt, ...)
{
    char text[SCRIPT_REPORT_SIZE];
    va_list args;
    va_start(args, fmt);
    // Longer reports are cut to SCRIPT_REPORT_SIZE - 1 characters.
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    if (kind == NativeReport::FATAL)
        scriptError("%s", text);
    else
        scriptWarning("%s", text);
}

CImage* findBitmapOr(uint32_t id, NativeReport kind, const char* notFound)
{
    return findOr(findBitmap(id), id, kind, notFound);
}

CSprite* findSpriteOr(uint32_t id, NativeReport kind, const char* notFound)
{
    return findOr(findSprite(id), id, kind, notFound);
}

PSound* findSoundOr(uint32_t id, NativeReport kind, const char* notFound)
{
    return findOr(findSound(id), id, kind, notFound);
}

int engineLumpKind(const CLump* lump)
{
    // A null lump gives kind 0.
    return lump ? mapLumpKind(static_cast<int>(lump->kind), true) : 0;
}

bool checkArrayArgument(uint32_t handle, uint32_t elementType, const char* native, VeskoArrayInfo& info)
{
    // info is zeroed on every failure path, so a caller never sees half-filled information.
    info = {};
    if (handle == 0) {
        scriptError("%s was passed a null array\n", native);
        return false;
    }
    if (!vmIsArray(handle)) {
        scriptError("%s was passed %d, which is not an array\n", native, static_cast<int>(handle));
        return false;
    }
    info = vmGetArrayInfo(handle);
    // A list of arrays has arrays for elements: its storage holds their handles, not elements of
    // the element type.
    if ((info.type & (VESKO_BASE_MASK | VESKO_ARRAY_BIT | VESKO_2D_BIT)) != elementType) {
        // The message names the passed array's own type: its element type with the array bit
        // added, or with the 2D bit added when the elements are arrays themselves.
        const uint32_t arrayType = info.type & VESKO_ARRAY_BIT ? info.type | VESKO_2D_BIT : info.type | VESKO_ARRAY_BIT;
        scriptError("%s was passed an array of %s\n", native, veskoTypeName(arrayType));
        info = {};
        return false;
    }
    if (info.dimensions != 1) {
        // Its lo..hi are column bounds, which say nothing of the rows it holds.
        scriptError("%s was passed an array of %d dimensions\n", native, static_cast<int>(info.dimensions));
        info = {};
        return false;
    }
    return true;
}

void pushStringList(std::span<const std::string> texts)
{
    const VeskoArrayInfo list = vmNewArray(VESKO_STRING_LIST, 1, int32_t(texts.size()));
    // Elements are set from index 1; a list whose allocation failed (handle 0) gets no strings,
    // and that 0 handle is what is pushed.
    for (size_t i = 0; list.handle && i < texts.size(); ++i) {
        const VeskoArrayInfo string = vmNewString(int32_t(texts[i].size()));
        // An empty text makes a zero-length string and copies nothing.
        if (string.data && !texts[i].empty())
            std::memcpy(string.data, texts[i].data(), texts[i].size());
        vmArraySet(list.handle, int32_t(i) + 1, string.handle);
    }
    vmPushValue(VESKO_STRING_LIST, list.handle);
}
