// SIGINT and SIGTERM as the quit message: the first only records the signal, which the message
// loop reads beside the pump's quit event, and wakes the watcher; a second one ends the process
// at once with status 128 + the signal, after saying so on standard error.
#pragma once

// Runs on a thread of its own once the first quit signal has arrived, while the main thread may
// be blocked in a call that only another thread can end (a message box, a database statement).
using QuitSignalWatcher = void (*)();

// The watcher's thread goes by this name (as ps and debuggers show it); it ends once the watcher
// has run.
inline constexpr const char* kWatcherThreadName = "quit watcher";

// Installs the handlers, and starts the watcher's thread when one is given. Also ignores SIGPIPE
// and SIGXFSZ: a write to a pipe or socket whose reader has gone (a title's output piped into
// "head") then fails with EPIPE, and a write past the file size limit (ulimit -f) with EFBIG, like
// any other failed write, and the engine goes on to its normal end instead of dying without its
// shutdown. Once per process.
void installQuitSignalHandlers(QuitSignalWatcher watcher = nullptr);
// True once SIGINT or SIGTERM has arrived.
bool quitSignalled();
