// The reports of the NetworkConnection natives, each under the family's name.
#include "net/NetworkNativeArgs.h"

#include <cstdarg>
#include <cstdio>

#include "vm/ScriptError.h"

void networkReport(NativeReport kind, const char* fmt, ...)
{
    // The whole text is cut where one report is (SCRIPT_REPORT_SIZE), as the prefix fits first.
    char message[SCRIPT_REPORT_SIZE];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(message, sizeof message, fmt, args);
    va_end(args);
    // The family's name, not a native's: no native's NativeName gives it.
    nativeReport(kind, "NetworkConnection: %s", message);
}
