// Opening the driver manager and reading its functions.
#include "db/OdbcLibrary.h"

#include <dlfcn.h>

#include <atomic>

namespace {

OdbcLoader installedLoader = nullptr;
// Written by the main thread only; read by the thread that cancels a call.
std::atomic<const OdbcFunctions*> loaded = nullptr;

template <class Function>
bool find(void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

const OdbcFunctions* openDriverManager()
{
    // Caches only a successful open: after a failure it stays empty and the next call tries dlopen
    // again.
    static std::optional<OdbcFunctions> opened;
    if (!opened)
        opened = openOdbcLibrary(kOdbcLibraryName);
    return opened ? &*opened : nullptr;
}

}

std::optional<OdbcFunctions> openOdbcLibrary(const char* soname)
{
    // RTLD_NOW resolves every symbol at open; RTLD_LOCAL keeps the library's symbols out of the
    // global namespace.
    void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return std::nullopt;
    OdbcFunctions functions;
    bool found = true;
// The && stops the lookups at the first missing function; the partly filled table is then dropped.
#define FIND_ODBC_FUNCTION(name) found = found && find(library, #name, functions.name);
    ODBC_FUNCTIONS(FIND_ODBC_FUNCTION)
#undef FIND_ODBC_FUNCTION
    if (found)
        return functions;
    dlclose(library);
    return std::nullopt;
}

const OdbcFunctions* loadOdbc()
{
    if (const OdbcFunctions* table = loaded.load(std::memory_order_acquire))
        return table;
    const OdbcFunctions* table = installedLoader ? installedLoader() : openDriverManager();
    // A null table is stored as well, which leaves the next call to ask the loader again.
    loaded.store(table, std::memory_order_release);
    return table;
}

const OdbcFunctions* loadedOdbc()
{
    return loaded.load(std::memory_order_acquire);
}

void installOdbcLoader(OdbcLoader loader)
{
    installedLoader = loader;
    // Cleared so that the next loadOdbc asks the new loader.
    loaded.store(nullptr, std::memory_order_release);
}
