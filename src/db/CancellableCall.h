// The driver call the main thread is blocked in, for another thread to cancel: a quit signal that
// arrives during a long statement ends the statement instead of waiting for it.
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
};

// Any thread: asks the driver to cancel the marked call (SQLCancel). False when no call is marked
// or the driver refused; a driver that cannot cancel lets the call run to its end.
bool cancelDatabaseCall();
