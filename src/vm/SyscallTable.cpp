// The native registry and the resolved-handler list behind rewritten native calls.
#include "vm/SyscallTable.h"

#include "vm/NativeFamilies.h"
#include "vm/ScriptError.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

namespace {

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

struct Registration {
    SyscallFunc handler;
    int32_t index;
};

std::map<int, Registration>& syscallTable()
{
    static std::map<int, Registration> table;
    return table;
}

std::vector<SyscallFunc>& resolvedHandlers()
{
    static std::vector<SyscallFunc> handlers;
    return handlers;
}

}

void registerSyscall(int number, SyscallFunc handler)
{
    if (syscallTable().count(number) != 0)
        return;
    resolvedHandlers().push_back(handler);
    syscallTable()[number] = Registration { handler, static_cast<int32_t>(resolvedHandlers().size() - 1) };
}

int32_t lookupSyscallIndex(int number)
{
    auto found = syscallTable().find(number);
    if (found == syscallTable().end()) {
        scriptError("Illegal syscall: %d\n", number);
        return -1;
    }
    return found->second.index;
}

SyscallFunc lookupSyscall(int number)
{
    int32_t index = lookupSyscallIndex(number);
    return index < 0 ? nullptr : syscallHandlerAt(index);
}

SyscallFunc syscallHandlerAt(int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= resolvedHandlers().size())
        return nullptr;
    return resolvedHandlers()[static_cast<size_t>(index)];
}

int syscallCount()
{
    return static_cast<int>(syscallTable().size());
}

bool isSyscallRegistered(int number)
{
    return syscallTable().count(number) != 0;
}

std::vector<int> registeredSyscallNumbers()
{
    std::vector<int> numbers;
    numbers.reserve(syscallTable().size());
    for (const auto& [number, registration] : syscallTable())
        numbers.push_back(number);
    return numbers;
}

bool setNativeFamilies(std::span<const NativeFamily> families)
{
    installedFamilies = {};
    for (size_t i = 0; i < families.size(); ++i) {
        const NativeFamily& family = families[i];
        if (!family.name || !family.registerNatives || !isNamedIn(NATIVE_FAMILY_ORDER, family.name))
            return false;
        if (family.cleanUp && !isNamedIn(NATIVE_CLEANUP_ORDER, family.name))
            return false;
        for (size_t j = 0; j < i; ++j)
            if (std::strcmp(families[j].name, family.name) == 0)
                return false;
    }
    installedFamilies = families;
    return true;
}

void registerAllSyscalls()
{
    for (const char* name : NATIVE_FAMILY_ORDER)
        if (const NativeFamily* family = familyNamed(name))
            family->registerNatives();
}

void cleanupSyscalls()
{
    for (const char* name : NATIVE_CLEANUP_ORDER)
        if (const NativeFamily* family = familyNamed(name); family && family->cleanUp)
            family->cleanUp();
}
