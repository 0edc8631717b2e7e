// System:run: a command through the command interpreter (mode 1, waited for), a program started
// from a Windows command line (mode 2, not waited for) and a target opened with the desktop's
// handler (mode 3). Script texts are Windows-1252 and reach the system as UTF-8 the way file names
// do (natives/ScriptFileNames.h): a byte without a character never becomes a "?" that a shell would
// read as a wildcard, and a name the File natives gave back names the same file. Only mode 1, whose
// job is the interpreter, goes through a shell.
#include "engine/NativeDeclarations.h"
#include <string>
#include <vector>

#include "foundation/ChildProcesses.h"
#include "foundation/PathMapping.h"
#include "natives/ScriptFileNames.h"
#include "natives/SystemNativeParts.h"

namespace {

// How long mode 3 waits for the desktop's opener to report before taking it as started: desktop
// environments' openers return at once, xdg-open's generic mode only when the handler ends.
constexpr int kOpenerWaitMs = 5000;

// Results of mode 3 as the shell of the original platform gives them: above 32 for success.
constexpr int32_t kOpenedResult = 42;
constexpr int32_t kFileNotFoundResult = 2;
constexpr int32_t kNoAssociationResult = 31;

// A program named with a folder or a drive is an engine path and is mapped to the host; a bare
// name is looked up on PATH. False when the path cannot be mapped.
bool mapProgram(std::string& program)
{
    const bool isPath = program.find_first_of("\\/") != std::string::npos || (program.size() >= 2 && program[1] == ':');
    if (!isPath)
        return true;
    std::string host;
    if (!toHostPath(program.c_str(), host))
        return false;
    program = host;
    return true;
}

// Mode 2: 0 when the program started, 1 when it did not.
int32_t startCommandLine(const std::string& commandLine)
{
    std::vector<std::string> arguments = splitWindowsCommandLine(commandLine);
    if (arguments[0].empty() || !mapProgram(arguments[0]))
        return 1;
    return startProgram(arguments) ? 0 : 1;
}

int32_t systemRun(int32_t mode, Text commandText)
{
    const std::string command = hostFileName(commandText.chars);
    switch (mode) {
    case 1:
        return runShellCommand(command);
    case 2:
        return startCommandLine(command);
    case 3:
        return shellOpenResult(openWithDesktop(command, kOpenerWaitMs));
    default:
        return 1;
    }
}

constexpr NativeDeclaration kRunNatives[] = {
    NATIVE(60012, "System:run", "mode:INT32, command:STRING", "INT32", ANY_WINDOW, systemRun,
        "Mode 1 runs the command with /bin/sh -c, waits for it and gives its exit status (128 + the signal that "
        "ended it; 127 when the shell finds no such command). Mode 2 starts the program of a Windows-style "
        "command line (split by Windows' quoting rules; a program named with a folder or a drive is an engine "
        "path, a bare name is searched on PATH) without waiting: 0 when it started, else 1. Mode 3 opens the "
        "target with the desktop's handler (xdg-open, waited for at most 5 s): 42 when opened, 2 when the target "
        "was not found, 31 when it could not be opened (above 32 means success). Any other mode gives 1. The "
        "command goes out as the File natives' names do (as UTF-8, the five bytes Windows-1252 leaves without a "
        "character as the control characters U+0081, U+008D, U+008F, U+0090, U+009D; a name File:find gave back "
        "as it is)."),
};

}

int32_t shellOpenResult(int status)
{
    switch (status) {
    case 0:
        return kOpenedResult;
    case 2:
        return kFileNotFoundResult;
    default:
        return kNoAssociationResult;
    }
}

std::span<const NativeDeclaration> runNatives()
{
    return kRunNatives;
}
