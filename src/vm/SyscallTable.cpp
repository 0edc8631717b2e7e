// The native registry and the resolved-handler list behind rewritten native calls.
#include "vm/SyscallTable.h"

#include "vm/NativeFamilies.h"
#include "vm/ScriptError.h"

#include <map>
#include <vector>

namespace {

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

void registerAllSyscalls()
{
    registerFileNatives();
    registerKeyboardNatives();
    registerSystemNatives();
    registerUserDebugNatives();
    registerStringNatives();
    registerTimeNatives();
    registerAssetNatives();
    registerMathNatives();
    registerShapeNatives();
    registerNetworkConnectionNatives();
    registerDatabaseNatives();
    registerSpriteNatives();
    registerInputNatives();
    registerBitmapNatives();
    registerTileMapNatives();
    registerWindowNatives();
    registerSoundNatives();
}

void cleanupSyscalls()
{
    networkShutdown();
    cleanupDatabases();
    callShutdownCallback();
}
