// The shared ODBC environment.
#include "db/OdbcEnvironment.h"

#include <sql.h>
#include <sqlext.h>

#include "db/OdbcLibrary.h"

namespace {

SQLHENV environment = SQL_NULL_HENV;

}

void* odbcEnvironment()
{
    return environment;
}

void odbcEnvironmentInit()
{
    SQLHENV made = SQL_NULL_HENV;
    // Allocated into a local and published only at the end, so the handle stays null when
    // allocation fails.
    if (!SQL_SUCCEEDED(odbc().SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &made)))
        return;
    // ODBC needs the version attribute before any connection is allocated on the environment; its
    // result is not checked.
    odbc().SQLSetEnvAttr(made, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    environment = made;
}

void odbcEnvironmentFree()
{
    if (environment == SQL_NULL_HENV)
        return;
    odbc().SQLFreeHandle(SQL_HANDLE_ENV, environment);
    environment = SQL_NULL_HENV;
}
