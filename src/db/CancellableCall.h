// The driver call the main thread is blocked in, for another thread to cancel: a quit signal that
// arrives during a long statement ends the statement instead of waiting for it. While the calls
// are to be cancelled (a quit was asked for and has not begun), a call that has not begun yet is
// not begun at all, so a signal that arrives between two statements ends the second one before it
// starts.
#pragma once

// Marks the main thread's driver call on a statement handle (an SQLHSTMT) as the one to cancel
// while the object lives. The statement must outlive the object; the destructor waits for a
// cancel in progress, so the statement may be freed right after.
class CancellableCall {
public:
    explicit CancellableCall(void* statement);
    ~CancellableCall();
    CancellableCall(const CancellableCall&) = delete;
    CancellableCall& operator=(const CancellableCall&) = delete;

    // True when the calls were to be cancelled as this one was about to begin: the caller makes
    // no driver call and reports it cancelled. Nothing is marked then.
    bool refused() const { return m_refused; }

private:
    bool m_refused = false;
};

// Any thread: asks the driver to cancel the marked call (SQLCancel). False when no call is marked
// or the driver refused; a driver that cannot cancel lets the call run to its end.
bool cancelDatabaseCall();

// Asked as each call begins, under the lock that cancelDatabaseCall takes: true once every call
// from then on is to be cancelled, until the check is taken away. It must be safe to ask from the
// main thread while a signal handler may change its answer. Installed from above (the quit a
// signal asked for, until that quit begins); null, the start: calls are never refused.
using DatabaseCancelCheck = bool (*)();
void setDatabaseCancelCheck(DatabaseCancelCheck check);
