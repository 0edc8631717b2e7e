// The native registry and the resolved-handler list behind rewritten native calls.
#include "vm/SyscallTable.h"

#include "foundation/NumberIndex.h"
#include "vm/NativeFamilies.h"
#include "vm/ScriptError.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Holds the families last accepted by setNativeFamilies; it is empty before that and after a
// refused call. The span does not own them, so the caller's array must stay alive while
// registration and clean-up use it.
std::span<const NativeFamily> installedFamilies;

const NativeFamily* familyNamed(const char* name)
{
    for (const NativeFamily& family : installedFamilies)
        if (std::strcmp(family.name, name) == 0)
            return &family;
    return nullptr;
}

bool isNamedIn(std::span<const char* const> names, const char* name)
{
    return std::any_of(names.begin(), names.end(), [name](const char* each) { return std::strcmp(each, name) == 0; });
}

// Number to the index of its handler in resolvedHandlers.
NumberIndex& registrations()
{
    static NumberIndex table;
    return table;
}

std::vector<SyscallFunc>& resolvedHandlers()
{
    static std::vector<SyscallFunc> handlers;
    return handlers;
}

}

bool registerSyscall(int number, SyscallFunc handler)
{
    // The new index is the current size of resolvedHandlers, the slot push_back fills next. A
    // refused duplicate pushes nothing, so indices stay dense: the first two distinct numbers get
    // 0 and 1.
    if (!registrations().insert(number, static_cast<int32_t>(resolvedHandlers().size())))
        return false;
    resolvedHandlers().push_back(handler);
    return true;
}

int32_t lookupSyscallIndex(int number)
{
    const int32_t index = registrations().find(number);
    if (index < 0)
        scriptError("Illegal syscall: %d\n", number);
    return index;
}

SyscallFunc lookupSyscall(int number)
{
    int32_t index = lookupSyscallIndex(number);
    // This goes through lookupSyscallIndex, so an unregistered number is reported once and gives
    // null.
    return index < 0 ? nullptr : syscallHandlerAt(index);
}

SyscallFunc syscallHandlerAt(int32_t index)
{
    // The index comes from a rewritten call's operand, so it is bounds-checked here on every call
    // rather than trusted.
    if (index < 0 || static_cast<size_t>(index) >= resolvedHandlers().size())
        return nullptr;
    return resolvedHandlers()[static_cast<size_t>(index)];
}

int syscallCount()
{
    return static_cast<int>(registrations().size());
}

bool isSyscallRegistered(int number)
{
    return registrations().find(number) >= 0;
}

std::vector<int> registeredSyscallNumbers()
{
    return registrations().numbers();
}

bool setNativeFamilies(std::span<const NativeFamily> families)
{
    // The list is cleared first, so a refused list leaves nothing installed and
    // registerAllSyscalls then registers nothing.
    installedFamilies = {};
    for (size_t i = 0; i < families.size(); ++i) {
        const NativeFamily& family = families[i];
        if (!family.name || !family.registerNatives || !isNamedIn(NATIVE_FAMILY_ORDER, family.name))
            return false;
        if (family.cleanUp && !isNamedIn(NATIVE_CLEANUP_ORDER, family.name))
            return false;
        // Each name is compared with every earlier one; two families with the same name refuse the
        // whole list.
        for (size_t j = 0; j < i; ++j)
            if (std::strcmp(families[j].name, family.name) == 0)
                return false;
    }
    installedFamilies = families;
    return true;
}

void registerAllSyscalls()
{
    // The order comes from NATIVE_FAMILY_ORDER, not from the order of the installed list. Names in
    // that order with no installed family are skipped.
    for (const char* name : NATIVE_FAMILY_ORDER)
        if (const NativeFamily* family = familyNamed(name))
            family->registerNatives();
}

void cleanupSyscalls()
{
    // Families installed without cleanUp are skipped, as are names that have no installed family.
    for (const char* name : NATIVE_CLEANUP_ORDER)
        if (const NativeFamily* family = familyNamed(name); family && family->cleanUp)
            family->cleanUp();
}
