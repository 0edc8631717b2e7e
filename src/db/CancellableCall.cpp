// The marked call and its cancel, both under one lock: a cancel never reaches a statement that
// its call has already left.
#include "db/CancellableCall.h"

#include <sql.h>

#include <mutex>

namespace {

std::mutex callLock;
SQLHSTMT markedStatement = SQL_NULL_HSTMT;

}

CancellableCall::CancellableCall(void* statement)
{
    std::lock_guard lock(callLock);
    markedStatement = static_cast<SQLHSTMT>(statement);
}

CancellableCall::~CancellableCall()
{
    std::lock_guard lock(callLock);
    markedStatement = SQL_NULL_HSTMT;
}

bool cancelDatabaseCall()
{
    std::lock_guard lock(callLock);
    return markedStatement != SQL_NULL_HSTMT && SQL_SUCCEEDED(SQLCancel(markedStatement));
}
