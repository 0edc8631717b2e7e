// The native registry and the resolved-handler list behind rewritten native calls.
#include "vm/SyscallTable.h"

#include "vm/NativeFamilies.h"
#include "vm/ScriptError.h"

#include <algorithm>
#include <cstring>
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
    int number;
    int32_t index; // into resolvedHandlers
};

// Sorted by number, with no allocation of its own for an entry: a lookup is a binary search, an
// insert moves the entries above it.
std::vector<Registration>& registrations()
{
    static std::vector<Registration> table;
    return table;
}

std::vector<SyscallFunc>& resolvedHandlers()
{
    static std::vector<SyscallFunc> handlers;
    return handlers;
}

// The first registration whose number is not below number.
std::vector<Registration>::iterator registrationFrom(int number)
{
    std::vector<Registration>& table = registrations();
    return std::lower_bound(table.begin(), table.end(), number,
        [](const Registration& registration, int wanted) { return registration.number < wanted; });
}

// The registration of number, or null.
const Registration* registrationOf(int number)
{
    auto found = registrationFrom(number);
    return found != registrations().end() && found->number == number ? &*found : nullptr;
}

}

bool registerSyscall(int number, SyscallFunc handler)
{
    auto at = registrationFrom(number);
    if (at != registrations().end() && at->number == number)
        return false;
    resolvedHandlers().push_back(handler);
    registrations().insert(at, Registration { number, static_cast<int32_t>(resolvedHandlers().size() - 1) });
    return true;
}

int32_t lookupSyscallIndex(int number)
{
    const Registration* found = registrationOf(number);
    if (!found) {
        scriptError("Illegal syscall: %d\n", number);
        return -1;
    }
    return found->index;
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
    return static_cast<int>(registrations().size());
}

bool isSyscallRegistered(int number)
{
    return registrationOf(number) != nullptr;
}

std::vector<int> registeredSyscallNumbers()
{
    std::vector<int> numbers;
    numbers.reserve(registrations().size());
    for (const Registration& registration : registrations())
        numbers.push_back(registration.number);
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
