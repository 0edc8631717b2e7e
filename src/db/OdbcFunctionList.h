// The one list of the ODBC functions the database code calls. The table of them (OdbcLibrary.h),
// the names the loader looks up and the fake driver manager of the fuzz target are generated from
// it; each function's signature is the one <sql.h> and <sqlext.h> declare.
#pragma once

#define ODBC_FUNCTIONS(X) \
    X(SQLAllocHandle)     \
    X(SQLFreeHandle)      \
    X(SQLSetEnvAttr)      \
    X(SQLDriverConnect)   \
    X(SQLGetInfo)         \
    X(SQLDisconnect)      \
    X(SQLExecDirect)      \
    X(SQLCancel)          \
    X(SQLRowCount)        \
    X(SQLNumResultCols)   \
    X(SQLDescribeCol)     \
    X(SQLBindCol)         \
    X(SQLFreeStmt)        \
    X(SQLFetch)           \
    X(SQLGetData)         \
    X(SQLGetDiagRec)
