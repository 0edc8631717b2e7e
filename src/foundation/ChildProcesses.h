// Programs the engine starts for scripts: a command through the command interpreter (waited for),
// a program started from a Windows-style command line (not waited for), and a target opened with
// the desktop's handler. Children that are not waited for are remembered and reaped once they end,
// so none is left a zombie; only the engine's own children are ever waited for. Every child starts
// with all signals at their defaults and none blocked, whatever the engine ignores.
#pragma once

#include <string>
#include <vector>

// The arguments of a Windows command line as a Windows program receives them: the program name
// up to the first blank, or within quotes when it starts with one (no escapes in it); then
// arguments separated by blanks and tabs, where a quoted part may hold blanks, "" inside quotes is
// a quote, 2n backslashes before a quote give n backslashes and the quote delimits, 2n + 1 give n
// backslashes and a literal quote, and backslashes before anything else are themselves.
std::vector<std::string> splitWindowsCommandLine(const std::string& commandLine);

// Runs the command through /bin/sh -c and waits for it: its exit status, 128 + the signal number
// when a signal ended it, -1 when it could not be started.
int runShellCommand(const std::string& command);

// Starts the program named by arguments[0] with the arguments (the name is looked up on PATH when
// it holds no slash) without waiting for it: true when it started.
bool startProgram(const std::vector<std::string>& arguments);

// Opens the target with the desktop's handler (xdg-open with the target as its one argument) and
// gives xdg-open's exit status, 128 + the signal when a signal ended it, or -1 when xdg-open could
// not be started. Waits for xdg-open at most waitMilliseconds; one still running then counts as
// started (status 0) and is reaped later.
int openWithDesktop(const std::string& target, int waitMilliseconds);

// Reaps every remembered child that has ended (never waits for one that runs).
void reapChildren();
// The number of remembered children not reaped yet.
int pendingChildren();
