// SIGINT and SIGTERM as the quit message: the handler only records the signal; the message loop
// reads it beside the pump's quit event.
#pragma once

// Also ignores SIGPIPE: a write to a pipe or socket whose reader has gone (a title's output piped
// into "head") then fails with EPIPE like any other failed write, and the engine goes on to its
// normal end instead of dying without its shutdown.
void installQuitSignalHandlers();
// True once SIGINT or SIGTERM has arrived.
bool quitSignalled();
