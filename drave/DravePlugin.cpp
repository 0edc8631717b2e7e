// The plug-in's export: the terminal front-end on the process's standard input and output.
#include <unistd.h>

#include <cstdio>

#include "TerminalSink.h"

extern "C" __attribute__((visibility("default"))) CDebugSink* DravePreInit();

CDebugSink* DravePreInit()
{
    return new CTerminalSink(STDIN_FILENO, stdout);
}
