// The script-running test helper.
#include "support/ScriptWorld.h"

#include "vm/ScriptError.h"
#include "vm/VeskoScheduler.h"
#include "vm/VmLifeCycle.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>

namespace {

// Formats into a 4096-byte buffer, so longer output is cut to 4095 characters; a negative
// vsnprintf result (an encoding error) yields an empty string rather than whatever the buffer
// held.
std::string format(const char* fmt, va_list args)
{
    char text[4096];
    if (vsnprintf(text, sizeof text, fmt, args) < 0)
        text[0] = '\0';
    return text;
}

}

// Declares a local named args, so it can be used at most once per function, and fmt must be the
// last named parameter for va_start; the formatted text is appended to target, not assigned.
#define RECORD_FORMATTED(target, fmt)   \
    va_list args;                       \
    va_start(args, fmt);                \
    target += format(fmt, args);        \
    va_end(args)

// Errors go into the console with an "Error: " prefix and a newline, interleaved with print output
// in call order, rather than into warnings.
void RecordingDebugger::error(const char* fmt, ...)
{
    std::string text;
    RECORD_FORMATTED(text, fmt);
    console += "Error: " + text + "\n";
}

// Each warning is its own entry, kept without a trailing newline.
void RecordingDebugger::warning(const char* fmt, ...)
{
    std::string text;
    RECORD_FORMATTED(text, fmt);
    warnings.push_back(text);
}

void RecordingDebugger::print(const char* fmt, ...)
{
    RECORD_FORMATTED(console, fmt);
}

// One flags entry per call, in call order; the text lands in the console exactly as print would
// put it.
void RecordingDebugger::printFlags(uint32_t flags, const char* fmt, ...)
{
    flagsUsed.push_back(flags);
    RECORD_FORMATTED(console, fmt);
}

void RecordingDebugger::printHighlight(const char* fmt, ...)
{
    RECORD_FORMATTED(highlight, fmt);
}

int RecordingDebugger::reportLocation(int classHandle, int lineIndex)
{
    locations.emplace_back(classHandle, lineIndex);
    return 1;
}

// Resetting first drops any VM state a previous test left; the VM starts with no debugger until
// attachDebugger initialises it again.
ScriptWorld::ScriptWorld()
{
    vmReset();
    vmInit(nullptr);
}

ScriptWorld::~ScriptWorld()
{
    vmReset();
}

int ScriptWorld::load(const std::string& text, const char* wanted)
{
    int handle = files.loadText(text, wanted);
    EXPECT_NE(handle, 0) << "class " << wanted << " not loaded";
    return handle;
}

int ScriptWorld::start(const char* className, const char* signature)
{
    return CVeskoScheduler::startStatic(className, signature);
}

RecordingDebugger& ScriptWorld::attachDebugger()
{
    debugger.enabled = 1;
    vmInit(&debugger);
    return debugger;
}

// Keeps only reports whose level is exactly "error", in the order the logger received them; traces
// works the same way for "trace".
std::vector<std::string> ScriptWorld::errors() const
{
    std::vector<std::string> texts;
    for (const RecordingLogger::Report& report : logger.reports)
        if (report.level == "error")
            texts.push_back(report.text);
    return texts;
}

std::vector<std::string> ScriptWorld::traces() const
{
    std::vector<std::string> texts;
    for (const RecordingLogger::Report& report : logger.reports)
        if (report.level == "trace")
            texts.push_back(report.text);
    return texts;
}
