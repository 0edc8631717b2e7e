// Script error reporting: every script-level problem (a bad handle, a wrong type, a malformed
// class file, a native called with bad arguments) goes through one of the three reporters.
//
//   scriptError    formats at most 1023 characters, sets vmErrorFlag and hands the text to the
//                  logger's error report. Where that ends up depends on the run: without a
//                  debugger the application shows the "Error" box and quits; a debugger with a
//                  front-end holds the script world; a debugger without a front-end (and the
//                  test configuration) returns, and the caller carries on with its neutral value.
//   scriptWarning  reaches only an attached debugger; without one it does nothing at all.
//   scriptTrace    the logger's trace channel (the debugger console when there is one).
//
// Texts are always handed on as data, never as a format: "%" in a message stays "%".
#pragma once

#include "foundation/Logger.h"

class CVeskoDebugger;

// 0 at start, 1 after the first scriptError; never cleared.
extern int vmErrorFlag;
// The debugger the VM reports to, or null when the engine runs without one. Every user tests it.
extern CVeskoDebugger* vmDebugger;

// Room of each reporter's text: at most 1023 characters and the terminator.
constexpr int SCRIPT_REPORT_SIZE = 1024;

void scriptError(const char* fmt, ...) GORVAX_PRINTF(1, 2);
void scriptWarning(const char* fmt, ...) GORVAX_PRINTF(1, 2);
void scriptTrace(const char* fmt, ...) GORVAX_PRINTF(1, 2);
