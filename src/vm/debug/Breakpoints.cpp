// The debugger's 10 line breakpoints and the file that carries them from one run to the next.
//
// "breakpoints.info", in the current folder, lines ending in CR LF (LF alone is read too):
//
//   [BreakPoints]
//   BreakPoint<slot + 1>=<source file name>,<class name>,<line index>
//   ...
//
// Slot numbers keep their gaps. Class handles hold only within one run, so the file names the
// class; the source file name ("unknown" while the class's trace is unread or names none) only
// makes its class file load. A key beginning with ';' comments a line out.
#include "vm/debug/VeskoDebugger.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/AtomicFile.h"
#include "foundation/FileSystem.h"
#include "vm/ClassTable.h"
#include "vm/ScriptError.h"
#include "vm/VeskoClass.h"
#include "vm/VeskoMethod.h"

namespace {

constexpr const char* BREAKPOINT_FILE = "breakpoints.info";
constexpr int LINE_PIECE = 1024;

bool isEmpty(const Breakpoint& slot)
{
    return slot.classHandle == -1 && slot.lineIndex == -1;
}

// The next field of cursor ending at one of the delimiters (or the end); null when it is empty.
const char* nextField(char*& cursor, const char* delimiters)
{
    if (!cursor || !*cursor)
        return nullptr;
    char* field = cursor;
    cursor += std::strcspn(cursor, delimiters);
    if (*cursor)
        *cursor++ = '\0';
    else
        cursor = nullptr;
    return *field ? field : nullptr;
}

}

int CVeskoDebugger::toggleBreakpoint(int classHandle, int lineIndex)
{
    if (hasBreakpoint(classHandle, lineIndex)) {
        removeBreakpoint(classHandle, lineIndex);
        return 0;
    }
    addBreakpoint(classHandle, lineIndex);
    return 1;
}

void CVeskoDebugger::addBreakpointHere(int lineIndex)
{
    if (vmCurrentMethod)
        addBreakpoint(vmCurrentMethod->classHandle, lineIndex);
}

void CVeskoDebugger::addBreakpoint(int classHandle, int lineIndex)
{
    if ((classHandle == -1 && lineIndex == -1) || hasBreakpoint(classHandle, lineIndex))
        return;
    for (Breakpoint& slot : breakpoints) {
        if (isEmpty(slot)) {
            slot = { classHandle, lineIndex };
            ++breakpointsStored;
            ++breakpointGeneration;
            return;
        }
    }
}

void CVeskoDebugger::removeBreakpointHere(int lineIndex)
{
    if (vmCurrentMethod)
        removeBreakpoint(vmCurrentMethod->classHandle, lineIndex);
}

void CVeskoDebugger::removeBreakpoint(int classHandle, int lineIndex)
{
    if (classHandle == -1 && lineIndex == -1)
        return;
    for (Breakpoint& slot : breakpoints) {
        if (slot.classHandle == classHandle && slot.lineIndex == lineIndex) {
            slot = {};
            --breakpointsStored;
            ++breakpointGeneration;
            return;
        }
    }
}

bool CVeskoDebugger::hasBreakpoint(int classHandle, int lineIndex)
{
    if (classHandle == -1 && lineIndex == -1)
        return false;
    for (const Breakpoint& slot : breakpoints)
        if (slot.classHandle == classHandle && slot.lineIndex == lineIndex)
            return true;
    return false;
}

bool CVeskoDebugger::breakpointAt(int classHandle, int lineIndex)
{
    return hasBreakpoint(classHandle, lineIndex);
}

int CVeskoDebugger::breakpointCount()
{
    return breakpointsStored;
}

void CVeskoDebugger::clearBreakpoints()
{
    for (Breakpoint& slot : breakpoints)
        slot = {};
    breakpointsStored = 0;
    ++breakpointGeneration;
}

int CVeskoDebugger::saveBreakpoints()
{
    if (!enabled)
        return 1;
    std::string text = "[BreakPoints]\r\n";
    bool anyLine = false;
    for (int i = 0; i < BREAKPOINT_SLOTS; ++i) {
        const Breakpoint& slot = breakpoints[i];
        if (isEmpty(slot))
            continue;
        if (!isValidClassHandle(slot.classHandle)) {
            scriptWarning("Class handle %d out of range (%d..%d)", slot.classHandle, CLASS_HANDLE_BASE + 1,
                CLASS_HANDLE_BASE + int(vmClassTable.size()) - 1);
            continue;
        }
        CVeskoClass* cls = vmClassTable[size_t(slot.classHandle - CLASS_HANDLE_BASE)].cls;
        char line[LINE_PIECE + 600];
        std::snprintf(line, sizeof line, "BreakPoint%d=%s,%s,%d\r\n", i + 1,
            cls ? cls->sourceFileName.c_str() : "unknown", className(slot.classHandle), slot.lineIndex);
        text += line;
        anyLine = true;
    }
    if (!anyLine) {
        deleteFile(BREAKPOINT_FILE);
        return 1;
    }
    return replaceFileAtomically(BREAKPOINT_FILE, text, 0644) ? 1 : 0;
}

int CVeskoDebugger::loadBreakpoints()
{
    std::FILE* file = std::fopen(BREAKPOINT_FILE, "rb");
    if (!file)
        return 0;
    char line[LINE_PIECE];
    bool first = true;
    while (std::fgets(line, sizeof line, file)) {
        if (first) {
            first = false;
            continue;
        }
        char* cursor = std::strchr(line, '=');
        if (!cursor || line[0] == ';')
            continue;
        ++cursor;
        const char* sourceName = nextField(cursor, ", \t");
        const char* name = nextField(cursor, ", \t");
        const char* lineText = nextField(cursor, " \t\r\n");
        if (!sourceName || !name || !lineText)
            continue;
        std::string sourceClass = sourceName;
        const size_t dot = sourceClass.rfind('.');
        if (dot != std::string::npos)
            sourceClass.resize(dot);
        findClass(sourceClass.c_str());
        const int classHandle = findClass(name);
        if (classHandle == 0)
            continue;
        const long lineIndex = std::strtol(lineText, nullptr, 10);
        addBreakpoint(classHandle, int(lineIndex < INT_MIN ? INT_MIN : lineIndex > INT_MAX ? INT_MAX : lineIndex));
    }
    std::fclose(file);
    return 1;
}
