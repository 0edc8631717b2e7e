// The marked call, its cancel and the check that refuses a call, all under one lock: a cancel
// never reaches a statement that its call has already left, and a call that begins after the
// cancel was asked for is refused instead of being marked too late for it.
#include "db/CancellableCall.h"

#include <sql.h>

#include <atomic>
#include <mutex>

#include "db/OdbcLibrary.h"

namespace {

std::mutex callLock;
SQLHSTMT markedStatement = SQL_NULL_HSTMT;
std::atomic<DatabaseCancelCheck> cancelCheck = nullptr;

}

CancellableCall::CancellableCall(void* statement)
{
    std::lock_guard lock(callLock);
    const DatabaseCancelCheck check = cancelCheck.load();
    m_refused = check && check();
    if (!m_refused)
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
    // A marked statement was made through a loaded table; this thread never loads one.
    const OdbcFunctions* functions = loadedOdbc();
    return markedStatement != SQL_NULL_HSTMT && functions && SQL_SUCCEEDED(functions->SQLCancel(markedStatement));
}

void setDatabaseCancelCheck(DatabaseCancelCheck check)
{
    cancelCheck.store(check);
}
