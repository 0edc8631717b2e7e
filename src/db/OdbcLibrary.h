// unixODBC's driver manager, opened when a title first opens a database rather than at start-up:
// most titles never do, and a library linked to the program is loaded and relocated before main
// on every run. The database code calls ODBC only through the table, odbc().SQLExecDirect(...).
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <optional>

#include "db/OdbcFunctionList.h"

// The driver manager's soname.
inline constexpr const char* kOdbcLibraryName = "libodbc.so.2";

// One pointer per function of the list, named as the function.
struct OdbcFunctions {
#define ODBC_FUNCTION_POINTER(name) decltype(&::name) name = nullptr;
    ODBC_FUNCTIONS(ODBC_FUNCTION_POINTER)
#undef ODBC_FUNCTION_POINTER
};

// Opens the library by soname and looks up every function of the list: nothing when the library
// cannot be opened or lacks one of them (it is closed again then).
std::optional<OdbcFunctions> openOdbcLibrary(const char* soname);

// Main thread: the table, got from the loader on the first call after start-up or after
// installOdbcLoader; null when the loader finds none (it is asked again by the next call).
const OdbcFunctions* loadOdbc();
// Any thread: the table loadOdbc gave, null while none was loaded. Never loads.
const OdbcFunctions* loadedOdbc();
// The loaded table; only where one was loaded (a handle exists, so one was).
inline const OdbcFunctions& odbc()
{
    return *loadedOdbc();
}

// Where loadOdbc gets its table: null when the driver manager is missing. Installed from above
// (a fuzz target's fake driver manager, a test's missing one); null, the start: libodbc.so.2 opened
// with openOdbcLibrary. Installing forgets a loaded table, so only while no ODBC handle is live
// and no driver call runs; a library already opened stays open.
using OdbcLoader = const OdbcFunctions* (*)();
void installOdbcLoader(OdbcLoader loader);
