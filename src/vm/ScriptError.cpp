// scriptError, scriptWarning and scriptTrace over the process-wide logger and the debugger.
#include "vm/ScriptError.h"

#include "vm/ScriptErrorPlace.h"
#include "vm/debug/VeskoDebugger.h"

#include <cstdarg>
#include <cstdio>

int vmErrorFlag = 0;
CVeskoDebugger* vmDebugger = nullptr;

namespace {

// A null format, or a negative result from vsnprintf, leaves the text empty rather than undefined.
// Longer output is cut at 1023 characters and still terminated.
void formatReport(char (&text)[SCRIPT_REPORT_SIZE], const char* fmt, va_list args)
{
    if (!fmt || vsnprintf(text, sizeof text, fmt, args) < 0)
        text[0] = '\0';
}

}

void scriptError(const char* fmt, ...)
{
    char text[SCRIPT_REPORT_SIZE];
    va_list args;
    va_start(args, fmt);
    formatReport(text, fmt, args);
    va_end(args);
    // The flag and the place are set before the logger is called, because the logger's error
    // report may end the application instead of returning.
    vmErrorFlag = 1;
    reportScriptErrorPlace();
    getLogger()->error("%s", text);
}

void scriptWarning(const char* fmt, ...)
{
    // This returns before va_start, so without a debugger the arguments are never read or
    // formatted.
    if (!vmDebugger)
        return;
    char text[SCRIPT_REPORT_SIZE];
    va_list args;
    va_start(args, fmt);
    formatReport(text, fmt, args);
    va_end(args);
    vmDebugger->warning("%s", text);
}

void scriptTrace(const char* fmt, ...)
{
    char text[SCRIPT_REPORT_SIZE];
    va_list args;
    va_start(args, fmt);
    formatReport(text, fmt, args);
    va_end(args);
    getLogger()->trace("%s", text);
}
